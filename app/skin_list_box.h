// The lists of the window: single selection, entries in the order they are
// added, each entry keeping its name's bytes, optionally with a mark box.
//
// How events arrive (the handlers rely on it):
// - a mouse press on an entry selects it; a press on its mark box also
//   toggles the mark at once;
// - listBoxClick() follows when the button is released after a press on an
//   entry, and when the selected entry changes by keyboard;
// - Space toggles the selected entry's mark without a click.
// A reorderable list also asks for an entry to be moved (moveRequested):
// - an entry pressed and dragged further than the drag distance is dropped
//   where the button is released (the selection following the mouse shows
//   where), before the release's listBoxClick;
// - Ctrl+Up, Ctrl+Down, Ctrl+Home and Ctrl+End move the selected entry one
//   place up or down, to the top or to the bottom.
// The list moves nothing itself: the receiver does, with MoveEntry.
#pragma once

#include <QListWidget>
#include <QPoint>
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

  void SetReorderable(bool on) { reorderable_ = on; }
  // Moves an entry with its mark to row `to` and selects it there.
  void MoveEntry(int from, int to);
  // Unmarked entries drawn dimmed (while only marked mods are launched).
  void SetDimUnmarked(bool on);
  bool dim_unmarked() const { return dim_unmarked_; }
  // Whether an entry is drawn dimmed now.
  bool IsDimmed(int row) const;

 signals:
  void listBoxClick();
  void moveRequested(int from, int to);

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
  void UpdateDim(QListWidgetItem* entry);

  bool with_marks_;
  bool pressed_on_entry_ = false;
  bool reorderable_ = false;
  bool dim_unmarked_ = false;
  // A press that may become a drag: where and on which entry.
  QPoint press_point_;
  int press_row_ = -1;
  bool dragging_ = false;
};

}  // namespace mirvald
