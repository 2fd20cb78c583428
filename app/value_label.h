// A value label of fixed size: a text that does not fit is shown cut with
// an ellipsis, and the whole text is then the label's tooltip. text() is
// always the whole value.
#pragma once

#include <QLabel>
#include <QString>

namespace mirvald {

class ValueLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ValueLabel(QWidget* parent = nullptr);

  // Sets the text, and the tooltip when the text does not fit.
  void SetValue(const QString& text);
  // The text as the label draws it.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateToolTip();
};

}  // namespace mirvald
