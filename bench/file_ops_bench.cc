// Copying many small files into new folders, as a launch does: the cost per
// file must stay flat as the folder fills up. Also the CRC-32 that extraction
// computes over every byte it writes: zlib's against Crc32.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "formats/file_ops.h"
#include "formats/shell_ops.h"
#include "platform/game_folder.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "mirvald-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~Scratch() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const fs::path& p, size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

// N CopyFile calls, each into the same new folder under a new name.
void BM_CopyFileIntoOneFolder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Scratch scratch;
    WriteFile(fs::path(scratch.path()) / "temp" / "src.dds", 2048);
    mirvald::GameFolder dir(scratch.path());
    mirvald::ForceDirectories(dir, ".\\gamedata\\textures\\new");
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      mirvald::CopyFile(
          dir, ".\\temp\\src.dds",
          ".\\gamedata\\textures\\new\\t" + std::to_string(i) + ".dds", false);
    }
    state.PauseTiming();
    if (!fs::exists(fs::path(scratch.path()) / "gamedata/textures/new/t0.dds"))
      state.SkipWithError("copy failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyFileIntoOneFolder)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A tree of N files copied with the shell copy into the game's folder.
void BM_ShellCopyTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scratch scratch;
  for (int i = 0; i < n; ++i) {
    WriteFile(fs::path(scratch.path()) / "temp/gamedata" /
                  ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i)),
              2048);
  }
  mirvald::GameFolder dir(scratch.path());
  mirvald::SilentShellPrompt prompt;
  for (auto _ : state) {
    mirvald::ShellCopyFolder(dir, ".\\temp\\gamedata", ".\\gamedata", prompt);
    state.PauseTiming();
    mirvald::ShellDeleteFolder(dir, ".\\gamedata");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ShellCopyTree)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Deleting a tree of N files.
void BM_ShellDeleteTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scratch scratch;
  mirvald::GameFolder dir(scratch.path());
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) {
      WriteFile(fs::path(scratch.path()) / "gamedata" /
                    ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i)),
                16);
    }
    state.ResumeTiming();
    mirvald::ShellDeleteFolder(dir, ".\\gamedata");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ShellDeleteTree)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<unsigned char> CrcInput(size_t size) {
  std::mt19937 random(3);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// The CRC of N bytes, by zlib's crc32_z and by Crc32.
void BM_Crc32Zlib(benchmark::State& state) {
  const std::vector<unsigned char> bytes = CrcInput(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Crc32Zlib)->Arg(4096)->Arg(16 << 20);

void BM_Crc32(benchmark::State& state) {
  const std::vector<unsigned char> bytes = CrcInput(state.range(0));
  if (!mirvald::Crc32IsAccelerated()) {
    state.SetLabel("no PCLMULQDQ: zlib's path");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(mirvald::Crc32(0, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Crc32)->Arg(4096)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
