// The installed-mods list's load order, its context menu, the marked-only
// setting, and the question before a launch moves files out of gamedata.
#include <QAction>
#include <QMenu>
#include <QString>
#include <optional>
#include <string>

#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/game_settings.h"
#include "catalogue/load_order.h"
#include "mirvald_version.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// Builds the context menu of the installed-mods list and carries out what it offers. The four move
// items and the list's own moveRequested signal end in spSkinCheckListBox1Move, which changes the
// catalogue first and the widget only after that has succeeded. The check item stores the
// marked-only setting and dims unmarked entries. The slots connected here run inside RunGuarded.
// ConfirmSave stands apart from the menu: it puts a plan for moving files to the user and
// remembers a yes.
QAction* MenuItem(QMenu* menu, const char* name, const char* text,
                  const char* keys) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(name);
  if (keys != nullptr) {
    // Shown beside the text; the list itself takes the keys.
    action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    // Limits the shortcut to the widget that holds the action, so a key handled by the list does
    // not fire the menu item as well.
    action->setShortcutContext(Qt::WidgetShortcut);
  }
  return action;
}

}  // namespace

void TForm1::BuildInstalledListMenu() {
  spSkinCheckListBox1->SetReorderable(true);
  spSkinCheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  spSkinPopupMenu1 = new QMenu(spSkinCheckListBox1);
  spSkinPopupMenu1->setObjectName("spSkinPopupMenu1");
  struct Move {
    const char* name;
    const char* text;
    const char* keys;
    MoveKind kind;
  };
  static constexpr Move kMoves[] = {
      {"MoveUpItem", "Переместить вверх", "Ctrl+Up", MoveKind::kUp},
      {"MoveDownItem", "Переместить вниз", "Ctrl+Down", MoveKind::kDown},
      {"MoveTopItem", "Переместить в начало", "Ctrl+Home", MoveKind::kTop},
      {"MoveBottomItem", "Переместить в конец", "Ctrl+End", MoveKind::kBottom},
  };
  for (const Move& m : kMoves) {
    QAction* action = MenuItem(spSkinPopupMenu1, m.name, m.text, m.keys);
    const MoveKind kind = m.kind;
    connect(action, &QAction::triggered, this, [this, kind] {
      RunGuarded([this, kind] { MoveSelectedMod(kind); });
    });
  }
  spSkinPopupMenu1->addSeparator();
  MarkedOnlyItem = MenuItem(spSkinPopupMenu1, "MarkedOnlyItem",
                            "Запускать только отмеченные моды", nullptr);
  MarkedOnlyItem->setCheckable(true);
  // The triggered signal is not sent by setChecked, so UpdateOrderItems can set the check without
  // the setting being written back.
  connect(MarkedOnlyItem, &QAction::triggered, this, [this](bool on) {
    RunGuarded([this, on] { MarkedOnlyItemClick(on); });
  });
  connect(spSkinCheckListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) {
            RunGuarded([this, at] { spSkinCheckListBox1ContextPopup(at); });
          });
  connect(spSkinCheckListBox1, &SkinListBox::moveRequested, this,
          [this](int from, int to) {
            RunGuarded([this, from, to] { spSkinCheckListBox1Move(from, to); });
          });
}

// With nothing selected row is -1 and all four moves are disabled. With three entries last is 2,
// so row 2 allows up and top but not down or bottom.
void TForm1::UpdateOrderItems() {
  const int row = spSkinCheckListBox1->SelectedRow();
  const int last = spSkinCheckListBox1->count() - 1;
  for (QAction* action : spSkinPopupMenu1->actions()) {
    const QString name = action->objectName();
    if (name == "MoveUpItem" || name == "MoveTopItem") {
      action->setEnabled(row > 0);
    } else if (name == "MoveDownItem" || name == "MoveBottomItem") {
      action->setEnabled(row >= 0 && row < last);
    }
  }
  MarkedOnlyItem->setChecked(MarkedOnly(dir_));
}

void TForm1::MoveSelectedMod(MoveKind kind) {
  const int row = spSkinCheckListBox1->SelectedRow();
  if (row < 0) return;
  std::optional<size_t> to =
      MoveDestination(static_cast<size_t>(spSkinCheckListBox1->count()),
                      static_cast<size_t>(row), kind);
  // An empty destination means there is no move to make, and nothing is written.
  if (to) spSkinCheckListBox1Move(row, static_cast<int>(*to));
}

// Row numbers double as positions in the catalogue, so they hold only while the list matches it.
// When MoveMod returns false the rows are stale, and the list is refilled instead of moved.
void TForm1::spSkinCheckListBox1Move(int from, int to) {
  if (from == to || from < 0 || to < 0) return;
  const std::string name = spSkinCheckListBox1->EntryName(from);
  if (MoveMod(dir_, name, static_cast<size_t>(from), static_cast<size_t>(to))) {
    // The marks as shown stay, and the selection goes with the entry.
    spSkinCheckListBox1->MoveEntry(from, to);
    return;
  }
  // The catalogue changed on disk since the list was filled.
  RefreshModList();
}

void TForm1::MarkedOnlyItemClick(bool on) {
  SetMarkedOnly(dir_, on);
  spSkinCheckListBox1->SetDimUnmarked(on);
}

// Returns true when the launch may go on. A refusal is not stored, so the next launch asks again.
bool TForm1::ConfirmSave(const SavePlan& plan) {
  if (SaveAsked(dir_)) return true;
  // The folder is filled in last, because a later arg call would take a percent sign and digit in
  // its name for a marker.
  const QString text =
      QString::fromUtf8(
          "В папке gamedata есть файлы, которые создала не эта программа "
          "(файлов: %1, %2).\n\nПеред запуском они будут перенесены в "
          "папку %3, ничего не удаляется.\n\nПродолжить?")
          .arg(plan.files)
          .arg(QString::fromStdString(SizeText(plan.bytes, "Б")))
          .arg(QString::fromStdString(DisplayUtf8(plan.folder)));
  if (!dialogs_.Confirm(
          this,
          QString::fromUtf8(kApplicationTitle.data(),
                            static_cast<qsizetype>(kApplicationTitle.size())),
          text, AcceptOrCancel(QString::fromUtf8("OK")))) {
    return false;
  }
  SetSaveAsked(dir_);
  return true;
}

}  // namespace mirvald
