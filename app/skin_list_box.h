// The lists of the window: single selection, entries in the order they are
// added, each entry keeping its name's bytes, optionally with a mark box.
//
// How events arrive (the handlers rely on it):
// - a mouse press on an entry selects it; a press on its mark box also
//   toggles the mark at once;
// - listBoxClick() follows when the button is released after a press on an
//   entry, and when the selected entry changes by keyboard;
// - Space toggles the selected entry's mark without a click.
#pragma once

#include <QListWidget>
#include <QRect>
#include <string>

namespace mirvald {

class SkinListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kEntryHeight = 20;
  // Of an installed-mods entry: 1 when the selected mod overrides its
  // changes, 2 when it overrides the selected mod's, 3 both.
  static constexpr int kChangeMarkRole = Qt::UserRole + 1;

  explicit SkinListBox(bool with_marks, QWidget* parent = nullptr);

  // Appends an entry showing the bytes for display.
  void AddEntry(const std::string& name, bool marked = false);
  // The bytes of an entry's name.
  std::string EntryName(int row) const;
  bool IsMarked(int row) const;
  void SetMarked(int row, bool marked);
  // The selected entry, or -1.
  int SelectedRow() const;
  // Where an entry's mark box is, in viewport coordinates.
  QRect MarkBoxRect(int row) const;

 signals:
  void listBoxClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Press(QMouseEvent* event);
  void SelectRow(int row);

  bool with_marks_;
  bool pressed_on_entry_ = false;
};

}  // namespace mirvald
