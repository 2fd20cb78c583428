#include "platform/tree_discard.h"

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/dir_lookup.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"

namespace mirvald {
namespace {

constexpr std::string_view kHiddenPrefix = ".mirvald-discard";

// The deletions running in the background. Never destroyed: a deletion may
// still run while the process ends.
class Discards {
 public:
  static Discards& Instance() {
    static Discards* discards = new Discards;
    return *discards;
  }

  void Start(std::string path) {
    Run([path = std::move(path)] { RemoveTree(path); });
  }

  void Run(std::function<void()> work) {
    {
      // Counted before the thread exists; otherwise a Wait straight after Start could see zero and
      // return too early.
      std::lock_guard<std::mutex> lock(mu_);
      ++running_;
    }
    try {
      // The thread gets a copy of work, so the original is still there to run in the handler below
      // when no thread starts.
      std::thread([this, work] {
        work();
        Done();
      }).detach();
    } catch (const std::system_error&) {
      work();
      Done();
    }
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  void Done() {
    std::lock_guard<std::mutex> lock(mu_);
    if (--running_ == 0) idle_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace

void DiscardTree(const std::string& native) {
  EntryInfo info;
  if (Inspect(native, false, &info) != 0 || info.kind != EntryKind::kFolder) {
    RemoveTree(native);
    return;
  }
  // Its deletion is nobody's business any more.
  ForgetListingsBelow(native);
  const std::string hidden = JoinNative(
      NativeDirName(native), std::string(kHiddenPrefix) + UniqueNamePart());
  if (RenameEntry(native, hidden, false) != 0) {
    RemoveTree(native);
    return;
  }
  Discards::Instance().Start(hidden);
}

void DiscardLeftOvers(const std::string& folder) {
  for (const std::string& name : ListFolder(folder)) {
    if (name.starts_with(std::string(kHiddenPrefix) + "-")) {
      Discards::Instance().Start(JoinNative(folder, name));
    }
  }
}

void FinishInBackground(std::function<void()> work) {
  Discards::Instance().Run(std::move(work));
}

void WaitForDiscards() { Discards::Instance().Wait(); }

}  // namespace mirvald
