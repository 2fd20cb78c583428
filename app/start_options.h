// The window's command line:
// mirvald [--version] [--help] [GAME_FOLDER] [MOD].
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirvald {

struct StartOptions {
  enum class Action { kRun, kVersion, kHelp, kUsageError };
  Action action = Action::kRun;
  // The game folder given on the command line, as written. A sole operand
  // that is a file names the mod to install instead (the program looks).
  std::optional<std::string> game_folder;
  // A package, archive or folder to install, as written.
  std::optional<std::string> mod;
  // For kUsageError: what is wrong, one line without the program's name.
  std::string error;
};

// Reads the arguments after the program's name. "--version" and "--help"
// (or "-h") anywhere before "--" win over everything else, so they work
// before the window system's own options are taken out; "--" ends options.
StartOptions ParseStartArguments(const std::vector<std::string>& args);

// "mirvald VERSION\n".
std::string VersionText();
// The usage, ending in a line break.
std::string HelpText();

}  // namespace mirvald
