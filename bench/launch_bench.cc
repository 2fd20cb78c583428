// The game launch (without starting the game) on mod sets like the large
// packs: 50 packages, each script creating its folders, copying half of its
// files one by one and half by wildcard folder copies, overriding 5% of the
// files of earlier packages, and editing LTX and text files. Measured in the
// same run: the first launch (no gamedata), a rebuild over the gamedata of
// the last launch, a relaunch with nothing changed, and the system's copy of
// the finished gamedata as the yardstick (`cp -r`; on Windows
// `xcopy /e /i /q /h /y`); at 2,000, 20,000 and (unless left out) 100,000
// files; on all usable cores and on two.
//
//   launch_bench [--rounds N] [--max-files N] [--cores all|2|both]
//                [--way plain|fast] (one way only)
//   launch_bench --profile FILES [--way plain|fast] [--game DIR]
//                [--rounds N] [--keep-gamedata yes]
//     (N launches in a row, each timed, in DIR, made once and kept)
//     (one launch, for strace or perf; plain: the fast paths switched off)
//   launch_bench --changes-ab N [--files N]
//     (the cost of the record of changes: N pairs of first launches with and
//     without it, alternating which goes first, on all usable cores; the
//     medians, their ratio, and the record's size per file of gamedata)
//   launch_bench --append-ab N [--files N] [--added N] [--cores all|2|both]
//     (adding one mod of --added files (400) at the end of the list of the
//     launched set, against launching that mod alone into an empty game
//     folder: N pairs, alternating which goes first; the set is launched
//     again without it, untimed, before each addition)
//   launch_bench --append-profile N [--files N] [--added N]
//     (N additions of that mod in a row, each timed, for perf: gamedata and
//     the records are put back as the set left them between them, from
//     links kept of its files; with MIRVALD_PERF_CTL naming the control
//     FIFO of `perf record --control=fifo:...`, perf records only while the
//     additions run)
// Each figure is given for both ways, side by side.
// On Windows (under Wine too), built by the cross build with
// -DMIRVALD_BUILD_BENCH=ON: wine build-windows/bench/launch_bench.exe ...;
// for two cores there, the whole of Wine goes under taskset -c 0,1 (its
// server does much of the work), with --cores all. scripts/bench-windows
// CORES ARGS builds it and runs it so.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_packages.h"
#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/fast_paths.h"
#include "platform/game_folder.h"
#include "platform/process.h"
#include "platform/tree_discard.h"

namespace fs = std::filesystem;
using namespace mirvald::bench;

namespace {

constexpr int kPackages = 50;
// Four folders take files one by one, four by wildcard copies.
const char* const kSingleFolders[] = {"config\\weapons", "config\\misc",
                                      "config\\gameplay", "scripts"};
const char* const kWildFolders[] = {"textures\\wpn", "textures\\ui",
                                    "sounds\\weapons", "meshes\\dynamics"};

struct GameSet {
  fs::path root;
  int files = 0;      // copied by the scripts
  int overrides = 0;  // of those, replacing a file of an earlier package
  uintmax_t bytes = 0;
};

// A member's content: text like the game's configuration files, or data
// that does not compress (textures, sounds, meshes).
std::string Content(Rng& rng, bool binary) {
  size_t size = binary ? 2000 + rng.Below(156000) : 1000 + rng.Below(14000);
  return binary ? RandomBytes(rng, size) : LtxText(rng, size);
}

// One package: its members and script.
struct Package {
  std::vector<Entry> entries;
  int files = 0;
  int overrides = 0;
  uintmax_t bytes = 0;
};

// variant: another version of the same package (other bytes, same files).
Package MakePackage(int p, int files, const std::vector<std::string>& earlier,
                    int variant = 0) {
  Rng rng(static_cast<uint64_t>(p + 1) * 7919 + static_cast<uint64_t>(files) +
          static_cast<uint64_t>(variant) * 104729);
  const std::string id = "p" + std::to_string(p);
  Package pkg;
  std::string script;
  for (const char* folder : kSingleFolders) {
    script +=
        "CreateDir@.\\gamedata\\" + std::string(folder) + "\\" + id + "\\@\r\n";
  }
  // Half one by one; a tenth of those replace a file of an earlier package.
  const int singles = files / 2;
  std::vector<bool> used(earlier.size());
  for (int i = 0; i < singles; ++i) {
    std::string target;
    std::string name;
    size_t pick = earlier.empty() ? 0 : rng.Below(earlier.size());
    if (!earlier.empty() && i % 10 == 9 && !used[pick]) {
      used[pick] = true;
      ++pkg.overrides;
      target = earlier[pick];
      name = target.substr(target.find_last_of('\\') + 1);
    } else {
      const char* folder = kSingleFolders[i % std::size(kSingleFolders)];
      name = id + "_" + std::to_string(i) + ".ltx";
      target = "gamedata\\" + std::string(folder) + "\\" + id + "\\" + name;
    }
    std::string bytes = Content(rng, false);
    pkg.bytes += bytes.size();
    pkg.entries.push_back({"gamedata/" + name, std::move(bytes)});
    script += "CopyFile@.\\temp\\" + name + "@.\\" + target + "@0@\r\n";
    ++pkg.files;
  }
  // The other half by one wildcard copy per folder.
  for (int i = singles; i < files; ++i) {
    const size_t g = static_cast<size_t>(i) % std::size(kWildFolders);
    std::string name =
        id + "w" + std::to_string(g) + "_" + std::to_string(i) + ".dds";
    std::string bytes = Content(rng, true);
    pkg.bytes += bytes.size();
    pkg.entries.push_back({"textures/" + name, std::move(bytes), true});
    ++pkg.files;
  }
  for (size_t g = 0; g < std::size(kWildFolders); ++g) {
    script += "CopyDir@.\\temp\\" + id + "w" + std::to_string(g) +
              "_*.dds@.\\gamedata\\" + kWildFolders[g] + "\\" + id + "@\r\n";
  }
  // Edits, as mods make them.
  const std::string ltx =
      ".\\gamedata\\config\\weapons\\" + id + "\\" + id + "_0.ltx";
  script += "LTXLoad@" + ltx + "@\r\nLTXSelectSection@bench_" + id +
            "@\r\nLTXSetValue@cost@+" + std::to_string(p + 1) +
            "@\r\nLTXSetValue@inv_weight@1.5@\r\n";
  script += "Load@" + ltx + "@\r\nInsertStrNum@1@; patched by " + id +
            "@\r\nSetStr@cost@price@\r\n";
  pkg.entries.push_back({"main.patch", script});
  pkg.entries.push_back(
      {"info.txt", id + "\r\nMod " + id + "\r\nt\r\na\r\n1\r\n1\r\n"});
  return pkg;
}

// The targets an override of package p may pick: the single files of the
// packages before it (earlier[p]), for packages of per_package files.
std::vector<std::vector<std::string>> EarlierTargets(int per_package,
                                                     int packages) {
  std::vector<std::vector<std::string>> earlier(packages);
  for (int p = 1; p < packages; ++p) {
    earlier[p] = earlier[p - 1];
    const std::string id = "p" + std::to_string(p - 1);
    for (int i = 0; i < per_package / 2; i += 7) {
      if (i % 10 == 9) continue;
      earlier[p].push_back(
          "gamedata\\" +
          std::string(kSingleFolders[i % std::size(kSingleFolders)]) + "\\" +
          id + "\\" + id + "_" + std::to_string(i) + ".ltx");
    }
  }
  return earlier;
}

// A game folder with kPackages installed packages of `files` files in all.
GameSet MakeGame(const fs::path& root, int files) {
  GameSet set{root, 0, 0, 0};
  fs::create_directories(root / "mods");
  fs::create_directories(root / "bin");
  const int per_package = files / kPackages;
  const std::vector<std::vector<std::string>> earlier =
      EarlierTargets(per_package, kPackages);
  std::vector<Package> packages(kPackages);
  std::vector<std::thread> writers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    writers.emplace_back([&, t] {
      for (int p = static_cast<int>(t); p < kPackages;
           p += static_cast<int>(threads)) {
        Package pkg = MakePackage(p, per_package, earlier[p]);
        WritePackage(root / "mods" / ("p" + std::to_string(p) + ".mvmd"),
                     pkg.entries);
        packages[p].files = pkg.files;
        packages[p].overrides = pkg.overrides;
        packages[p].bytes = pkg.bytes;
      }
    });
  }
  for (std::thread& w : writers) w.join();
  std::string modlist;
  for (int p = 0; p < kPackages; ++p) {
    set.files += packages[p].files;
    set.overrides += packages[p].overrides;
    set.bytes += packages[p].bytes;
    modlist += "[Mod p" + std::to_string(p) + "]\r\nEnabled=1\r\nModFName=p" +
               std::to_string(p) + "\r\n";
  }
  std::ofstream(root / "modlist.ini", std::ios::binary) << modlist;
  return set;
}

// One launch as the tool's apply makes it: start-up's folders, the scripts,
// the work folder removed at the end and the deletions waited for. Returns
// the seconds until the game would start; *whole gets those until the
// program would end.
double Launch(const GameSet& set, double* whole = nullptr,
              bool record_changes = true, double* thread_cpu = nullptr,
              mirvald::LaunchReport* report = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = ThreadSeconds();
  mirvald::GameFolder dir(set.root.string());
  mirvald::CreateWorkFolders(dir);
  mirvald::SilentShellPrompt prompt;
  mirvald::PatchEngine engine(dir, prompt);
  std::vector<std::string> names;
  for (const mirvald::ModEntry& e : mirvald::RefreshModList(dir)) {
    names.push_back(e.name);
  }
  mirvald::LaunchOptions options;
  options.record_changes = record_changes;
  mirvald::ApplyMods(dir, names, engine, nullptr, {}, options, report);
  std::chrono::duration<double> game = std::chrono::steady_clock::now() - start;
  if (thread_cpu != nullptr) *thread_cpu = ThreadSeconds() - cpu_start;
  mirvald::RemoveWorkFolder(dir);
  mirvald::WaitForDiscards();
  std::chrono::duration<double> all = std::chrono::steady_clock::now() - start;
  if (whole != nullptr) *whole = all.count();
  return game.count();
}

size_t CountFiles(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    n += e.is_regular_file();
  }
  return n;
}

struct Figures {
  double first = 0, first_end = 0, rebuild = 0, relaunch = 0, copy = 0;
};

Figures Measure(const GameSet& set, int rounds, bool fast) {
  mirvald::EnableFastPaths(fast);
  std::vector<double> first, first_end, rebuild, relaunch, copy;
  const fs::path copy_target = set.root / "gamedata.copy";
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(set.root / "gamedata");
    fs::remove_all(set.root / "temp");
    fs::remove(set.root / "mirvald.journal");
    double end = 0;
    first.push_back(Launch(set, &end));
    first_end.push_back(end);
    relaunch.push_back(Launch(set));
    // A package with other bytes: a rebuild over the last gamedata is due.
    Package changed = MakePackage(0, set.files / kPackages, {}, r + 1);
    WritePackage(set.root / "mods" / "p0.mvmd", changed.entries);
    rebuild.push_back(Launch(set));
    const size_t expected = static_cast<size_t>(set.files - set.overrides);
    if (CountFiles(set.root / "gamedata") != expected) {
      std::fprintf(stderr, "gamedata holds %zu files, not %zu\n",
                   CountFiles(set.root / "gamedata"), expected);
      std::exit(1);
    }
    fs::remove_all(copy_target);
    copy.push_back(Seconds(
        [&] { Shell(CopyTreeCommand(set.root / "gamedata", copy_target)); }));
    fs::remove_all(copy_target);
  }
  mirvald::EnableFastPaths(true);
  return {Median(first), Median(first_end), Median(rebuild), Median(relaunch),
          Median(copy)};
}

void Report(const char* cores, const char* way, const GameSet& set,
            const Figures& f) {
  std::printf(
      "%-3s %-5s %6d | first %7.3f s %5.2fx %6.1f us/file, ended %7.3f s | "
      "rebuild %7.3f s %5.2fx | relaunch %7.3f s %6.3fx | %s %6.3f s\n",
      cores, way, set.files, f.first, f.first / f.copy,
      f.first / set.files * 1e6, f.first_end, f.rebuild, f.rebuild / f.copy,
      f.relaunch, f.relaunch / f.copy, CopyTreeName(), f.copy);
  std::fflush(stdout);
}

// First launches (no gamedata, no journal, no record) with the record of
// changes and without, in pairs whose order alternates, so that a load that
// comes and goes on a shared machine falls on both alike.
void ChangesAB(const GameSet& set, int pairs) {
  std::vector<double> with, without, cpu_with, cpu_without;
  uintmax_t record_bytes = 0;
  for (int i = 0; i < pairs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool record = (k == 0) == (i % 2 == 0);
      fs::remove_all(set.root / "gamedata");
      fs::remove_all(set.root / "temp");
      fs::remove(set.root / "mirvald.journal");
      fs::remove(set.root / "mirvald.changes");
      double end = 0, cpu = 0;
      const double game = Launch(set, &end, record, &cpu);
      (record ? with : without).push_back(game);
      (record ? cpu_with : cpu_without).push_back(cpu);
      if (record) record_bytes = fs::file_size(set.root / "mirvald.changes");
    }
  }
  const size_t files = CountFiles(set.root / "gamedata");
  std::vector<double> ratios;
  for (size_t i = 0; i < with.size(); ++i)
    ratios.push_back(with[i] / without[i]);
  std::printf(
      "%d files, %d pairs | first launch with the record %.3f s, without "
      "%.3f s (medians) | ratio of the medians %.4f, median of the pairs' "
      "ratios %.4f | record %ju bytes, %.0f per file of gamedata\n",
      set.files, pairs, Median(with), Median(without),
      Median(with) / Median(without), Median(ratios), record_bytes,
      static_cast<double>(record_bytes) / static_cast<double>(files));
  std::printf(
      "the launching thread's CPU time: with %.3f s, without %.3f s "
      "(medians), ratio %.4f\n",
      Median(cpu_with), Median(cpu_without),
      Median(cpu_with) / Median(cpu_without));
  std::printf("with:   ");
  for (double t : with) std::printf(" %.3f", t);
  std::printf("\nwithout:");
  for (double t : without) std::printf(" %.3f", t);
  std::printf("\n");
}

// The list of the first n packages of kPackages + 1.
std::string ModList(int n) {
  std::string modlist;
  for (int p = 0; p < n; ++p) {
    modlist += "[Mod p" + std::to_string(p) + "]\r\nEnabled=1\r\nModFName=p" +
               std::to_string(p) + "\r\n";
  }
  return modlist;
}

// Tells perf, through the FIFO that MIRVALD_PERF_CTL names, to record
// (on) or not.
void PerfControl(bool on) {
  const char* fifo = std::getenv("MIRVALD_PERF_CTL");
  if (fifo == nullptr) return;
  std::ofstream(fifo) << (on ? "enable\n" : "disable\n");
}

// Adding one mod at the end of the list of a launched set, against that mod
// alone into an empty game folder, in pairs whose order alternates.
void AppendAB(const fs::path& root, int files, int added, int pairs,
              const char* cores) {
  GameSet set = MakeGame(root / "game", files);
  const int per_package = files / kPackages;
  const Package extra = MakePackage(
      kPackages, added, EarlierTargets(per_package, kPackages + 1).back());
  const std::string name = "p" + std::to_string(kPackages) + ".mvmd";
  WritePackage(set.root / "mods" / name, extra.entries);
  GameSet alone{root / "alone", extra.files, extra.overrides, extra.bytes};
  fs::create_directories(alone.root / "mods");
  fs::create_directories(alone.root / "bin");
  fs::copy_file(set.root / "mods" / name, alone.root / "mods" / name);
  std::ofstream(alone.root / "modlist.ini", std::ios::binary)
      << "[Mod p" << kPackages << "]\r\nEnabled=1\r\nModFName=p" << kPackages
      << "\r\n";
  std::vector<double> on_top, by_itself, ratios;
  for (int i = 0; i < pairs; ++i) {
    double pair[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool adding = (k == 0) == (i % 2 == 0);
      if (adding) {
        std::ofstream(set.root / "modlist.ini", std::ios::binary)
            << ModList(kPackages);
        Launch(set);
        std::ofstream(set.root / "modlist.ini", std::ios::binary)
            << ModList(kPackages + 1);
        FlushFileSystems();
        mirvald::LaunchReport report;
        PerfControl(true);
        pair[0] = Launch(set, nullptr, true, nullptr, &report);
        PerfControl(false);
        if (report.appended != 1) {
          std::fprintf(stderr, "the mod was not added on top: %s\n",
                       report.reason.c_str());
          std::exit(1);
        }
        on_top.push_back(pair[0]);
      } else {
        for (const char* entry : {"gamedata", "temp"}) {
          fs::remove_all(alone.root / entry);
        }
        fs::remove(alone.root / "mirvald.journal");
        fs::remove(alone.root / "mirvald.changes");
        FlushFileSystems();
        pair[1] = Launch(alone);
        by_itself.push_back(pair[1]);
      }
    }
    ratios.push_back(pair[0] / pair[1]);
  }
  std::printf(
      "%-3s %d files + 1 mod of %d files, %d pairs | added on top %.3f s, "
      "alone into an empty game folder %.3f s (medians) | ratio of the "
      "medians %.3f, median of the pairs' ratios %.3f\n",
      cores, set.files, extra.files, pairs, Median(on_top), Median(by_itself),
      Median(on_top) / Median(by_itself), Median(ratios));
  std::printf("on top:");
  for (double t : on_top) std::printf(" %.3f", t);
  std::printf("\nalone: ");
  for (double t : by_itself) std::printf(" %.3f", t);
  std::printf("\n");
  std::fflush(stdout);
  fs::remove_all(set.root);
  fs::remove_all(alone.root);
}

// Adding the mod of AppendAB to the launched set, `rounds` times, each on
// the gamedata and records the set left (put back from links of its files).
void AppendProfile(const fs::path& root, int files, int added, int rounds) {
  GameSet set = MakeGame(root / "game", files);
  const int per_package = files / kPackages;
  const Package extra = MakePackage(
      kPackages, added, EarlierTargets(per_package, kPackages + 1).back());
  WritePackage(set.root / "mods" / ("p" + std::to_string(kPackages) + ".mvmd"),
               extra.entries);
  Launch(set);
  const fs::path keep = root / "keep";
  fs::create_directories(keep);
  for (const char* record : {"mirvald.journal", "mirvald.changes"}) {
    fs::copy_file(set.root / record, keep / record);
  }
  for (int i = 0; i < rounds; ++i) {
    fs::copy(set.root / "gamedata", keep / "gamedata",
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    std::ofstream(set.root / "modlist.ini", std::ios::binary)
        << ModList(kPackages + 1);
    FlushFileSystems();
    mirvald::LaunchReport report;
    PerfControl(true);
    const double t = Launch(set, nullptr, true, nullptr, &report);
    PerfControl(false);
    if (report.appended != 1) {
      std::fprintf(stderr, "the mod was not added on top: %s\n",
                   report.reason.c_str());
      std::exit(1);
    }
    std::fprintf(stderr, "addition %d: %.3f s\n", i + 1, t);
    fs::remove_all(set.root / "gamedata");
    fs::rename(keep / "gamedata", set.root / "gamedata");
    // Removed first: the copy over an existing file fails with mingw's
    // library under Wine.
    for (const char* record : {"mirvald.journal", "mirvald.changes"}) {
      fs::remove(set.root / record);
      fs::copy_file(keep / record, set.root / record);
    }
    std::ofstream(set.root / "modlist.ini", std::ios::binary)
        << ModList(kPackages);
  }
  fs::remove_all(set.root);
  fs::remove_all(keep);
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: launch_bench [--rounds N] [--max-files N] "
      "[--cores all|2|both] [--way plain|fast]\n"
      "       launch_bench --profile FILES [--way plain|fast] [--game DIR]\n"
      "       launch_bench --changes-ab N [--files N]\n"
      "       launch_bench --append-ab N [--files N] [--added N] "
      "[--cores all|2|both]\n"
      "       launch_bench --append-profile N [--files N] [--added N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int max_files = 100000;
  int profile = 0;
  int ab_pairs = 0;
  int ab_files = 20000;
  int append_pairs = 0;
  int append_rounds = 0;
  int added_files = 400;
  bool plain = false;
  bool way_given = false;
  std::string kept;
  bool keep_gamedata = false;
  std::string cores = "both";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--rounds") {
      rounds = std::atoi(v.c_str());
    } else if (a == "--max-files") {
      max_files = std::atoi(v.c_str());
    } else if (a == "--profile") {
      profile = std::atoi(v.c_str());
    } else if (a == "--changes-ab") {
      ab_pairs = std::atoi(v.c_str());
    } else if (a == "--append-ab") {
      append_pairs = std::atoi(v.c_str());
    } else if (a == "--append-profile") {
      append_rounds = std::atoi(v.c_str());
    } else if (a == "--added") {
      added_files = std::atoi(v.c_str());
    } else if (a == "--files") {
      ab_files = std::atoi(v.c_str());
    } else if (a == "--game") {
      kept = v;
    } else if (a == "--keep-gamedata") {
      keep_gamedata = v == "yes";
    } else if (a == "--way" && (v == "plain" || v == "fast")) {
      plain = v == "plain";
      way_given = true;
    } else if (a == "--cores" && (v == "all" || v == "2" || v == "both")) {
      cores = v;
    } else {
      return Usage();
    }
  }
  if (rounds < 1 || max_files < kPackages) return Usage();

  const fs::path root = MakeTempFolder("launch-bench");

  if (ab_pairs > 0) {
    std::printf("online cores: %u, load average at start: %.1f\n",
                std::thread::hardware_concurrency(), LoadAverage());
    ChangesAB(MakeGame(root / "game", ab_files), ab_pairs);
    std::printf("load average at end: %.1f\n", LoadAverage());
    fs::remove_all(root);
    return 0;
  }

  if (append_pairs > 0) {
    std::printf("online cores: %u, load average at start: %.1f\n",
                std::thread::hardware_concurrency(), LoadAverage());
    if (cores != "2") {
      SetCores(0);
      AppendAB(root, ab_files, added_files, append_pairs, "all");
    }
    if (cores != "all") {
      SetCores(2);
      AppendAB(root, ab_files, added_files, append_pairs, "2");
    }
    SetCores(0);
    std::printf("load average at end: %.1f\n", LoadAverage());
    fs::remove_all(root);
    return 0;
  }

  if (append_rounds > 0) {
    std::fprintf(stderr, "profile: pid %d\n", ProcessId());
    AppendProfile(root, ab_files, added_files, append_rounds);
    fs::remove_all(root);
    return 0;
  }

  if (profile > 0) {
    // A kept game folder is made once and used again (strace sees only the
    // launch).
    const fs::path game = kept.empty() ? root / "game" : fs::path(kept);
    GameSet set{game, profile, 0, 0};
    if (!fs::exists(game / "modlist.ini")) set = MakeGame(game, profile);
    std::fprintf(stderr, "profile: %d files, pid %d\n", set.files, ProcessId());
    mirvald::EnableFastPaths(!plain);
    for (int i = 0; i < rounds; ++i) {
      double end = 0;
      const double game = Launch(set, &end);
      std::fprintf(stderr,
                   "launch %d: %.3f s until the game starts, %.3f s in all\n",
                   i + 1, game, end);
    }
    fs::remove_all(root);
    if (!kept.empty() && !keep_gamedata) fs::remove_all(game / "gamedata");
    return 0;
  }

  std::vector<int> sizes;
  for (int n : {2000, 20000, 100000}) {
    if (n <= max_files) sizes.push_back(n);
  }
  std::printf("online cores: %u, load average at start: %.1f\n",
              std::thread::hardware_concurrency(), LoadAverage());
  std::vector<GameSet> sets;
  for (int n : sizes) {
    sets.push_back(MakeGame(root / ("game" + std::to_string(n)), n));
    std::printf("%d files copied, %d of them overriding, %.0f MB\n",
                sets.back().files, sets.back().overrides,
                sets.back().bytes / 1048576.0);
  }
  std::printf(
      "cores, way (plain: the fast paths off), files | first launch: until "
      "the game starts (x %s, per file), until the program ends | rebuild "
      "over the last gamedata | relaunch with nothing changed | yardstick\n",
      CopyTreeName());
  std::vector<std::pair<const char*, int>> settings;
  if (cores != "2") settings.push_back({"all", 0});
  if (cores != "all") settings.push_back({"2", 2});
  for (const GameSet& set : sets) {
    for (const auto& [label, count] : settings) {
      SetCores(count);
      if (!way_given || plain) {
        Report(label, "plain", set, Measure(set, rounds, false));
      }
      if (!way_given || !plain) {
        Report(label, "fast", set, Measure(set, rounds, true));
      }
    }
  }
  SetCores(0);
  std::printf("load average at end: %.1f\n", LoadAverage());
  fs::remove_all(root);
  return 0;
}
