// The launch journal (mirvald.journal) as the launch that adds mods at the
// end of the list reads it, and as every launch writes it.
//
// ParseJournal: the journal of a set like the benchmark's launch (50
// packages, 20,000 files of gamedata, about as many entries left in the work
// folder, an engine with a few hundred text lines): about 2 MB.
// FormatJournal: that journal written.
//
//   journal_bench [--journal FILE] [benchmark options]
// With --journal, ParseJournal also reads FILE (a mirvald.journal that a
// launch left).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bench/bench_packages.h"
#include "catalogue/launch_journal.h"
#include "platform/file_io.h"

namespace mirvald {
namespace {

// Names like those the benchmark's packages give.
LaunchJournal SetJournal(size_t files) {
  bench::Rng rng(7);
  LaunchJournal j;
  j.fresh_start = true;
  j.gamedata_exists = true;
  const size_t packages = 50;
  for (size_t p = 0; p < packages; ++p) {
    const std::string n = std::to_string(p);
    j.entries.push_back({"Mod p" + n, ".\\mods\\p" + n + ".mvmd"});
    j.packages.push_back(
        {".\\mods\\p" + n + ".mvmd",
         FileFacts{EntryKind::kFile, 1000000 + rng.Below(1000000),
                   1798838702656886080 + static_cast<int64_t>(rng.Below(1e9)),
                   65024, 11223749 + rng.Below(100000), false},
         rng.Next()});
  }
  auto facts = [&](EntryKind kind) {
    return FileFacts{kind,
                     kind == EntryKind::kFile ? rng.Below(200000) : 0,
                     1798838702656886080 + static_cast<int64_t>(rng.Below(1e9)),
                     65024,
                     11223749 + rng.Below(1000000),
                     false};
  };
  j.gamedata.push_back({"config", facts(EntryKind::kFolder)});
  j.gamedata.push_back({"config/weapons", facts(EntryKind::kFolder)});
  j.gamedata.push_back({"textures", facts(EntryKind::kFolder)});
  j.gamedata.push_back({"textures/wpn", facts(EntryKind::kFolder)});
  for (size_t p = 0; p < packages; ++p) {
    const std::string n = "p" + std::to_string(p);
    j.gamedata.push_back({"config/weapons/" + n, facts(EntryKind::kFolder)});
    j.gamedata.push_back({"textures/wpn/" + n, facts(EntryKind::kFolder)});
    for (size_t i = 0; i < files / packages / 2; ++i) {
      const std::string k = std::to_string(i);
      j.gamedata.push_back({"config/weapons/" + n + "/" + n + "_" + k + ".ltx",
                            facts(EntryKind::kFile)});
      j.gamedata.push_back({"textures/wpn/" + n + "/" + n + "w0_" + k + ".dds",
                            facts(EntryKind::kFile)});
    }
  }
  EngineState engine;
  engine.ltx_file = ".\\gamedata\\config\\weapons\\p49\\p49_0.ltx";
  engine.ltx_section = "bench_p49";
  engine.ltx_section_chosen = true;
  engine.text.loaded = true;
  engine.text.file_name = engine.ltx_file;
  for (int i = 0; i < 237; ++i) {
    engine.text.lines.push_back("inv_weight = " + std::to_string(i) +
                                " ; patched by p49");
  }
  j.engine = engine;
  for (size_t p = 0; p < packages; ++p) {
    const std::string n = "p" + std::to_string(p);
    for (size_t i = 0; i < files / packages / 2; ++i) {
      const std::string k = std::to_string(i);
      j.work.push_back({n + "_" + k + ".ltx", false, false});
      j.work.push_back({n + "w0_" + k + ".dds", false, false});
    }
  }
  SortWork(&j.work);
  return j;
}

// Timed: the parse alone, or with the freeing of what it gives.
void Parse(benchmark::State& state, const std::string& text, bool free) {
  size_t files = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<LaunchJournal> j = ParseJournal(text);
    if (!j) {
      state.SkipWithError("the journal does not parse");
      return;
    }
    files = j->gamedata.size();
    if (free) j.reset();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

const std::string& SetText() {
  static const std::string text = FormatJournal(SetJournal(20000));
  return text;
}

void BM_ParseJournal(benchmark::State& state) {
  Parse(state, SetText(), false);
}
BENCHMARK(BM_ParseJournal)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ParseAndFree(benchmark::State& state) { Parse(state, SetText(), true); }
BENCHMARK(BM_ParseAndFree)->Unit(benchmark::kMillisecond)->UseManualTime();

// In a given number of pieces.
void BM_ParseInPieces(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<LaunchJournal> j =
        ParseJournalInPieces(SetText(), static_cast<size_t>(state.range(0)));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
    if (!j) {
      state.SkipWithError("the journal does not parse");
      return;
    }
  }
}
BENCHMARK(BM_ParseInPieces)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_FormatJournal(benchmark::State& state) {
  static const LaunchJournal journal = SetJournal(20000);
  size_t size = 0;
  for (auto _ : state) {
    std::string text = FormatJournal(journal);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_FormatJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirvald

int main(int argc, char** argv) {
  std::string file;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--journal") == 0 && i + 1 < argc) {
      file = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  static std::string stored;
  if (!file.empty()) {
    int error = 0;
    if (!mirvald::ReadWholeFile(file, &stored, &error)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    benchmark::RegisterBenchmark(
        "BM_ParseStoredJournal",
        [](benchmark::State& state) { mirvald::Parse(state, stored, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
