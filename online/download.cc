/*
 * Fetches one http or https address with libcurl into a staged file, which replaces the target
 * once the body has passed its checks. DownloadChecked sets up the curl handle and a Transfer,
 * whose static callbacks take headers, body pieces and progress while curl_easy_perform runs. A
 * callback can only tell curl to stop, so it notes the cause in the Transfer, and DownloadChecked
 * looks at those notes in a fixed order afterwards, before curl's own less exact result. File
 * errors are thrown as exceptions; network failures and failed checks come back as a
 * DownloadOutcome.
 */
#include "online/download.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/sha256.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/process.h"
#include "platform/staged_file.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// curl(1) reads 100 KB at a time; a larger buffer means fewer writes.
constexpr long kReceiveBufferSize = 512 * 1024;

void InitCurlOnce() {
  // A static local is initialised once even when several threads arrive together, so the global
  // setup is complete before any of them creates a handle.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Only absolute http and https addresses; curl would take "host/path" as
// http.
bool IsHttpUrl(std::string_view url) {
  // The address reaches curl as a C string, which would end at an embedded NUL and fetch something
  // other than what was asked.
  return url.find('\0') == std::string_view::npos &&
         (StartsWithNoCase(url, "http://") ||
          StartsWithNoCase(url, "https://"));
}

std::string_view TrimHeaderBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  // curl hands over header lines with their line ending, so CR and LF are cut here as well;
  // otherwise a plain "100" would fail the digit test.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' ||
                        s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// A header line that keeps the body's size known: a Content-Length must be
// a size (digits, at most 2^63 - 1), and the only transfer coding taken is
// chunked, so what reaches the disk is what the server declared.
bool AcceptableHeader(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;  // status or blank line
  std::string_view name = TrimHeaderBlanks(line.substr(0, colon));
  std::string_view value = TrimHeaderBlanks(line.substr(colon + 1));
  if (EqualsNoCase(name, "Content-Length")) {
    // Without this an empty value would skip the loop and pass as a size.
    if (value.empty()) return false;
    int64_t size = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return false;
      const int digit = c - '0';
      // Tests for overflow before multiplying. For 9223372036854775808 the last step has size
      // 922337203685477580 and digit 8; the bound is 922337203685477579, so it is refused. A last
      // digit of 7 gives the bound 922337203685477580 and passes.
      if (size > (INT64_MAX - digit) / 10) return false;
      size = size * 10 + digit;
    }
    return true;
  }
  if (EqualsNoCase(name, "Transfer-Encoding")) {
    // The whole value is compared, so a list such as "gzip, chunked" is refused too.
    return EqualsNoCase(value, "chunked");
  }
  return true;
}

// One call of DownloadFile: the target, the file being written, and the
// clock of the stall limit.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps references and a view to the caller's arguments, and curl keeps this object's address,
  // so the arguments and the object must stay in place until the transfer is over.
  Transfer(const GameFolder& dir, std::string_view target, CURL* curl,
           std::chrono::milliseconds stall_timeout,
           const DownloadProgress& progress, const DownloadCheck& check)
      : dir_(dir),
        target_(target),
        curl_(curl),
        stall_timeout_(stall_timeout),
        progress_(progress),
        check_(check),
        last_activity_(Clock::now()) {}

  // The checks of the whole body; made before Finish() puts it in place.
  DownloadOutcome Verdict() {
    // A body that ran over was stopped in Body; this comparison also catches one that ended short.
    // A check that is not set passes.
    if (too_long_ || (check_.size && received_ != *check_.size)) {
      return DownloadOutcome::kWrongSize;
    }
    if (!check_.sha256.empty() &&
        !EqualsNoCase(sha256_.HexDigest(), check_.sha256)) {
      return DownloadOutcome::kWrongHash;
    }
    return DownloadOutcome::kDone;
  }
  bool too_long() const { return too_long_; }

  // The target file's error, raised once curl has let go of the transfer.
  void RaiseFileError() const {
    // The callbacks store the error number rather than throw, because an exception must not pass
    // through curl's C code. Zero means no error.
    if (file_error_ != 0) {
      throw CannotCreateFile(dir_.DisplayPath(target_), file_error_);
    }
  }

  // Creates the new file (for an empty body, after the transfer) and puts
  // it in place of the target. Raises the file error.
  void Finish() {
    // No file is open when no body piece arrived, so an empty answer still creates an empty
    // target.
    if (file_ == nullptr && !OpenFile()) RaiseFileError();
    int error_number = 0;
    if (!file_->Commit(/*sync=*/false, &error_number)) {
      file_error_ = error_number;
      // Lets go of the staged file before the exception leaves.
      file_.reset();
      RaiseFileError();
    }
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    // curl compares the returned count with size * count; any other value ends the transfer with a
    // write error.
    return static_cast<Transfer*>(self)->Body(data, size * count);
  }
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // Headers count as activity, so a server that is slow to start its body is not stalled while
    // header lines keep coming.
    transfer->last_activity_ = Clock::now();
    // Returning less than given ends the transfer as failed.
    if (!AcceptableHeader(std::string_view(data, size * count))) {
      transfer->bad_header_ = true;
      return 0;
    }
    return size * count;
  }
  // Each new connection (the first and after a redirect) restarts the clock.
  static int OnConnected(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->last_activity_ = Clock::now();
    return CURL_PREREQFUNC_OK;
  }
  static int OnProgress(void* self, curl_off_t total, curl_off_t, curl_off_t,
                        curl_off_t) {
    auto* transfer = static_cast<Transfer*>(self);
    // The limit is tested only when curl calls for progress, so a stalled transfer ends at the
    // first such call past it. A non-zero return makes curl abort.
    if (Clock::now() - transfer->last_activity_ > transfer->stall_timeout_) {
      transfer->stalled_ = true;
      return 1;
    }
    if (transfer->Report(total)) return 0;
    transfer->cancelled_ = true;
    return 1;
  }

  bool bad_header() const { return bad_header_; }
  bool stalled() const { return stalled_; }
  bool cancelled() const { return cancelled_; }

 private:
  size_t Body(const char* data, size_t size) {
    last_activity_ = Clock::now();
    // The file is opened at the first body piece, when the status is known. Later pieces find it
    // open and skip the status test.
    if (file_ == nullptr) {
      // Bodies of error answers never touch the disk.
      long status = 0;
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
      // curl reports this as a write error; DownloadChecked sees the status that is no success and
      // gives the HTTP code as the reason.
      if (!IsSuccessStatus(status)) return CURL_WRITEFUNC_ERROR;
      if (!OpenFile()) return CURL_WRITEFUNC_ERROR;
    }
    // Tested before writing: with a size of 100, 90 bytes received and a piece of 20, 110 is over
    // the limit and none of the piece is stored.
    if (check_.size && received_ + size > *check_.size) {
      too_long_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    int error_number = 0;
    if (!file_->Append(data, size, &error_number)) {
      file_error_ = error_number;
      file_.reset();
      return CURL_WRITEFUNC_ERROR;
    }
    // Hashed piece by piece as stored, so the file need not be read back; skipped when no hash is
    // asked for.
    if (!check_.sha256.empty()) sha256_.Update(data, size);
    received_ += size;
    return size;
  }

  // The caller's progress; the announced size counts only for the answer
  // whose body is stored.
  bool Report(curl_off_t total) {
    if (!progress_) return true;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // A redirect or error page may announce a size of its own, which would mislead a progress bar;
    // it is reported as 0, like an unknown size.
    const uint64_t whole =
        IsSuccessStatus(status) && total > 0 ? static_cast<uint64_t>(total) : 0;
    return progress_(received_, whole);
  }

  bool OpenFile() {
    std::optional<std::string> native = dir_.Resolve(target_);
    if (!native) {
      // A name that does not resolve has no system error of its own, so it is raised as "no such
      // file".
      file_error_ = ENOENT;
      return false;
    }
    int error_number = 0;
    file_ = StagedFile::Beside(*native, &error_number);
    if (file_ == nullptr) {
      file_error_ = error_number;
      return false;
    }
    return true;
  }

  // Borrowed from the arguments of DownloadChecked, as are the view and the other references
  // below.
  const GameFolder& dir_;
  std::string_view target_;
  CURL* curl_;
  std::chrono::milliseconds stall_timeout_;
  const DownloadProgress& progress_;
  const DownloadCheck& check_;
  Clock::time_point last_activity_;
  // Counts bytes actually appended to the file, not what the server announced.
  uint64_t received_ = 0;
  bool too_long_ = false;
  bool bad_header_ = false;
  bool stalled_ = false;
  bool cancelled_ = false;
  Sha256 sha256_;
  // Null until the first body piece of a 2xx answer, and again after a failed write or commit.
  std::unique_ptr<StagedFile> file_;
  int file_error_ = 0;
};

// curl refuses a space in a URL; a hand-written catalogue may well hold one
// ("http://host/my mod.mvmd"), so it travels encoded.
std::string EncodeSpaces(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    // Only spaces change: "my mod" becomes "my%20mod", while a "%20" already there is left alone
    // and not encoded twice.
    if (c == ' ') {
      out += "%20";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Why curl gave up, in the user's words, with curl's own detail.
std::string FailureReason(CURLcode result, const char* detail) {
  std::string what;
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      what = "имя сервера не найдено";
      break;
    case CURLE_COULDNT_CONNECT:
      what = "не удалось соединиться с сервером";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      what = "сервер не ответил вовремя";
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      what = "ошибка TLS";
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      what = "адрес не http:// и не https://";
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      what = "слишком много перенаправлений";
      break;
    case CURLE_URL_MALFORMAT:
      what = "неправильный адрес";
      break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      what = "передача оборвалась";
      break;
    default:
      what = "ошибка загрузки";
      break;
  }
  // curl leaves the buffer empty when it has no detail; its general text for the code then fills
  // the brackets.
  std::string shown = detail != nullptr && detail[0] != '\0'
                          ? std::string(detail)
                          : std::string(curl_easy_strerror(result));
  return what + " (" + shown + ")";
}

}  // namespace

DownloadOutcome DownloadFile(const GameFolder& dir, std::string_view url,
                             std::string_view target,
                             const DownloadLimits& limits,
                             const DownloadProgress& progress) {
  // The empty check sets neither size nor hash, so any complete body with a 2xx status is
  // accepted.
  return DownloadChecked(dir, url, target, {}, limits, progress);
}

DownloadOutcome DownloadChecked(const GameFolder& dir, std::string_view url,
                                std::string_view target,
                                const DownloadCheck& check,
                                const DownloadLimits& limits,
                                const DownloadProgress& progress) {
  constexpr DownloadOutcome::Kind kFailed = DownloadOutcome::kFailed;
  if (url.empty()) return {kFailed, "адрес пуст"};
  if (!IsHttpUrl(url)) {
    return {kFailed, "адрес не http:// и не https://: " + std::string(url)};
  }
  InitCurlOnce();
  CurlHandle curl(curl_easy_init());
  if (curl == nullptr) return {kFailed, "curl не запустился"};
  CURL* c = curl.get();

  const std::string url_text = EncodeSpaces(url);
  static const std::string agent = ProgramFileName();
  Transfer transfer(dir, target, c, limits.stall_timeout, progress, check);

  if (curl_easy_setopt(c, CURLOPT_URL, url_text.c_str()) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") !=
          CURLE_OK) {
    return {kFailed, "неправильный адрес"};
  }
  char detail[CURL_ERROR_SIZE] = {};
  // curl writes into this buffer during the transfer, so it must live at least until FailureReason
  // has read it.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS,
                   static_cast<long>(limits.max_redirects));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits.connect_timeout.count()));
  // Keeps curl from using signals for its timeouts, which would be a hazard in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  if (!agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());

  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // curl has progress calls off by default; without this neither the stall limit nor cancelling
  // would work.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode result = curl_easy_perform(c);
  // Comes first: a failed write also shows up as curl's write error and would otherwise be
  // reported as some other failure.
  transfer.RaiseFileError();
  if (transfer.too_long()) return DownloadOutcome::kWrongSize;
  if (transfer.cancelled()) return DownloadOutcome::kCancelled;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An error answer ends the transfer at its first byte of body.
  if ((result == CURLE_OK || result == CURLE_WRITE_ERROR) &&
      !IsSuccessStatus(status) && !transfer.bad_header()) {
    return {kFailed, "сервер ответил кодом HTTP " + std::to_string(status)};
  }
  if (transfer.bad_header()) {
    return {kFailed,
            "ответ сервера с размером, которому нельзя следовать "
            "(Content-Length или Transfer-Encoding)"};
  }
  // A stall ends as a plain abort in curl's eyes, so the flag supplies the real reason. The
  // default limit of 60000 ms is shown as 60.
  if (transfer.stalled()) {
    return {kFailed, "сервер ничего не присылает " +
                         std::to_string(limits.stall_timeout.count() / 1000) +
                         " с"};
  }
  if (result != CURLE_OK) return {kFailed, FailureReason(result, detail)};
  // The checks must precede Finish, which replaces the target and cannot be undone here.
  const DownloadOutcome verdict = transfer.Verdict();
  if (verdict != DownloadOutcome::kDone) return verdict;
  transfer.Finish();
  return DownloadOutcome::kDone;
}

}  // namespace mirvald
