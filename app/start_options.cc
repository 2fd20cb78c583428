/*
 * Turns the command line into StartOptions in two passes. The first looks only for requests for
 * the version or the help, so these win even over errors elsewhere on the line; the second sorts
 * the operands into game folder and mod, and stops at the first error. The disk is not consulted,
 * so the operands are returned as written.
 */
#include "app/start_options.h"

#include "mirvald_version.h"

namespace mirvald {

StartOptions ParseStartArguments(const std::vector<std::string>& args) {
  StartOptions options;
  for (const std::string& arg : args) {
    // What follows "--" is an operand, even when it reads "--version".
    if (arg == "--") break;
    if (arg == "--version") {
      options.action = StartOptions::Action::kVersion;
      return options;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = StartOptions::Action::kHelp;
      return options;
    }
  }
  // Drops operands already accepted, so an error never comes with half a result: for /a /b /c both
  // fields are set by the time the third is refused.
  auto refuse = [&options](std::string error) {
    options.action = StartOptions::Action::kUsageError;
    options.game_folder.reset();
    options.mod.reset();
    options.error = std::move(error);
    return options;
  };
  bool options_end = false;
  for (const std::string& arg : args) {
    // Only the first "--" is taken as the end of options; in "-- --" the second one becomes the
    // game folder.
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return refuse("unknown option '" + arg + "'");
    } else if (options.mod) {
      // Tested before emptiness, so a third argument is one too many even when it is an empty
      // string.
      return refuse("too many arguments: a game folder and a mod at most");
    } else if (arg.empty()) {
      return refuse(options.game_folder ? "the mod's name is empty"
                                        : "the game folder's name is empty");
    } else if (options.game_folder) {
      options.mod = arg;
    } else {
      options.game_folder = arg;
    }
  }
  return options;
}

std::string VersionText() { return "mirvald " + std::string(kVersion) + "\n"; }

std::string HelpText() {
  return "usage: mirvald [GAME_FOLDER] [MOD]\n"
         "Opens the mod manager's window on the game folder: GAME_FOLDER when\n"
         "given; otherwise the current folder when it holds bin\\XR_3DA.exe,\n"
         "modlist.ini or mods; otherwise the game folder chosen at an earlier\n"
         "start, or one asked for in a folder dialog (and remembered).\n"
         "MOD (a package, a zip, 7z, rar or tar archive, or a folder holding\n"
         "a gamedata) is installed into it; a sole argument that is a file is\n"
         "such a mod.\n"
         "\n"
         "  -h, --help   show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Exit status: 0 when the window was closed or the folder dialog\n"
         "cancelled, 1 when no display can be reached, 2 on a usage error.\n";
}

}  // namespace mirvald
