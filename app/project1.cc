// The program: the application object, the main window on the current
// folder as the game folder, the event loop.
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/skin.h"
#include "app/unit1.h"
#include "platform/game_folder.h"

namespace {

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mirvald::SetUpApplication(app);
  mirvald::QtDialogs dialogs;
  mirvald::TForm1 form(mirvald::GameFolder(CurrentFolder()), dialogs);
  form.show();
  return app.exec();
}
