/*
 * Draws a label's text cut to the width of its contents and keeps the tooltip in step. Painting
 * and UpdateToolTip both take the cut text from ShownText, so they agree on whether it fits. The
 * tooltip is worked out again after SetValue, a resize, and a font or style change; a bare setText
 * does not do it.
 */
#include "app/value_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace mirvald {

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void ValueLabel::SetValue(const QString& text) {
  setText(text);
  UpdateToolTip();
}

QString ValueLabel::ShownText() const {
  // The style sheet's font applies once the label is polished.
  const_cast<ValueLabel*>(this)->ensurePolished();
  return fontMetrics().elidedText(text(), Qt::ElideRight,
                                  contentsRect().width());
}

void ValueLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(),
                        static_cast<int>(alignment()) | Qt::TextSingleLine,
                        palette(), isEnabled(), ShownText(), foregroundRole());
}

void ValueLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateToolTip();
}

void ValueLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    UpdateToolTip();
  }
}

void ValueLabel::UpdateToolTip() {
  const QString whole = text();
  // An empty tip removes the one left by a longer value.
  const QString tip = ShownText() == whole ? QString() : whole;
  if (toolTip() != tip) setToolTip(tip);
}

}  // namespace mirvald
