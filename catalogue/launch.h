// The game launch: rebuild gamedata from every installed mod, start the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Removes .\gamedata, then for every entry name in order: reads its
// ModFName (with the running package path as default), removes a left-over
// .\temp\main.patch (any spelling, read-only or not; one that cannot be
// removed raises the script's load error instead of being run), extracts
// .\mods\ + ModFName + .mvmd and hands every line of .\temp\main.patch to
// engine.CMD. Failures are raised as Error and end the sequence where they
// happen; position, when given, then tells where that was.
void ApplyMods(const GameFolder& dir, const std::vector<std::string>& names,
               PatchEngine& engine, LaunchPosition* position = nullptr);

// Starts .\bin\XR_3DA.exe in .\bin\ without waiting. Returns false when no
// such file exists (the caller reports kGameMissing); a start that fails is
// not reported.
bool StartGame(const GameFolder& dir);

}  // namespace mirvald
