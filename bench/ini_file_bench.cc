// The profile file on its own.
//
// ReadCatalogue: a catalogue of 5,000 mod sections read as the installed-mods
// list is filled: one object, the section list, then a bool and a string of
// every section. Must stay well under 50 ms.
// OpenAndRead: one object opened on the 178 KB game file and one key read:
// the read-and-parse part of every LTX command.
// SetKey / PlainRewrite: one key of that file written (value alternating so
// every call writes), against its bytes written beside it and renamed over
// it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/bench_folder.h"
#include "catalogue/catalogue_keys.h"
#include "formats/ini_file.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using bench::GameDir;
using bench::WriteFile;

std::string GameFileBytes() {
  fs::path p = fs::path(MIRVALD_SOURCE_DIR) / ".." / "shared" / "corpus" /
               "ltx" / "oxr-cop" / "stalkers_upgrade_info.ltx";
  std::string bytes = bench::ReadFile(p);
  if (bytes.empty()) throw std::runtime_error("corpus file missing");
  return bytes;
}

constexpr char kLtx[] = ".\\gamedata\\config\\misc\\stalkers_upgrade_info.ltx";
// A key in the last of the file's sections, so a lookup crosses the file.
constexpr char kSection[] = "pri_a22_army_signaller_upgr";

void BM_ReadCatalogue(benchmark::State& state) {
  GameDir game;
  std::string bytes;
  for (int i = 0; i < 5000; ++i) {
    std::string n = std::to_string(i);
    bytes +=
        "[Mod number " + n + " [HD]]\r\nModFName=mod_" + n +
        "\r\nAuthor=someone\r\nVersion=1.0\r\nDescription=A mod " +
        "with a description of a few words\r\nEnabled=" + (i % 2 ? "1" : "0") +
        "\r\n\r\n";
  }
  WriteFile(game.path() / "modlist.ini", bytes);
  for (auto _ : state) {
    TIniFile ini(game.dir(), ".\\modlist.ini");
    int enabled = 0;
    size_t names = 0;
    for (const std::string& section : ini.ReadSections()) {
      enabled += ini.ReadBool(section, kEnabledKey, false) ? 1 : 0;
      names += ini.ReadString(section, kFileNameKey, "").size();
    }
    if (enabled != 2500) throw std::runtime_error("wrong catalogue");
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond);

struct GameFile {
  GameDir game;
  fs::path file =
      game.path() / "gamedata/config/misc/stalkers_upgrade_info.ltx";
  std::string bytes = GameFileBytes();
  GameFile() { WriteFile(file, bytes); }
};

void BM_OpenAndRead(benchmark::State& state) {
  GameFile f;
  for (auto _ : state) {
    TIniFile ini(f.game.dir(), kLtx);
    benchmark::DoNotOptimize(ini.ReadInteger(kSection, "no_such_key", 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_OpenAndRead)->Unit(benchmark::kMicrosecond);

void BM_SetKey(benchmark::State& state) {
  GameFile f;
  int i = 0;
  for (auto _ : state) {
    TIniFile ini(f.game.dir(), kLtx);
    int32_t current = ini.ReadInteger("zat_a2_stalker_mechanic", "test_key", 0);
    ini.WriteString("zat_a2_stalker_mechanic", "test_key",
                    std::to_string(current + 1 + (i++ & 1)));
  }
}
BENCHMARK(BM_SetKey)->Unit(benchmark::kMicrosecond);

void BM_PlainRewrite(benchmark::State& state) {
  GameFile f;
  for (auto _ : state) {
    int error_number = 0;
    if (!ReplaceFileContent(f.file.string(), f.bytes, false, &error_number)) {
      throw std::runtime_error("rewrite failed");
    }
  }
}
BENCHMARK(BM_PlainRewrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvald

BENCHMARK_MAIN();
