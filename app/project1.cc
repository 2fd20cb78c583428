// The program: the application object, the main window on the game folder,
// the event loop.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/dialogs.h"
#include "app/display.h"
#include "app/game_folder_choice.h"
#include "app/program_files.h"
#include "app/skin.h"
#include "app/start_options.h"
#include "app/unit1.h"
#include "platform/fs_path.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "platform/tree_discard.h"

namespace {

constexpr int kExitUsage = 2;

int Usage(const std::string& error) {
  std::cerr << "mirvald: " << error << "\nTry 'mirvald --help'.\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using mirvald::StartOptions;
  mirvald::PrepareStandardStreams();
  // --version and --help need no display: answered before Qt starts.
  const StartOptions early =
      mirvald::ParseStartArguments(mirvald::ProgramArguments(argc, argv));
  if (early.action == StartOptions::Action::kVersion) {
    std::cout << mirvald::VersionText();
    return 0;
  }
  if (early.action == StartOptions::Action::kHelp) {
    std::cout << mirvald::HelpText();
    return 0;
  }

  // Qt aborts where its window system cannot be reached: say how to get a
  // display instead.
  if (!mirvald::DisplayAvailable(mirvald::ProgramArguments(argc, argv))) {
    std::cerr << mirvald::NoDisplayText();
    return 1;
  }
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const StartOptions options =
      mirvald::ParseStartArguments(mirvald::ProgramArguments(argc, argv));
  if (options.action == StartOptions::Action::kUsageError) {
    return Usage(options.error);
  }
  mirvald::SetUpApplication(app);
  mirvald::QtDialogs dialogs;
  std::optional<std::string> game_folder = options.game_folder;
  std::optional<std::string> mod = options.mod;
  // A sole operand that is a file is a mod to install (an opened file).
  if (game_folder && !mod) {
    std::error_code ec;
    const std::filesystem::path given = mirvald::FsPath(*game_folder);
    if (std::filesystem::is_regular_file(given, ec)) {
      mod = game_folder;
      game_folder.reset();
    }
  }
  if (mod) {
    std::error_code ec;
    const std::filesystem::path given =
        std::filesystem::absolute(mirvald::FsPath(*mod), ec);
    if (ec || !std::filesystem::exists(given, ec)) {
      return Usage("'" + *mod + "' does not exist");
    }
    const std::u8string normal = given.lexically_normal().u8string();
    mod->assign(normal.begin(), normal.end());
  }
  std::string root;
  if (game_folder) {
    const std::string& arg = *game_folder;
    int error_number = 0;
    std::optional<std::string> folder = mirvald::FolderArgument(
        mirvald::CurrentFolder(&error_number).value_or(""), arg);
    if (!folder) return Usage("'" + arg + "' is not a folder");
    root = *folder;
  } else {
    int error_number = 0;
    const std::string current =
        mirvald::CurrentFolder(&error_number).value_or("");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "mirvald",
                       "mirvald");
    std::optional<std::string> chosen =
        mirvald::ChooseGameFolder(current, settings, dialogs);
    if (!chosen) return 0;  // the folder dialog was cancelled
    root = *chosen;
  }
  mirvald::TForm1 form(mirvald::GameFolder(root), dialogs);
  form.SetPlaceholderFallback(mirvald::FindProgramPlaceholder(
      QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
          .toStdString()));
  form.show();
  if (mod) {
    QTimer::singleShot(0, &form, [&form, &mod] {
      form.RunGuarded([&form, &mod] { form.InstallAny(*mod); });
    });
  }
  const int code = app.exec();
  // Deletions that went on in the background end before the program does.
  mirvald::WaitForDiscards();
  return code;
}
