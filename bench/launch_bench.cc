// The launch (without starting the game): 50 packages holding 20,000 files,
// each script creating its folders and copying its files into gamedata,
// against a shell script doing the same with Info-ZIP `unzip -o -j -q`,
// `mkdir -p` and `cp`, in the same run. Then the launch alone at a quarter
// and a half of the files, to show the cost per file staying flat.
//
//   launch_bench [ROUNDS] [--ours-only]   (the latter for profiling)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_packages.h"
#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "patch/patch_engine.h"
#include "platform/game_folder.h"
#include "platform/process.h"
#include "platform/shell_ops.h"

namespace fs = std::filesystem;
using namespace mirvald::bench;

namespace {

constexpr int kPackages = 50;
constexpr int kFoldersPerPackage = 8;

const char* const kFolders[kFoldersPerPackage] = {
    "config\\weapons", "config\\misc", "config\\gameplay", "scripts",
    "textures\\wpn",   "textures\\ui", "sounds\\weapons",  "meshes\\dynamics"};

struct GameSet {
  fs::path root;
  int files = 0;
  uintmax_t bytes = 0;
};

std::string Slashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// A game folder with kPackages installed packages of files_per_package
// files each, and the reference script beside it.
GameSet MakeGame(const fs::path& root, int files_per_package) {
  GameSet set{root, 0, 0};
  fs::create_directories(root / "mods");
  Rng rng(static_cast<uint64_t>(files_per_package) * 7919);
  std::string modlist;
  std::string shell =
      "set -e\ncd " + Quote(root.string()) + "\nrm -rf gamedata\n";
  for (int p = 0; p < kPackages; ++p) {
    std::string id = "p" + std::to_string(p);
    std::vector<Entry> entries;
    std::string script;
    // The reference extracts, then creates the folders and copies.
    shell += "unzip -o -j -q " + Quote("mods/" + id + ".mvmd") + " -d temp\n";
    for (int f = 0; f < kFoldersPerPackage; ++f) {
      std::string folder = "gamedata\\" + std::string(kFolders[f]) + "\\" + id;
      script += "CreateDir@.\\" + folder + "@\r\n";
      shell += "mkdir -p " + Quote(Slashes(folder)) + "\n";
    }
    for (int i = 0; i < files_per_package; ++i) {
      int f = i % kFoldersPerPackage;
      bool binary = f >= 4;  // textures, sounds, meshes
      std::string name =
          id + "_" + std::to_string(i) + (binary ? ".dds" : ".ltx");
      size_t size = binary ? 2000 + rng.Below(20000) : 1000 + rng.Below(14000);
      std::string bytes = binary ? RandomBytes(rng, size) : LtxText(rng, size);
      set.bytes += bytes.size();
      std::string target =
          "gamedata\\" + std::string(kFolders[f]) + "\\" + id + "\\" + name;
      entries.push_back(
          {"gamedata/" + Slashes(kFolders[f]) + "/" + name, std::move(bytes)});
      script += "CopyFile@.\\temp\\" + name + "@.\\" + target + "@0@\r\n";
      shell +=
          "cp " + Quote("temp/" + name) + " " + Quote(Slashes(target)) + "\n";
      ++set.files;
    }
    entries.push_back({"main.patch", script});
    entries.push_back(
        {"info.txt", id + "\r\nMod " + id + "\r\nt\r\na\r\n1\r\n1\r\n"});
    WritePackage(root / "mods" / (id + ".mvmd"), entries);
    modlist += "[Mod " + id + "]\r\nEnabled=1\r\nModFName=" + id + "\r\n";
  }
  std::ofstream(root / "modlist.ini", std::ios::binary) << modlist;
  std::ofstream(root / "reference.sh") << shell;
  return set;
}

void CleanUp(const fs::path& root) {
  fs::remove_all(root / "gamedata");
  fs::remove_all(root / "temp");
  fs::create_directories(root / "temp");
}

double OurLaunch(const GameSet& set) {
  CleanUp(set.root);
  mirvald::GameFolder dir(set.root.string());
  return Seconds([&] {
    mirvald::SilentShellPrompt prompt;
    mirvald::PatchEngine engine(dir, prompt);
    std::vector<std::string> names;
    for (const mirvald::ModEntry& e : mirvald::RefreshModList(dir)) {
      names.push_back(e.name);
    }
    mirvald::ApplyMods(dir, names, engine);
  });
}

double ReferenceLaunch(const GameSet& set) {
  CleanUp(set.root);
  return Seconds(
      [&] { Shell("sh " + Quote((set.root / "reference.sh").string())); });
}

size_t CountFiles(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    n += e.is_regular_file();
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: launch_bench [ROUNDS]\n");
    return 2;
  }
  bool ours_only = argc > 2 && std::string(argv[2]) == "--ours-only";
  std::string pattern = (fs::temp_directory_path() / "launch-bench-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path root = pattern;
  std::printf("cores usable: %u\n", mirvald::UsableCores());

  GameSet full = MakeGame(root / "full", 400);
  std::printf("packages: %d, files: %d, %.1f MB of data\n", kPackages,
              full.files, full.bytes / 1048576.0);
  std::vector<double> ours, reference;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(OurLaunch(full));
    size_t ours_files = CountFiles(full.root / "gamedata");
    if (ours_only) return 0;
    reference.push_back(ReferenceLaunch(full));
    size_t reference_files = CountFiles(full.root / "gamedata");
    if (ours_files != static_cast<size_t>(full.files) ||
        reference_files != ours_files) {
      std::fprintf(stderr, "gamedata differs: %zu vs %zu files\n", ours_files,
                   reference_files);
      return 1;
    }
  }
  double o = Median(ours), ref = Median(reference);
  std::printf("launch            median %.3f s over %d rounds\n", o, rounds);
  std::printf("reference script  median %.3f s\n", ref);
  std::printf("ratio             %.2f (target <= 0.80)\n", o / ref);

  std::printf("\ncost per file:\n");
  double per_file_full = o / full.files;
  for (int per_package : {100, 200}) {
    GameSet part =
        MakeGame(root / ("part" + std::to_string(per_package)), per_package);
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) t.push_back(OurLaunch(part));
    std::printf("  %5d files  %.3f s  %.1f us per file\n", part.files,
                Median(t), Median(t) / part.files * 1e6);
  }
  std::printf("  %5d files  %.3f s  %.1f us per file\n", full.files, o,
              per_file_full * 1e6);
  fs::remove_all(root);
  return o / ref <= 0.80 ? 0 : 3;
}
