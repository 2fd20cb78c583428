/*
 * Implements a single-selection list that handles the mouse itself instead of leaving it to
 * QListWidget. Press selects the entry under the pointer and toggles its mark when the mark box
 * was hit; moving with the button held drags the selection along, and the release emits
 * listBoxClick. The flag pressed_on_entry_ links these steps, so a release without a press on an
 * entry emits nothing. Keys other than Space go through the base class, and the signal follows
 * only if the selection changed.
 */
#include "app/skin_list_box.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include "platform/text.h"

namespace mirvald {
namespace {

// Holds the name's own bytes. The visible text has been through DisplayUtf8, so EntryName reads
// this role and not the text.
constexpr int kNameRole = Qt::UserRole;

// Entries of one fixed height.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(SkinListBox::kEntryHeight);
    return size;
  }
  // What the view draws for an entry: text, mark, features.
  void Describe(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // initStyleOption is protected in the base class; this wrapper opens it to MarkBoxRect.
    initStyleOption(option, index);
  }
};

}  // namespace

SkinListBox::SkinListBox(bool with_marks, QWidget* parent)
    : QListWidget(parent), with_marks_(with_marks) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setItemDelegate(new EntryDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void SkinListBox::AddEntry(const std::string& name, bool marked) {
  auto* item = new QListWidgetItem(QString::fromStdString(DisplayUtf8(name)));
  item->setData(kNameRole,
                QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // An entry that never gets a check state has no mark box, and IsMarked reports false for it.
  if (with_marks_) {
    flags |= Qt::ItemIsUserCheckable;
    item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
  }
  item->setFlags(flags);
  addItem(item);
}

std::string SkinListBox::EntryName(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr) return {};
  const QByteArray bytes = entry->data(kNameRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool SkinListBox::IsMarked(int row) const {
  // item() gives null for a row out of range, -1 included, so such a row counts as unmarked.
  const QListWidgetItem* entry = item(row);
  return entry != nullptr && entry->checkState() == Qt::Checked;
}

void SkinListBox::SetMarked(int row, bool marked) {
  if (QListWidgetItem* entry = item(row); entry != nullptr && with_marks_) {
    entry->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
  }
}

int SkinListBox::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Rebuilds the options the view draws the entry with and asks the style for the box, so that the
// clickable area follows the style sheet. Describe has to come before the rectangle and the
// feature flag are set, since it fills in the option's fields.
QRect SkinListBox::MarkBoxRect(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr || !with_marks_) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(entry);
  if (auto* delegate = dynamic_cast<EntryDelegate*>(itemDelegate())) {
    delegate->Describe(&option, index);
  }
  option.rect = visualItemRect(entry);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                 this);
}

void SkinListBox::SelectRow(int row) {
  // Both are compared because a row can be current without being selected.
  if (row == SelectedRow() && currentRow() == row) return;
  setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void SkinListBox::Press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QListWidgetItem* entry = itemAt(event->position().toPoint());
  if (entry == nullptr) return;
  setFocus(Qt::MouseFocusReason);
  const int row = this->row(entry);
  SelectRow(row);
  pressed_on_entry_ = true;
  // The mark changes on the press and listBoxClick comes on the release, so a click handler
  // already sees the new mark.
  if (with_marks_ && MarkBoxRect(row).contains(event->position().toPoint())) {
    SetMarked(row, !IsMarked(row));
  }
}

void SkinListBox::mousePressEvent(QMouseEvent* event) {
  Press(event);
  event->accept();
}

void SkinListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press like the first.
  Press(event);
  event->accept();
}

void SkinListBox::mouseMoveEvent(QMouseEvent* event) {
  // The selection follows the mouse while the button is held.
  if (pressed_on_entry_ && (event->buttons() & Qt::LeftButton)) {
    if (QListWidgetItem* entry = itemAt(event->position().toPoint())) {
      SelectRow(row(entry));
      scrollToItem(entry);
    }
  }
  event->accept();
}

void SkinListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  if (!pressed_on_entry_) return;
  // Cleared before the signal, so that a handler running its own event loop does not leave the
  // press pending.
  pressed_on_entry_ = false;
  emit listBoxClick();
}

void SkinListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    const int row = SelectedRow();
    if (with_marks_ && row >= 0) SetMarked(row, !IsMarked(row));
    event->accept();
    return;
  }
  // Comparing the rows keeps keys that move nothing silent: Down on the last entry leaves before
  // and after equal.
  const int before = SelectedRow();
  QListWidget::keyPressEvent(event);
  const int after = SelectedRow();
  if (after >= 0 && after != before) emit listBoxClick();
}

void SkinListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // Focus alone selects nothing, so no entry becomes current either.
  if (SelectedRow() < 0) selectionModel()->clearCurrentIndex();
}

}  // namespace mirvald
