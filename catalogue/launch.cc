#include "catalogue/launch.h"

#include <cerrno>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/package_file.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/game_folder.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/shell_ops.h"
#include "platform/string_list.h"

namespace mirvald {
namespace {

constexpr std::string_view kGameData = ".\\gamedata";
constexpr std::string_view kScript = ".\\temp\\main.patch";
constexpr std::string_view kGameProgram = ".\\bin\\XR_3DA.exe";
constexpr std::string_view kGameFolder = ".\\bin\\";

}  // namespace

bool ApplyMods(const GameFolder& dir, const std::vector<std::string>& names,
               PatchEngine& engine, LaunchPosition* position,
               const LaunchProgress& progress) {
  LaunchPosition unused;
  LaunchPosition& at = position != nullptr ? *position : unused;
  bool stop = false;
  LaunchStep step;
  step.count = static_cast<int>(names.size());
  // Asks the caller whether to go on; once asked to stop, stays stopped.
  auto report = [&] {
    if (progress && !progress(step)) stop = true;
  };
  ShellDeleteFolder(dir, kGameData);
  TStringList script;
  TIniFile ini(dir, std::string(kModList));
  // A section without ModFName takes the path built for the entry before.
  std::string package;
  for (const std::string& name : names) {
    if (stop) return false;
    ++step.index;
    step.name = name;
    step.line = 0;
    report();
    if (stop) return false;
    at.name = name;
    at.line = 0;
    std::string file_name = ini.ReadString(name, "ModFName", package);
    package = std::string(kModsFolder) + file_name + ".mvmd";
    // Only this package's own script may run: one left over that cannot be
    // removed is not loaded in its place.
    if (!RemoveLeftOver(dir, kScript)) {
      const int error = errno;
      throw CannotOpenFile(dir.DisplayPath(kScript), error);
    }
    unzip(dir, package);
    script.LoadFromFile(dir, kScript);
    const int count = script.Count();
    for (int i = 0; i < count; ++i) {
      at.line = i + 1;
      step.line = i + 1;
      report();
      engine.CMD(script.Get(i));
    }
  }
  return !stop;
}

bool StartGame(const GameFolder& dir) {
  if (!FileExists(dir, kGameProgram)) return false;
  std::optional<std::string> program = dir.Resolve(kGameProgram);
  std::optional<std::string> folder = dir.Resolve(kGameFolder);
  if (program && folder) StartDetached(*program, *folder);
  return true;
}

}  // namespace mirvald
