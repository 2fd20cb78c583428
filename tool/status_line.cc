/*
 * Lets progress and messages share one terminal line. Show() draws the status, and text written to
 * stream() goes through Buffer, which clears the status before passing the text to err_. shown_
 * records whether a status is standing, so Clear() erases it only once.
 */
#include "tool/status_line.h"

#include "platform/text.h"

namespace mirvald {
namespace {

// Erases the terminal's current line and puts the cursor at its start.
constexpr std::string_view kEraseLine = "\r\033[K";
constexpr size_t kColumns = 79;

// text cut after `columns` characters of UTF-8.
std::string_view CutToColumns(std::string_view text, size_t columns) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut never splits
    // one: "Мод" cut to 2 columns keeps 4 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

StatusLine::StatusLine(std::ostream& err, bool enabled)
    : err_(err), enabled_(enabled) {}

StatusLine::~StatusLine() {
  stream_.flush();
  Clear();
}

void StatusLine::Show(std::string_view text, bool always) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // After Clear() the next report is drawn at once, however recent the last one was.
  if (!always && shown_ && now - last_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_ = now;
  stream_.flush();
  err_ << kEraseLine << CutToColumns(text, kColumns);
  err_.flush();
  shown_ = true;
}

void StatusLine::Clear() {
  if (!shown_) return;
  err_ << kEraseLine;
  err_.flush();
  shown_ = false;
}

StatusLine::Buffer::int_type StatusLine::Buffer::overflow(int_type c) {
  // There is no character to write; 0 differs from eof and so means success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  owner_.Clear();
  owner_.err_.put(traits_type::to_char_type(c));
  return c;
}

std::streamsize StatusLine::Buffer::xsputn(const char* s, std::streamsize n) {
  // An empty write leaves the status standing.
  if (n > 0) owner_.Clear();
  owner_.err_.write(s, n);
  return n;
}

int StatusLine::Buffer::sync() {
  owner_.err_.flush();
  return 0;
}

std::string ByteSize(uint64_t bytes) { return SizeText(bytes, "B"); }

std::string DownloadStatus(std::string_view name, uint64_t received,
                           uint64_t total,
                           std::chrono::duration<double> spent) {
  std::string text = std::string(name) + ": " + ByteSize(received);
  // Also keeps the division below from dividing by zero.
  if (total > 0) {
    text += " of " + ByteSize(total) + " (" +
            std::to_string(received * 100 / total) + "%)";
  }
  if (spent.count() >= 0.5) {
    text += ", " +
            ByteSize(static_cast<uint64_t>(static_cast<double>(received) /
                                           spent.count())) +
            "/s";
  }
  return text;
}

}  // namespace mirvald
