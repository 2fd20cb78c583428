// DownloadFile against curl(1): a 1 GB body over loopback from a private
// nginx (serving a sparse file), stored into a file by each in turn, in the
// same run. Reports the throughput of both, their ratio, and how much the
// resident memory of this process grows while DownloadFile runs.
//
//   download_bench [--size-mb N] [--rounds N]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "online/download.h"
#include "platform/game_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/nginx_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A private folder below the system's temporary folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirvald-bench-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A field of /proc/self/status, in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line[n] == ':') {
      return std::stol(line.substr(n + 1));
    }
  }
  return -1;
}

// Restarts the high-water mark of the resident set at the current size.
bool ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool RunCurl(const std::string& url, const std::string& target) {
  mirvald::testing::ChildProcess curl(
      {"/usr/bin/curl", "-s", "-f", "-o", target, url}, {});
  std::optional<int> status = curl.Wait();
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long size_mb = 1024;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0)
      size_mb = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  const uintmax_t size = static_cast<uintmax_t>(size_mb) << 20;

  Scratch site, state, game;
  if (site.path().empty() || state.path().empty() || game.path().empty()) {
    std::fprintf(stderr, "cannot make temporary folders\n");
    return 1;
  }
  { std::ofstream body(site.path() + "/body.bin", std::ios::binary); }
  std::filesystem::resize_file(site.path() + "/body.bin", size);

  mirvald::testing::NginxServer nginx(site.path(), state.path());
  if (!nginx.running()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  const std::string url = nginx.Url("/body.bin");
  mirvald::GameFolder dir(game.path());
  const std::string ours = game.path() + "/ours.bin";
  const std::string theirs = game.path() + "/curl.bin";

  // The first transfer of each warms the page cache of the source file.
  // DownloadFile's first call also initialises libcurl and its TLS library.
  const long first_before = StatusKb("VmRSS");
  const bool first_reset = ResetPeakResident();
  if (!mirvald::DownloadFile(dir, url, "ours.bin")) {
    std::fprintf(stderr, "warm-up download failed\n");
    return 1;
  }
  const long first_growth = StatusKb("VmHWM") - first_before;
  if (!RunCurl(url, theirs)) {
    std::fprintf(stderr, "warm-up curl failed\n");
    return 1;
  }

  std::vector<double> our_times, curl_times;
  long rss_before = 0, peak_growth = 0, rss_growth = 0;
  for (int round = 0; round < rounds; ++round) {
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);

    // Each goes first in every other round, so neither always meets the
    // other's dirty pages.
    auto ours_round = [&]() -> bool {
      rss_before = StatusKb("VmRSS");
      bool reset = ResetPeakResident();
      Clock::time_point start = Clock::now();
      const bool ok =
          static_cast<bool>(mirvald::DownloadFile(dir, url, "ours.bin"));
      our_times.push_back(Seconds(Clock::now() - start));
      long rss_after = StatusKb("VmRSS");
      long peak = StatusKb("VmHWM");
      if (reset) peak_growth = std::max(peak_growth, peak - rss_before);
      rss_growth = std::max(rss_growth, rss_after - rss_before);
      return ok && std::filesystem::file_size(ours) == size;
    };
    auto curl_round = [&]() -> bool {
      Clock::time_point start = Clock::now();
      bool ok = RunCurl(url, theirs);
      curl_times.push_back(Seconds(Clock::now() - start));
      return ok && std::filesystem::file_size(theirs) == size;
    };
    bool ok = round % 2 == 0 ? ours_round() && curl_round()
                             : curl_round() && ours_round();
    if (!ok) {
      std::fprintf(stderr, "a download failed\n");
      return 1;
    }
  }

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double mb = static_cast<double>(size) / (1 << 20);
  const double our_rate = mb / median(our_times);
  const double curl_rate = mb / median(curl_times);
  std::printf("body: %.0f MB from nginx on 127.0.0.1, %d rounds (median)\n", mb,
              rounds);
  for (int i = 0; i < rounds; ++i) {
    std::printf("  round %d: DownloadFile %.3f s, curl %.3f s\n", i + 1,
                our_times[i], curl_times[i]);
  }
  std::printf("DownloadFile: %.0f MB/s\n", our_rate);
  std::printf("curl(1):      %.0f MB/s\n", curl_rate);
  std::printf("ratio:        %.2f (target >= 0.90)\n", our_rate / curl_rate);
  std::printf(
      "resident memory: %ld kB before, peak growth %ld kB, "
      "growth at the end %ld kB (limit 20480 kB)\n",
      rss_before, peak_growth, rss_growth);
  if (first_reset) {
    std::printf("first call (libcurl set-up included): peak growth %ld kB\n",
                first_growth);
  }
  bool met = our_rate >= 0.9 * curl_rate && peak_growth <= 20 * 1024 &&
             (!first_reset || first_growth <= 20 * 1024);
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 3;
}
