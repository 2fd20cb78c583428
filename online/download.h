// HTTP download into a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mirvald {

class GameFolder;

struct DownloadLimits {
  // Time allowed to make each connection (0: curl's own default).
  std::chrono::milliseconds connect_timeout{30000};
  // A transfer that receives no byte (header or body) for this long fails.
  std::chrono::milliseconds stall_timeout{60000};
  int max_redirects = 10;
};

// Called while a download runs, at least about once a second and after each
// piece of the body: the bytes of the body received so far, and the body's
// whole size when the answer announced it (else 0). Returning false cancels
// the download (kCancelled): nothing is kept, as of a broken transfer.
using DownloadProgress = std::function<bool(uint64_t received, uint64_t total)>;

// How a download ended.
struct DownloadOutcome {
  enum Kind {
    kDone,
    kFailed,     // the address cannot be fetched: reason says why
    kWrongSize,  // the body is not check.size bytes long
    kWrongHash,  // the body's SHA-256 is not check.sha256
    kCancelled,  // progress asked to stop
  };
  Kind kind = kDone;
  // For kFailed, one line for the user: the HTTP status, a refused or
  // timed-out connection, a name that does not resolve, a TLS failure, an
  // unsupported scheme, a broken transfer, with curl's detail where it
  // gives one.
  std::string reason;

  DownloadOutcome(Kind k = kDone, std::string why = {})
      : kind(k), reason(std::move(why)) {}
  bool operator==(Kind k) const { return kind == k; }
  // The body is in place.
  explicit operator bool() const { return kind == kDone; }
};

// Fetches url and stores the body in target (a name in the game folder,
// resolved through GameFolder::Resolve once the answer has arrived).
// - Only absolute http and https addresses are fetched, also after
//   redirects; spaces in the address are sent as %20. Proxies come from the
//   environment as curl takes them. The user agent is ProgramFileName().
// - The body streams into a new file beside the target, which replaces the
//   target only when the whole body has arrived with a 2xx status; the body
//   of any other answer is never written.
// - Fails (kFailed, with its reason) when the URL cannot be opened, the
//   final status is no success, a limit is reached, the transfer breaks
//   off, or an answer's size is not one that can be kept to: a
//   Content-Length that is no size (not digits, beyond 2^63 - 1) or a
//   Transfer-Encoding other than chunked; kCancelled when progress cancels
//   it. An existing target then stays as it was and no new file is left
//   behind.
// - A target that cannot be created, written or put in place raises
//   Error("Cannot create file "%s". %s") with the full path and the system's
//   reason; the curl handle is released as the error leaves.
DownloadOutcome DownloadFile(const GameFolder& dir, std::string_view url,
                             std::string_view target,
                             const DownloadLimits& limits = {},
                             const DownloadProgress& progress = {});

// What a downloaded body must be; a check that is not set is not made.
struct DownloadCheck {
  std::optional<uint64_t> size;  // bytes
  std::string sha256;            // 64 hex digits, either letter case
};

// DownloadFile with checks of the body, made while it is received (a body
// longer than check.size is given up as soon as it is). A body that fails a
// check is never put in place: the target stays as it was, no new file is
// left behind. Errors as DownloadFile.
DownloadOutcome DownloadChecked(const GameFolder& dir, std::string_view url,
                                std::string_view target,
                                const DownloadCheck& check,
                                const DownloadLimits& limits = {},
                                const DownloadProgress& progress = {});

}  // namespace mirvald
