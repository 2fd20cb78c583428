// Extraction of a 200 MB package of 2,000 members into an empty folder:
// ExtractFlat against Info-ZIP's `unzip -o -j -q`, in the same run.
//
//   extract_bench [ROUNDS]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_packages.h"
#include "formats/zip.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace mirvald::bench;

namespace {

constexpr int kMembers = 2000;
constexpr size_t kTotalBytes = 200u << 20;

// Three members in four are text, the rest incompressible data; sizes vary
// around the mean.
std::vector<Entry> MakeMembers() {
  // The fixed seed gives the same members on every run, so results can be compared.
  Rng rng(20240601);
  std::vector<Entry> entries;
  size_t mean = kTotalBytes / kMembers;
  for (int i = 0; i < kMembers; ++i) {
    // The mean is 104857 bytes, so sizes run from 20971 to 188741 and average about the mean.
    size_t size = mean / 5 + rng.Below(mean * 8 / 5);
    // Picks i = 3, 7, 11 and so on, 500 of the 2000. The number in each name keeps names distinct
    // once extraction drops the folders.
    if (i % 4 == 3) {
      entries.push_back(
          {"gamedata/textures/act/t_" + std::to_string(i) + ".dds",
           RandomBytes(rng, size)});
    } else {
      entries.push_back(
          {"gamedata/config/weapons/w_" + std::to_string(i) + ".ltx",
           LtxText(rng, size)});
    }
  }
  return entries;
}

struct Tally {
  size_t files = 0;
  uintmax_t bytes = 0;
};

// Looks at the top level only, which is where a flat extraction puts its files.
Tally Count(const fs::path& folder) {
  Tally t;
  for (const auto& e : fs::directory_iterator(folder)) {
    ++t.files;
    t.bytes += e.file_size();
  }
  return t;
}

// Runs outside the timed part, so each tool writes new files and neither pays for deleting the old
// ones.
void Fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so such an argument ends in the usage message.
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: extract_bench [ROUNDS]\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "extract-bench-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path root = pattern;
  fs::path package = root / "big.mvmd";
  fs::path ours = root / "ours";
  fs::path theirs = root / "theirs";

  uintmax_t raw = 0;
  {
    // The inner block frees some 200 MB of member data before timing starts; WritePackage needs it
    // until it returns.
    std::vector<Entry> entries = MakeMembers();
    for (const Entry& e : entries) raw += e.bytes.size();
    WritePackage(package, entries);
  }
  std::printf("package: %d members, %.1f MB of data, %.1f MB on disk\n",
              kMembers, raw / 1048576.0, fs::file_size(package) / 1048576.0);
  std::printf("cores usable: %u (ExtractFlat uses up to %u workers)\n",
              mirvald::UsableCores(), std::min(8u, mirvald::UsableCores()));

  std::vector<double> mine, unzip;
  for (int r = 0; r < rounds; ++r) {
    Fresh(ours);
    mine.push_back(Seconds(
        [&] { mirvald::ExtractFlat(package.string(), ours.string()); }));
    Fresh(theirs);
    // This time includes starting the shell and unzip, while ExtractFlat runs inside this process.
    unzip.push_back(Seconds([&] {
      Shell("unzip -o -j -q " + Quote(package.string()) + " -d " +
            Quote(theirs.string()));
    }));
  }
  Tally a = Count(ours), b = Count(theirs);
  // Compares the files left by the last round, by number and total size, not by content. A
  // difference makes the timings meaningless, so the program stops before reporting them.
  if (a.files != b.files || a.bytes != b.bytes || a.files != kMembers) {
    std::fprintf(stderr, "results differ: %zu files %ju bytes vs %zu / %ju\n",
                 a.files, a.bytes, b.files, b.bytes);
    return 1;
  }
  double m = Median(mine), u = Median(unzip);
  std::printf("ExtractFlat       median %.3f s over %d rounds\n", m, rounds);
  std::printf("unzip -o -j -q    median %.3f s\n", u);
  std::printf("ratio             %.2f (target <= 0.70)\n", m / u);
  fs::remove_all(root);
  // Exit code 3 tells a missed target from a failure (1) or wrong usage (2). Medians of 0.6 s and
  // 1.0 s give 0.60 and pass; 0.8 s and 1.0 s give 0.80 and return 3.
  return m / u <= 0.70 ? 0 : 3;
}
