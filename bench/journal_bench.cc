// The launch journal (mirvald.journal) as the launch that adds mods at the
// end of the list reads it, and as every launch writes it; on Linux and
// under Wine (it times itself).
//
// The journal of a set like the launch benchmark's (50 packages, 20,000
// files of gamedata as config/weapons/p12/p12_31.ltx and
// textures/wpn/p12/p12w0_101.dds, as many entries left in the work folder,
// an engine with a few hundred text lines): about 2 MB. Timed, each the
// median of --rounds (200) runs:
//   parse: ParseJournal alone;
//   parse+free: ParseJournal and the freeing of what it gives;
//   parse whole: ParseJournalInPieces in one piece (one thread);
//   format: FormatJournal.
//
//   journal_bench [--rounds N] [--cores N] [--journal FILE]
// --cores: on the first N cores the program was started on (all: 0).
// --journal: FILE (a mirvald.journal that a launch left) is parsed too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_packages.h"
#include "bench/bench_system.h"
#include "catalogue/launch_journal.h"
#include "platform/file_io.h"
#include "platform/process.h"

namespace {

using namespace mirvald;
using Clock = std::chrono::steady_clock;

LaunchJournal SetJournal(size_t files) {
  bench::Rng rng(7);
  LaunchJournal j;
  j.gamedata_exists = true;
  const size_t packages = 50;
  auto facts = [&](EntryKind kind) {
    return FileFacts{kind,
                     kind == EntryKind::kFile ? rng.Below(200000) : 0,
                     1798838702656886080 + static_cast<int64_t>(rng.Below(1e9)),
                     65024,
                     11223749 + rng.Below(1000000),
                     false};
  };
  for (size_t p = 0; p < packages; ++p) {
    const std::string n = std::to_string(p);
    j.entries.push_back({"Mod p" + n, ".\\mods\\p" + n + ".mvmd"});
    j.packages.push_back(
        {".\\mods\\p" + n + ".mvmd", facts(EntryKind::kFile), rng.Next()});
  }
  for (const char* folder :
       {"config", "config/weapons", "textures", "textures/wpn"}) {
    j.gamedata.push_back({folder, facts(EntryKind::kFolder)});
  }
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

// The median of rounds runs of what returns the time it measured, in ms.
double Median(int rounds, const std::function<double()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) ms.push_back(run());
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

double Ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

void Report(const char* what, const std::string& text, int rounds) {
  auto parse = [&](bool free) {
    return [&text, free] {
      const Clock::time_point start = Clock::now();
      std::optional<LaunchJournal> j = ParseJournal(text);
      if (!j) {
        std::fprintf(stderr, "the journal does not parse\n");
        std::exit(1);
      }
      if (free) j.reset();
      return Ms(start);
    };
  };
  const double alone = Median(rounds, parse(false));
  const double freed = Median(rounds, parse(true));
  const double whole = Median(rounds, [&] {
    const Clock::time_point start = Clock::now();
    std::optional<LaunchJournal> j = ParseJournalInPieces(text, 1);
    return Ms(start);
  });
  std::printf(
      "%-8s %5.2f MB  parse %6.3f ms  parse+free %6.3f ms  "
      "parse whole %6.3f ms\n",
      what, static_cast<double>(text.size()) / 1e6, alone, freed, whole);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200, cores = 0;
  std::string file;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--cores") == 0) {
      cores = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--journal") == 0) {
      file = argv[i + 1];
    } else {
      std::fprintf(stderr,
                   "usage: journal_bench [--rounds N] [--cores N] "
                   "[--journal FILE]\n");
      return 2;
    }
  }
  bench::SetCores(cores);
  std::printf("%u usable cores, load %.2f\n", UsableCores(),
              bench::LoadAverage());
  const LaunchJournal journal = SetJournal(20000);
  const std::string text = FormatJournal(journal);
  Report("set", text, rounds);
  if (!file.empty()) {
    std::string stored;
    int error = 0;
    if (!ReadWholeFile(file, &stored, &error)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    Report("stored", stored, rounds);
  }
  const double format = Median(rounds, [&] {
    const Clock::time_point start = Clock::now();
    const std::string written = FormatJournal(journal);
    const double ms = Ms(start);
    if (written != text) std::exit(1);
    return ms;
  });
  std::printf("format   %6.3f ms\n", format);
  return 0;
}
