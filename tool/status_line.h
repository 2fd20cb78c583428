// A status line on a terminal's standard error: progress that the next
// report overwrites, cleared before any other text is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace mirvald {

class StatusLine {
 public:
  // enabled: err is a terminal and progress was not turned off; otherwise
  // Show() does nothing and stream() passes everything to err unchanged.
  StatusLine(std::ostream& err, bool enabled);
  ~StatusLine();  // clears the line
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Where messages go: err, the status line cleared before each of them.
  std::ostream& stream() { return stream_; }

  // Replaces the line by text (cut to fit 79 columns). Reports that come
  // sooner than a tenth of a second after the last are dropped, unless
  // always is set.
  void Show(std::string_view text, bool always = false);
  void Clear();

  bool enabled() const { return enabled_; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(StatusLine& owner) : owner_(owner) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    StatusLine& owner_;
  };

  std::ostream& err_;
  const bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
};

// "512 B", "1.5 KiB", "3.2 MiB", "1.1 GiB".
std::string ByteSize(uint64_t bytes);

// A download's progress as the status line shows it: "NAME: 1.5 MiB of
// 3.0 MiB (50%), 1.2 MiB/s"; the whole size and the share only where the
// answer announced it (total > 0), the rate once half a second has passed.
std::string DownloadStatus(std::string_view name, uint64_t received,
                           uint64_t total, std::chrono::duration<double> spent);

}  // namespace mirvald
