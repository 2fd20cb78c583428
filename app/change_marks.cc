// The record of changes on the installed-mods page: the marks of the
// entries that the selected mod overrides and of those that override it,
// the context menu, the dialog of the selected mod's changes, and the
// rebuild of gamedata it offers.
#include <QAction>
#include <QIcon>
#include <QListWidgetItem>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/changes_dialog.h"
#include "app/progress_window.h"
#include "app/qt_text.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/change_queries.h"
#include "catalogue/game_settings.h"
#include "catalogue/launch.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/tree_discard.h"

namespace mirvald {
namespace {

// Side in pixels of the square that holds one triangle; an icon is two squares wide, 24 by 12.
constexpr int kMarkSize = 12;

// Down: the selected mod overrides this one; up: this one overrides it.
QIcon MarkIcon(bool overridden, bool overriding) {
  // Both squares are there whatever is drawn, down in the left and up in the right, so a mark
  // keeps its column. With both flags false the result is a transparent spacer of the same size.
  QPixmap picture(2 * kMarkSize, kMarkSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (overridden) {
    painter.setBrush(QColor(200, 70, 50));
    // Corners (1, 3), (11, 3) and (6, 10): y grows downwards, so the tip points down.
    painter.drawPolygon(QPolygon({QPoint(1, 3), QPoint(kMarkSize - 1, 3),
                                  QPoint(kMarkSize / 2, kMarkSize - 2)}));
  }
  if (overriding) {
    painter.setBrush(QColor(70, 170, 70));
    const int x = kMarkSize;
    // The same shape turned over and moved one square right: (13, 9), (23, 9) and the tip at (18,
    // 2).
    painter.drawPolygon(QPolygon({QPoint(x + 1, kMarkSize - 3),
                                  QPoint(x + kMarkSize - 1, kMarkSize - 3),
                                  QPoint(x + kMarkSize / 2, 2)}));
  }
  return QIcon(picture);
}

}  // namespace

// Takes the rows and their check marks as they are on screen now. The marks, the dialog and the
// rebuild all get their names here, so a record is checked against the same list that a rebuild
// would apply.
std::vector<std::string> TForm1::LaunchNames() const {
  std::vector<ModEntry> shown;
  for (int row = 0; row < spSkinCheckListBox1->count(); ++row) {
    shown.push_back({spSkinCheckListBox1->EntryName(row),
                     spSkinCheckListBox1->IsMarked(row)});
  }
  // Qualified, because inside the class the plain name finds this method, which takes no
  // arguments.
  return mirvald::LaunchNames(shown, MarkedOnly(dir_));
}

// Call it once: each call adds another item and points ChangesItem at it.
void TForm1::BuildChangesMenu() {
  // The list's context menu, unless the page has made it already.
  if (spSkinPopupMenu1 == nullptr) {
    // Qt emits customContextMenuRequested only under this policy.
    spSkinCheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    spSkinPopupMenu1 = new QMenu(spSkinCheckListBox1);
    spSkinPopupMenu1->setObjectName("spSkinPopupMenu1");
    connect(spSkinCheckListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
              RunGuarded([this, at] { spSkinCheckListBox1ContextPopup(at); });
            });
  } else {
    spSkinPopupMenu1->addSeparator();
  }
  ChangesItem = spSkinPopupMenu1->addAction(Qs("Изменения мода..."));
  ChangesItem->setObjectName("ChangesItem");
  connect(ChangesItem, &QAction::triggered, this,
          [this] { RunGuarded([this] { ChangesItemClick(); }); });
}

void TForm1::spSkinCheckListBox1ContextPopup(const QPoint& at) {
  // A right click on another entry takes it first, as a click would.
  if (QListWidgetItem* entry = spSkinCheckListBox1->itemAt(at)) {
    // The selection has to move before the menu opens, since ChangesItemClick works on the
    // selected row and not on the clicked one. A click on empty space finds no entry and leaves
    // the selection alone.
    const int row = spSkinCheckListBox1->row(entry);
    if (row != spSkinCheckListBox1->SelectedRow()) {
      spSkinCheckListBox1->setCurrentRow(row,
                                         QItemSelectionModel::ClearAndSelect);
      spSkinCheckListBox1ListBoxClick();
    }
  }
  // Null until BuildChangesMenu has run, while the menu itself may come from elsewhere on the
  // page.
  if (ChangesItem != nullptr) {
    ChangesItem->setEnabled(spSkinCheckListBox1->SelectedRow() >= 0);
  }
  UpdateOrderItems();
  // For a scroll area Qt gives the position in viewport coordinates, so the viewport, not the
  // list, maps it to the screen.
  spSkinPopupMenu1->popup(spSkinCheckListBox1->viewport()->mapToGlobal(at));
}

// Clears all marks, then sets new ones around the selected mod if the record allows it. The
// clearing comes before every return, so leaving early means a list without marks, not one with
// the marks of an earlier selection.
void TForm1::ShowChangeMarks() {
  SkinListBox* list = spSkinCheckListBox1;
  for (int row = 0; row < list->count(); ++row) {
    QListWidgetItem* entry = list->item(row);
    entry->setData(Qt::DecorationRole, QVariant());
    entry->setData(Qt::ToolTipRole, QVariant());
    entry->setData(SkinListBox::kChangeMarkRole, 0);
  }
  const int selected = list->SelectedRow();
  if (selected < 0) return;
  const RecordRead read = ReadChangeRecord(dir_, LaunchNames());
  // Stricter than the dialog, which still shows a stale record with a notice: marks have no room
  // for such a warning.
  if (read.state != RecordState::kCurrent) return;
  const ChangeRecord& r = *read.record;
  const std::string name = list->EntryName(selected);
  // The queries take a mod's index in the record, which need not be its row in the list, so the
  // mod is looked up by name. If a name occurred twice, the last one would count.
  std::optional<uint32_t> mod;
  for (uint32_t i = 0; i < r.mods.size(); ++i) {
    if (r.mods[i].name == name) mod = i;
  }
  if (!mod) return;
  ChangeIndex index(r);
  // Kept as names, because the rows below are matched by entry name.
  std::set<std::string> overridden, overriding;
  for (uint32_t m : OverriddenBy(index, *mod))
    overridden.insert(r.mods[m].name);
  for (uint32_t m : Overriding(index, *mod)) overriding.insert(r.mods[m].name);
  // With nothing to mark, no row gets the spacer either, and the names stay at the left edge.
  if (overridden.empty() && overriding.empty()) return;
  const std::string shown = "«" + DisplayUtf8(name) + "»";
  const QIcon none = MarkIcon(false, false);
  for (int row = 0; row < list->count(); ++row) {
    QListWidgetItem* entry = list->item(row);
    const std::string entry_name = list->EntryName(row);
    const bool down = overridden.count(entry_name) != 0;
    const bool up = overriding.count(entry_name) != 0;
    // Every entry gets the room of the marks, so the names stay in line.
    entry->setData(Qt::DecorationRole, down || up ? MarkIcon(down, up) : none);
    if (!down && !up) continue;
    // Bit 1 is down and bit 2 is up; an entry can have both, which gives 3. If B overrides A and C
    // overrides B, selecting B gives A 1, B 0 and C 2.
    entry->setData(SkinListBox::kChangeMarkRole, (down ? 1 : 0) | (up ? 2 : 0));
    std::string tip;
    if (down) {
      tip += "▼ Выбранный мод " + shown +
             " перекрывает изменения этого мода (заменяет его файлы или "
             "значения его ключей).";
    }
    if (up) {
      if (!tip.empty()) tip += "\n";
      tip += "▲ Этот мод перекрывает изменения выбранного мода " + shown + ".";
    }
    entry->setData(Qt::ToolTipRole, Qs(tip));
  }
}

// The dialog is made on first use and later found by its object name, so one dialog serves every
// mod.
void TForm1::ChangesItemClick() {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  auto* dialog =
      findChild<ChangesDialog*>("ChangesDialog", Qt::FindDirectChildrenOnly);
  if (dialog == nullptr) {
    // dialog is still null when this callback is made, so the callback looks the dialog up again
    // when it runs.
    dialog = new ChangesDialog(this, [this] {
      RunGuarded([this] {
        // The result is not needed: after a failed or cancelled rebuild the dialog and the marks
        // are read again too, and show whatever record there is.
        RebuildGamedata();
        auto* shown = findChild<ChangesDialog*>("ChangesDialog",
                                                Qt::FindDirectChildrenOnly);
        // Passes the dialog's own mod, so it stays on the mod it was opened for.
        if (shown != nullptr) shown->Show(dir_, LaunchNames(), shown->mod());
        ShowChangeMarks();
      });
    });
  }
  dialog->Show(dir_, LaunchNames(), spSkinCheckListBox1->EntryName(row));
  // open() is modal to the window but returns at once, so the dialog is filled before it.
  dialog->open();
}

// Applies the mods with a progress display. Returns what ApplyMods reports, or false after an
// error, which has then been shown already.
bool TForm1::RebuildGamedata() {
  LaunchOptions options;
  options.need_changes = true;
  options.marked_only = MarkedOnly(dir_);
  options.confirm_save = [this](const SavePlan& plan) {
    return ConfirmSave(plan);
  };
  // Declared outside the try block, so the handler can still tell ShowLaunchError which position
  // ApplyMods had reached.
  LaunchPosition at;
  bool applied = false;
  progress_.Begin();
  try {
    applied = ApplyMods(
        dir_, LaunchNames(), engine_, &at,
        [this](const LaunchStep& s) {
          if (s.line == 0) {
            return progress_.Update(
                Qs("Сборка gamedata, мод " + std::to_string(s.index) + " из " +
                   std::to_string(s.count) + ":\n" + DisplayUtf8(s.name)),
                s.index - 1, s.count);
          }
          progress_.KeepAlive();
          return !progress_.cancelled();
        },
        options);
  } catch (const Error& e) {
    // Ended before the message, so the progress display is not left running behind it.
    progress_.Finish();
    ShowLaunchError(e, at);
    return false;
  }
  progress_.Finish();
  // The record is finished in the background.
  WaitForDiscards();
  // The wait above matters to the dialog's callback, which reads the record as soon as this
  // returns.
  return applied;
}

}  // namespace mirvald
