// Before a launch: what the mods need and cannot go with.
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "app/unit1.h"
#include "catalogue/requirements.h"
#include "mirvald_version.h"
#include "platform/text.h"

namespace mirvald {

// Reads the installed mods afresh on each call and returns true without a dialog when no problem
// is found. Otherwise every problem becomes a bulleted line of one question, and the user's answer
// is the result: true means launch anyway.
bool TForm1::ConfirmLaunchProblems(bool marked_only) {
  const std::vector<std::string> problems =
      LaunchProblems(ReadInstalledMods(dir_), marked_only);
  if (problems.empty()) return true;
  std::string text = "Требования модов не выполнены:\n";
  for (const std::string& p : problems) text += "\n• " + DisplayUtf8(p);
  text += "\n\nЗапустить игру всё равно?";
  return dialogs_.Confirm(this, Qs(kApplicationTitle),
                          QString::fromStdString(text),
                          AcceptOrCancel(QString::fromUtf8("Launch anyway")));
}

}  // namespace mirvald
