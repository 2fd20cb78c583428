/*
 * Gives finished files their names on a background thread, strictly in list order. Because of that
 * order, a wait for certain names comes down to a count: WaitFor finds the last file concerned and
 * Wait blocks until that many are settled. Progress and the first out-of-space error are shared
 * under mu_.
 */
#include "formats/pending_names.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "platform/name_rules.h"
#include "platform/staged_file.h"

namespace mirvald {

PendingNames::PendingNames(std::vector<File> files) : files_(std::move(files)) {
  for (size_t i = 0; i < files_.size(); ++i) {
    // Of files with equal folded names the last position stays, so a wait covers them all.
    position_[files_[i].folded] = i;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    Run();  // no thread to be had: named now
  }
}

PendingNames::~PendingNames() {
  if (thread_.joinable()) thread_.join();
}

void PendingNames::Run() {
  for (size_t i = 0; i < files_.size(); ++i) {
    int error_number = 0;
    File& f = files_[i];
    // After a recorded error no further commit is tried. Failures other than ENOSPC are not
    // recorded, and the file counts as settled.
    const bool failed =
        error_number_ == 0 &&
        !f.file->CommitAs(f.name, /*sync=*/false, &error_number) &&
        error_number == ENOSPC;
    f.file.reset();
    std::lock_guard<std::mutex> lock(mu_);
    if (failed) {
      error_number_ = error_number;
      failed_path_ = f.path;
    }
    done_ = i + 1;
    // Woken once, when what the waiter needs is there.
    if (wanted_ != 0 && (done_ >= wanted_ || failed)) named_.notify_all();
  }
}

void PendingNames::WaitFor(const std::vector<std::string>& folded,
                           const std::vector<std::string>& patterns) {
  size_t needed = 0;
  for (const std::string& name : folded) {
    auto it = position_.find(name);
    if (it != position_.end() && it->second + 1 > needed) {
      needed = it->second + 1;
    }
  }
  for (const std::string& pattern : patterns) {
    // Searches from the end, as the last match decides.
    for (size_t i = files_.size(); i > needed; --i) {
      if (WildcardMatch(pattern, files_[i - 1].name)) {
        needed = i;
        break;
      }
    }
  }
  Wait(needed);
}

void PendingNames::WaitAll() { Wait(files_.size()); }

void PendingNames::Wait(size_t count) {
  std::unique_lock<std::mutex> lock(mu_);
  if (done_ < count && error_number_ == 0) {
    // Holds one count, so only one thread may wait at a time.
    wanted_ = count;
    named_.wait(lock, [&] { return done_ >= count || error_number_ != 0; });
    wanted_ = 0;
  }
  if (error_number_ != 0) throw CannotCreateFile(failed_path_, error_number_);
}

}  // namespace mirvald
