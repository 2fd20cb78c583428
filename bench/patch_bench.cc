// The patch engine against plain file rewrites, and the cost of a script by
// its length.
//
// LtxSetValue: 1,000 LTXSetValue lines (every other one arithmetic) on a copy
// of a 178 KB game file, each one on disk before the next runs.
// TextEdits: 1,000 mixed SetStr / InsertStrNum / DelStr lines on a 1 MB text
// file. Each is measured against 1,000 plain rewrites of the same file (its
// bytes written beside it and renamed over it) in the same run; the ratios
// are printed at the end (medians with --benchmark_repetitions=N, which
// steadies them on a busy machine).
// Script/N: a script of N lines whose lines each cost the same; the time per
// line must stay flat as N grows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "patch/patch_engine.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;

using bench::GameDir;

constexpr int kEdits = 1000;

// The baseline: the file's bytes written to a new file beside it and renamed
// over it.
void PlainRewrite(const std::string& target, const std::string& bytes) {
  const std::string temp = target + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("open failed");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    throw std::runtime_error("rename failed");
  }
}

void RunLines(PatchEngine& engine, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) engine.CMD(line);
}

// --- LTX ------------------------------------------------------------------

fs::path LtxSource() {
  return fs::path(MIRVALD_SOURCE_DIR) / ".." / "shared" / "corpus" / "ltx" /
         "oxr-cop" / "stalkers_upgrade_info.ltx";
}

// kEdits LTXSetValue lines on keys spread over the whole file, every other
// one arithmetic, with a LTXSelectSection wherever the section changes. The
// plain values are text that the file does not hold, so that every line
// rewrites the file (a value written again leaves the file untouched).
std::vector<std::string> LtxScript(const std::string& ltx,
                                   const std::string& plain) {
  std::vector<std::pair<std::string, std::string>> keys;  // section, key
  std::string section;
  for (const std::string& line : SplitLines(ltx)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == ';') continue;
    if (line[b] == '[') {
      size_t e = line.rfind(']');
      if (e != std::string::npos) section = line.substr(b + 1, e - b - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) continue;
    size_t ke = line.find_last_not_of(" \t", eq - 1);
    if (ke == std::string::npos || ke < b) continue;
    keys.emplace_back(section, line.substr(b, ke - b + 1));
  }
  std::vector<std::string> script = {
      "LTXLoad@.\\gamedata\\config\\misc\\stalkers_upgrade_info.ltx@"};
  std::string selected;
  for (int i = 0; i < kEdits; ++i) {
    const auto& [sec, key] =
        keys[static_cast<size_t>(i) * keys.size() / kEdits];
    if (sec != selected) {
      script.push_back("LTXSelectSection@" + sec + "@");
      selected = sec;
    }
    script.push_back("LTXSetValue@" + key + "@" +
                     (i % 2 == 0 ? plain : "+" + std::to_string(i)) + "@");
  }
  return script;
}

struct LtxFixture {
  GameDir game;
  fs::path file = game.path() / "gamedata" / "config" / "misc" /
                  "stalkers_upgrade_info.ltx";
  std::string bytes = bench::ReadFile(LtxSource());
  LtxFixture() { bench::WriteFile(file, bytes); }
};

void BM_LtxSetValue(benchmark::State& state) {
  LtxFixture f;
  // Two scripts in turn, so that no plain value is ever written twice running.
  const std::vector<std::string> scripts[] = {LtxScript(f.bytes, "mirvald_a"),
                                              LtxScript(f.bytes, "mirvald_b")};
  SilentShellPrompt prompt;
  PatchEngine engine(f.game.dir(), prompt);
  size_t round = 0;
  for (auto _ : state) {
    RunLines(engine, scripts[round++ % 2]);
  }
  state.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}

void BM_LtxPlainRewrite(benchmark::State& state) {
  LtxFixture f;
  const std::string target = f.file.string();
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) PlainRewrite(target, f.bytes);
  }
}

// --- Text -----------------------------------------------------------------

constexpr int kTextLines = 16384;

std::string TextFile() {
  std::string text;
  char row[128];
  for (int i = 0; i < kTextLines; ++i) {
    std::snprintf(
        row, sizeof row,
        "row %05d: the quick brown fox jumps over the lazy dog %05d\r\n", i, i);
    text += row;
  }
  return text;
}

// Mixed edits spread over the file: a SetStr, an InsertStrNum and a DelStr in
// turn, each search text found once.
std::vector<std::string> TextScript() {
  std::vector<std::string> script;
  char line[160];
  for (int i = 0; i < kEdits; ++i) {
    const int at = (i * 7919) % kTextLines;
    switch (i % 3) {
      case 0:
        std::snprintf(line, sizeof line, "SetStr@row %05d:@ROW %05d:@", at, at);
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      "InsertStrNum@%d@inserted line %d of the benchmark@",
                      at + 1, i);
        break;
      default:
        std::snprintf(line, sizeof line, "DelStr@lazy dog %05d@", at);
        break;
    }
    script.push_back(line);
  }
  return script;
}

struct TextFixture {
  GameDir game;
  fs::path file = game.path() / "gamedata" / "text.txt";
  std::string bytes = TextFile();
  TextFixture() { bench::WriteFile(file, bytes); }
};

void BM_TextEdits(benchmark::State& state) {
  TextFixture f;
  const std::vector<std::string> script = TextScript();
  SilentShellPrompt prompt;
  PatchEngine engine(f.game.dir(), prompt);
  for (auto _ : state) {
    state.PauseTiming();
    bench::WriteFile(f.file, f.bytes);
    engine.CMD("Load@.\\gamedata\\text.txt@");
    state.ResumeTiming();
    RunLines(engine, script);
  }
  state.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}

void BM_TextPlainRewrite(benchmark::State& state) {
  TextFixture f;
  const std::string target = f.file.string();
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) PlainRewrite(target, f.bytes);
  }
}

// --- Script length --------------------------------------------------------

// A script of n lines that all cost the same however many came before: LTX
// and text edits on small files that do not grow, comments, a copy.
std::string LinearScript(int n) {
  const char* kCycle[] = {
      "LTXSetValue@k@+1@",
      "SetStr@alpha@ALPHA@",
      "; a comment line",
      "LTXSetValue@name@value@",
      "SetStr@ALPHA@alpha@",
      "CopyFile@.\\temp\\a.txt@.\\gamedata\\a.txt@0@",
      "SetStrNum@3@third line@",
      "LTXSetValue@k@-1@",
  };
  std::string script =
      "LTXLoad@.\\gamedata\\config\\a.ltx@\r\nLTXSelectSection@s@\r\n"
      "Load@.\\gamedata\\t.txt@\r\n";
  for (int i = 3; i < n; ++i) {
    script += kCycle[i % std::size(kCycle)];
    script += "\r\n";
  }
  return script;
}

void BM_Script(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GameDir game;
  std::string ltx = "[s]\r\nk = 0\r\nname = value\r\n";
  for (int i = 0; i < 40; ++i) ltx += "key" + std::to_string(i) + " = 1\r\n";
  bench::WriteFile(game.path() / "gamedata" / "config" / "a.ltx", ltx);
  bench::WriteFile(game.path() / "gamedata" / "t.txt",
                   "alpha\r\nbeta\r\ngamma\r\n");
  bench::WriteFile(game.path() / "temp" / "a.txt", std::string(4096, 'a'));
  const std::string script = LinearScript(n);
  SilentShellPrompt prompt;
  PatchEngine engine(game.dir(), prompt);
  for (auto _ : state) {
    // As the tool does: split the script's text, then every line in turn.
    RunLines(engine, SplitLines(script));
  }
  state.SetComplexityN(n);
  state.counters["per_line"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                benchmark::Counter::kInvert);
}

BENCHMARK(BM_LtxSetValue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LtxPlainRewrite)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TextEdits)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TextPlainRewrite)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Script)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Keeps each benchmark's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median is used; it comes after the
    // single runs.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration ||
          (run.run_type == Run::RT_Aggregate &&
           run.aggregate_name == "median")) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(const char* what, const std::string& measured,
                  const std::string& baseline) const {
    auto m = times_.find(measured);
    auto b = times_.find(baseline);
    if (m == times_.end() || b == times_.end() || b->second <= 0) return;
    std::printf("%-28s %9.1f ms vs %9.1f ms plain rewrites: ratio %.2f\n", what,
                m->second, b->second, m->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace mirvald

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mirvald::RatioReporter reporter(isatty(STDOUT_FILENO)
                                      ? benchmark::ConsoleReporter::OO_Defaults
                                      : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("1,000 LTXSetValue lines", "BM_LtxSetValue",
                      "BM_LtxPlainRewrite");
  reporter.PrintRatio("1,000 text edits", "BM_TextEdits",
                      "BM_TextPlainRewrite");
  benchmark::Shutdown();
  return 0;
}
