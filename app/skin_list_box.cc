/*
 * Implements a single-selection list that handles the mouse itself instead of leaving it to
 * QListWidget. Press selects an entry, arms pressed_on_entry_ and notes where it began; the move
 * handler lets the selection follow the mouse, and the release handler turns the result into
 * moveRequested, listBoxClick or both. The list does not reorder itself on a drag or a Ctrl key:
 * it emits moveRequested, and MoveEntry carries a move out. Marks live in the entries' check
 * states, and a change of one reaches UpdateDim through itemChanged.
 */
#include "app/skin_list_box.h"

#include <QApplication>
#include <QColor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/text.h"

namespace mirvald {
namespace {

// Holds the name's original bytes. The visible text has gone through DisplayUtf8 and may differ
// from them, so it cannot serve as the name.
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
    // initStyleOption is protected in the base class; this opens it to MarkBoxRect, which needs
    // the same option that painting uses.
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
  // A mark can change by mouse, by keyboard or from code; listening to itemChanged covers these
  // ways in one place.
  connect(this, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* entry) { UpdateDim(entry); });
}

// Both rows are counted in the list as it is shown, and "to" is where the entry ends up. With A B
// C D E, a move from 1 to 3 first takes B out, leaving A C D E, and inserting at 3 gives A C D B
// E. A row out of range changes nothing.
void SkinListBox::MoveEntry(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count()) return;
  // Taking the entry out and putting it back would otherwise be reported to listeners as changes
  // of the current entry.
  const QSignalBlocker quiet(this);
  QListWidgetItem* entry = takeItem(from);
  insertItem(to, entry);
  setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
  scrollToItem(entry);
}

void SkinListBox::SetDimUnmarked(bool on) {
  dim_unmarked_ = on;
  for (int row = 0; row < count(); ++row) UpdateDim(item(row));
}

// The foreground colour itself is the record of dimming; there is no separate flag to keep in step
// with it.
bool SkinListBox::IsDimmed(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr && entry->data(Qt::ForegroundRole).isValid();
}

void SkinListBox::UpdateDim(QListWidgetItem* entry) {
  if (entry == nullptr) return;
  // with_marks_ is needed here because an entry without a check state reads as unchecked, so a
  // list without marks would be dimmed throughout.
  const bool dim =
      dim_unmarked_ && with_marks_ && entry->checkState() != Qt::Checked;
  if (dim == entry->data(Qt::ForegroundRole).isValid()) return;
  // Setting the colour changes the entry too; unblocked, it would emit itemChanged and call this
  // method again.
  const QSignalBlocker quiet(this);
  entry->setData(Qt::ForegroundRole,
                 dim ? QVariant(QColor(0x6B, 0x70, 0x88)) : QVariant());
}

void SkinListBox::AddEntry(const std::string& name, bool marked) {
  auto* item = new QListWidgetItem(QString::fromStdString(DisplayUtf8(name)));
  // The size is passed along, so a name is kept whole even if it contains a zero byte.
  item->setData(kNameRole,
                QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (with_marks_) {
    flags |= Qt::ItemIsUserCheckable;
    item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
  }
  item->setFlags(flags);
  addItem(item);
  // The entry was filled in before it joined the list, so no itemChanged was emitted for it and
  // its first dimming has to be asked for.
  UpdateDim(item);
}

// A row out of range gives an empty string, since item() returns null for it.
std::string SkinListBox::EntryName(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr) return {};
  const QByteArray bytes = entry->data(kNameRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool SkinListBox::IsMarked(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr && entry->checkState() == Qt::Checked;
}

void SkinListBox::SetMarked(int row, bool marked) {
  // Without marks nothing is stored: a check state alone would make a box appear beside the entry.
  if (QListWidgetItem* entry = item(row); entry != nullptr && with_marks_) {
    entry->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
  }
}

// Asks the selection, not the current row. The two can differ, as a row can be current without
// being selected.
int SkinListBox::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Asks the style where it would draw the box, using the option that the delegate fills for
// painting, so the clickable area matches the visible one under whatever style is set. The result
// is empty for a row out of range or a list without marks.
QRect SkinListBox::MarkBoxRect(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr || !with_marks_) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(entry);
  if (auto* delegate = dynamic_cast<EntryDelegate*>(itemDelegate())) {
    delegate->Describe(&option, index);
  }
  // The style places the box relative to this rectangle, which is in viewport coordinates like the
  // mouse positions compared with it.
  option.rect = visualItemRect(entry);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                 this);
}

void SkinListBox::SelectRow(int row) {
  // Both are compared, so a row that is current but not selected still gets selected, while a
  // repeated press changes nothing.
  if (row == SelectedRow() && currentRow() == row) return;
  setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Shared by single and double presses. Other buttons and presses beside the entries are ignored
// and leave the selection as it was.
void SkinListBox::Press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QListWidgetItem* entry = itemAt(event->position().toPoint());
  if (entry == nullptr) return;
  setFocus(Qt::MouseFocusReason);
  const int row = this->row(entry);
  SelectRow(row);
  pressed_on_entry_ = true;
  press_point_ = event->position().toPoint();
  press_row_ = row;
  dragging_ = false;
  if (with_marks_ && MarkBoxRect(row).contains(event->position().toPoint())) {
    SetMarked(row, !IsMarked(row));
  }
}

void SkinListBox::mousePressEvent(QMouseEvent* event) {
  // The base handler is not called: its own selecting and mark toggling would come on top of what
  // Press does.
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
    // A small slip of the hand must not become a drag, so the distance is measured from the press
    // point as the sum of both directions: 6 across and 5 down count as 11. Once set, dragging_
    // stays set until the release, even if the mouse comes back.
    if (reorderable_ &&
        (event->position().toPoint() - press_point_).manhattanLength() >=
            QApplication::startDragDistance()) {
      dragging_ = true;
    }
    // Outside the entries there is none to follow, and the last one reached stays selected.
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
  // A release that belongs to no press on an entry, such as one after a press on empty space, is
  // not a click.
  if (!pressed_on_entry_) return;
  // Cleared before the signals, so that a receiver that opens a dialog finds no press pending.
  pressed_on_entry_ = false;
  // A drag ends where the selection followed the mouse.
  if (dragging_ && SelectedRow() >= 0 && SelectedRow() != press_row_) {
    dragging_ = false;
    // A press on row 2 released on row 5 emits moveRequested(2, 5), then listBoxClick below.
    // Dragging back to the starting row emits only the click.
    emit moveRequested(press_row_, SelectedRow());
  }
  dragging_ = false;
  emit listBoxClick();
}

void SkinListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    const int row = SelectedRow();
    // The key is consumed even when there is nothing to toggle, so the base class does not act on
    // it.
    if (with_marks_ && row >= 0) SetMarked(row, !IsMarked(row));
    event->accept();
    return;
  }
  if (reorderable_ && event->modifiers() == Qt::ControlModifier) {
    const int row = SelectedRow();
    const int last = count() - 1;
    // The target is clamped to the list: Up on row 0 gives 0 again, which equals the row, so no
    // request is emitted though the key is still consumed. With nothing selected the row is -1,
    // and the test below stops the request.
    int to = row;
    bool move = true;
    switch (event->key()) {
      case Qt::Key_Up:
        to = std::max(row - 1, 0);
        break;
      case Qt::Key_Down:
        to = std::min(row + 1, last);
        break;
      case Qt::Key_Home:
        to = 0;
        break;
      case Qt::Key_End:
        to = last;
        break;
      default:
        move = false;
    }
    if (move) {
      if (row >= 0 && to != row) emit moveRequested(row, to);
      event->accept();
      return;
    }
  }
  // The base class decides what a key does. Comparing the selection around the call reports only
  // real changes: Down on the last row moves nothing and emits no click.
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
