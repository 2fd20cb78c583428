// The game launch: rebuild gamedata from every installed mod, start the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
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

// The files of gamedata that a rebuild is about to move out of the way
// because the program cannot prove it made them.
struct SavePlan {
  int files = 0;
  uint64_t bytes = 0;
  std::string folder;  // ".\gamedata.saved\<date and time>\"
  bool whole = false;  // all of gamedata, by one rename (no usable record)
};

struct LaunchOptions {
  // Rebuild gamedata even when the journal shows it up to date.
  bool full = false;
  // The names are the marked entries only; recorded, so that a relaunch in
  // the other mode rebuilds.
  bool marked_only = false;
  // Asked before any file of gamedata is moved; false ends the launch
  // there, nothing done, and ApplyMods returns false.
  std::function<bool(const SavePlan& plan)> confirm_save;
  // Keep the record of changes (kChangesFile) of a rebuild; off only to
  // measure what keeping it costs (the old record is removed all the same).
  bool record_changes = true;
  // Rebuild also when gamedata is up to date but there is no whole record
  // of changes (to make one).
  bool need_changes = false;
};

// The names a launch takes from the list: every entry, or with marked_only
// the marked ones, in list order.
std::vector<std::string> LaunchNames(const std::vector<ModEntry>& entries,
                                     bool marked_only);

// What a launch that raised nothing did.
struct LaunchReport {
  bool rebuilt = true;
  std::string reason;  // why it rebuilt gamedata (empty without a journal)
  // Where the files of gamedata that were added or changed since the last
  // launch went (".\gamedata.saved\<date and time>\"), or empty.
  std::string saved;
  // How many mods, added at the end of the list since the last launch, were
  // run on top of the gamedata it left (0: gamedata was rebuilt whole).
  int appended = 0;
};

// When the journal of the last launch (kJournalFile) proves that a rebuild
// would give exactly what is there (the same entries and package paths, the
// same mode (marked_only), the same packages: size and time, else their
// content hash; a work folder and a patch engine as empty as then; no script
// changed anything outside .\temp and .\gamedata; every name a script read
// outside them unchanged; gamedata as that launch left it; that launch
// finished), nothing is done and report says rebuilt = false.
//
// Where the list differs from the journal's only by entries added after its
// last one, and all else is as above, only the added entries' scripts run,
// on top of gamedata as it is (report->appended says how many), with the
// patch engine's state and the record of changes taken up from where that
// launch left them (the journal keeps the engine's state and what it left
// in .\temp): when AppendPlan proves that gives what running every entry
// would. Otherwise gamedata is rebuilt, and report->reason says why.
//
// Otherwise nothing the program did not make is deleted: every file of
// gamedata that the journal does not show as the program left it (added or
// changed since) first goes, with its folders, to
// .\gamedata.saved\<date and time>\ (report->saved, and a line in
// kLaunchLog, say so); with no journal, or a damaged one, that is all of
// gamedata, moved by one rename. A file that cannot be moved raises an
// Error before anything is deleted. Then gamedata is rebuilt. Every launch
// that got that far writes the journal, also one that fails or is stopped
// (marked unfinished, with gamedata as it left it, so the next launch saves
// only what was added since); a finished one's gamedata is read before
// returning, the packages' hashes are read and the journal is written in
// the background (WaitForDiscards, and the next ApplyMods, wait for that).
// A launch killed part-way leaves no journal, so the next one saves all of
// gamedata. With the fast paths switched off (platform/fast_paths.h) no
// journal is read or written and gamedata is removed as the seed removed it.
//
// The rebuild removes .\gamedata, then for every entry name in order: reads its
// ModFName (with the running package path as default), removes a left-over
// .\temp\main.patch (any spelling, read-only or not; one that cannot be
// removed raises the script's load error instead of being run), extracts
// .\mods\ + ModFName + .mvmd and hands every line of .\temp\main.patch to
// engine.CMD. Failures are raised as Error and end the sequence where they
// happen; position, when given, then tells where that was. Returns true
// when every package was applied, false when progress asked to stop (at any
// point, the last package included) or confirm_save said no.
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
