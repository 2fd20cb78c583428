/*
 * Ties an outside scroll bar to the hidden one inside a text box: copies its state once, then lets
 * signals carry later changes both ways.
 */
#include "app/memo_scroll.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace mirvald {

void AttachScrollBar(QPlainTextEdit* memo, QScrollBar* bar) {
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScrollBar* inner = memo->verticalScrollBar();
  bar->setOrientation(Qt::Vertical);
  auto sync_range = [inner, bar](int min, int max) {
    bar->setPageStep(inner->pageStep());
    bar->setSingleStep(inner->singleStep());
    bar->setRange(min, max);
    bar->setEnabled(max > min);
  };
  sync_range(inner->minimum(), inner->maximum());
  // Set after the range, since setValue clamps: with a range of 0 to 99, position 250 would become
  // 99.
  bar->setValue(inner->value());
  QObject::connect(inner, &QScrollBar::rangeChanged, bar, sync_range);
  QObject::connect(inner, &QScrollBar::valueChanged, bar,
                   &QScrollBar::setValue);
  QObject::connect(bar, &QScrollBar::valueChanged, inner,
                   &QScrollBar::setValue);
}

}  // namespace mirvald
