// The game launch: rebuild gamedata from every installed mod, start the game.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/launch_journal.h"

namespace mirvald {

class GameFolder;
class PatchEngine;

inline constexpr std::string_view kGameMissing =
    "Файл bin\\XR_3DA.exe не найден!";

// Where ApplyMods is: the entry being applied and the script line being
// carried out (from 1; 0 while its package is extracted and loaded).
struct LaunchPosition {
  std::string name;
  int line = 0;
};

// What a launch reports as it goes: package `index` (from 1) of `count`,
// its entry name, and the script line about to run (from 1; 0 before the
// package is extracted).
struct LaunchStep {
  int index = 0;
  int count = 0;
  std::string_view name;
  int line = 0;
};

// Called before each package and before each of its script lines, so a
// caller can show the package and keep a window alive. Returning false asks
// the launch to stop: the running package's script is carried out to its
// end, no later package is started, and ApplyMods returns false.
using LaunchProgress = std::function<bool(const LaunchStep& step)>;

struct LaunchOptions {
  // Rebuild gamedata even when the journal shows it up to date.
  bool full = false;
  // Keep the record of changes (kChangesFile) of a rebuild; off only to
  // measure what keeping it costs (the old record is removed all the same).
  bool record_changes = true;
  // Rebuild also when gamedata is up to date but there is no whole record
  // of changes (to make one).
  bool need_changes = false;
};

// What a launch that raised nothing did.
struct LaunchReport {
  bool rebuilt = true;
  std::string reason;  // why it rebuilt gamedata (empty without a journal)
  // Where the files of gamedata that were added or changed since the last
  // launch went (".\gamedata.saved\<date and time>\"), or empty.
  std::string saved;
};

// When the journal of the last launch (kJournalFile) proves that a rebuild
// would give exactly what is there (the same entries and package paths, the
// same packages: size and time, else their content hash; a work folder and
// a patch engine as empty as then; no script changed anything outside
// .\temp and .\gamedata; every name a script read outside them unchanged;
// gamedata as that launch left it), nothing is done and report says
// rebuilt = false. Otherwise gamedata is rebuilt as follows, and the files
// of gamedata that the last launch did not leave as they are first go to
// .\gamedata.saved\<date and time>\ (a line in kLaunchLog says so); a
// finished rebuild writes the journal: what gamedata holds is read before
// returning, the packages' hashes are read and the journal is written in
// the background (WaitForDiscards, and the next ApplyMods, wait for that).
// A missing or damaged journal means a rebuild. With the fast paths switched
// off (platform/fast_paths.h) no journal is read or written.
//
// The rebuild removes .\gamedata, then for every entry name in order: reads its
// ModFName (with the running package path as default), removes a left-over
// .\temp\main.patch (any spelling, read-only or not; one that cannot be
// removed raises the script's load error instead of being run), extracts
// .\mods\ + ModFName + .mvmd and hands every line of .\temp\main.patch to
// engine.CMD. Failures are raised as Error and end the sequence where they
// happen; position, when given, then tells where that was. Returns true
// when every package was applied, false when progress asked to stop (at any
// point, the last package included).
bool ApplyMods(const GameFolder& dir, const std::vector<std::string>& names,
               PatchEngine& engine, LaunchPosition* position = nullptr,
               const LaunchProgress& progress = {},
               const LaunchOptions& options = {},
               LaunchReport* report = nullptr);

// The package path that a launch builds for each entry, in order: .\mods\ +
// ModFName + .mvmd, a section without ModFName taking the path built for
// the entry before.
std::vector<LaunchJournal::Entry> LaunchPackagePaths(
    const GameFolder& dir, const std::vector<std::string>& names);

// Starts .\bin\XR_3DA.exe in .\bin\ without waiting. Returns false when no
// such file exists (the caller reports kGameMissing); a start that fails is
// not reported.
bool StartGame(const GameFolder& dir);

}  // namespace mirvald
