// The record of changes in the window: what one mod changed and what became
// of it, in Russian, for the dialog that the installed-mods list's context
// menu opens.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/change_queries.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mirvald {

class GameFolder;

// One line for each change of the mod: the file (and the LTX key), what
// the change did, and its fate.
std::vector<std::string> ChangeLines(const ChangeIndex& index, uint32_t mod);

// What the dialog says above the list: the state of the record, a launch
// that ended early, a mod the record does not have. Empty for a current
// record of a finished launch that has the mod.
std::string RecordNotice(const RecordRead& read, bool has_mod);

// Lists a mod's changes, from the record as it is when Show is called;
// with no record or a stale one it says so and offers a rebuild of
// gamedata (rebuild, then the list is read again).
class ChangesDialog : public QDialog {
  Q_OBJECT

 public:
  ChangesDialog(QWidget* parent, std::function<void()> rebuild);

  // Fills the dialog for the mod (its entry name's bytes) from the record
  // in dir, checked against names (the entries a launch applies).
  void Show(const GameFolder& dir, const std::vector<std::string>& names,
            const std::string& mod);

  // The mod last shown.
  const std::string& mod() const { return mod_; }
  QLabel* notice() const { return notice_; }
  QPlainTextEdit* list() const { return list_; }
  QPushButton* rebuild_button() const { return rebuild_; }

 private:
  std::function<void()> rebuild_action_;
  std::string mod_;
  QLabel* notice_;
  QPlainTextEdit* list_;
  QPushButton* rebuild_;
  QPushButton* close_;
};

}  // namespace mirvald
