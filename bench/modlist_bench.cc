// RefreshModList on a local catalogue of 5,000 mods (one parse of
// modlist.ini), target under 50 ms.
//
//   modlist_bench [ROUNDS]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_packages.h"
#include "catalogue/catalogue.h"
#include "platform/game_folder.h"

namespace fs = std::filesystem;
using namespace mirvald::bench;

// Builds a synthetic modlist.ini in a fresh temporary folder, times repeated refreshes of it,
// prints the figures and removes the folder. The exit status tells the outcomes apart: 0 when the
// median meets the target, 3 when it is too slow, 1 when the folder can't be made or the entry
// count is wrong, 2 for bad arguments.
int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so such an argument ends in the usage message
  // below.
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: modlist_bench [ROUNDS]\n");
    return 2;
  }
  constexpr int kSections = 5000;
  std::string pattern = (fs::temp_directory_path() / "modlist-bench-XXXXXX");
  // mkdtemp overwrites the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path root = pattern;

  // Sections as installations write them, a few of them without Enabled
  // or with a word in it, with escaped multi-line descriptions.
  Rng rng(5000);
  std::string text;
  for (int i = 0; i < kSections; ++i) {
    text += "[Мод номер " + std::to_string(i) + " [HD]]\r\n";
    // Leaves out Enabled for i = 7, 57, 107 and so on, 100 of the 5,000 sections.
    if (i % 50 != 7) {
      text += "Enabled=" +
              std::string(i % 97 == 3 ? "yes" : (rng.Below(2) ? "1" : "0")) +
              "\r\n";
    }
    text += "ModFName=mod_" + std::to_string(i) + "\r\n";
    text += "ModType=Оружие\r\nModAuthor=Автор " + std::to_string(i % 300) +
            "\r\nModVer=1." + std::to_string(i % 10) + "\r\nGameVer=1.0006\r\n";
    // The doubled backslashes put a literal \r\n into the value, which keeps each description on
    // one physical line.
    text += "Description=Первая строка описания\\r\\nВторая строка, " +
            std::to_string(rng.Below(1000000)) + "\\r\\n\r\n";
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first refresh.
  std::ofstream(root / "modlist.ini", std::ios::binary) << text;

  mirvald::GameFolder dir(root.string());
  std::vector<double> times;
  size_t entries = 0, marked = 0;
  for (int r = 0; r < rounds; ++r) {
    std::vector<mirvald::ModEntry> list;
    // The list is declared outside the lambda, so freeing its entries is not timed.
    times.push_back(Seconds([&] { list = mirvald::RefreshModList(dir); }));
    entries = list.size();
    marked = 0;
    for (const auto& e : list) marked += e.marked;
  }
  std::printf("catalogue: %d sections, %.1f KB\n", kSections,
              text.size() / 1024.0);
  std::printf(
      "RefreshModList   median %.2f ms, max %.2f ms over %d rounds "
      "(%zu entries, %zu marked)\n",
      Median(times) * 1e3, *std::max_element(times.begin(), times.end()) * 1e3,
      rounds, entries, marked);
  std::printf("target           < 50 ms\n");
  fs::remove_all(root);
  if (entries != kSections) return 1;
  return Median(times) < 0.050 ? 0 : 3;
}
