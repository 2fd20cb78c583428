// Files of an extraction that are whole but have no name yet, named in
// their folder by a thread of its own while the caller goes on: the caller
// waits only for the names it is about to use.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirvald {

class StagedFile;

class PendingNames {
 public:
  struct File {
    std::unique_ptr<StagedFile> file;
    std::string name;    // in the folder, one element
    std::string folded;  // FoldedName(name)
    std::string path;    // the native path, for the error
  };

  // Names files in their order, each with CommitAs (replacing what is
  // there). After a commit that fails for want of space the rest are left
  // unnamed (and dropped), as extraction stops there.
  explicit PendingNames(std::vector<File> files);
  // Waits for the naming to end.
  ~PendingNames();
  PendingNames(const PendingNames&) = delete;
  PendingNames& operator=(const PendingNames&) = delete;

  // Returns once each file whose folded name is among folded, or whose name
  // a pattern of patterns matches (WildcardMatch), has its name (or will get
  // none); the other files may still be named meanwhile. Raises "Cannot
  // create file" with the system's reason once a commit has failed for want
  // of space.
  void WaitFor(const std::vector<std::string>& folded,
               const std::vector<std::string>& patterns = {});

  // Returns once every file has its name; raises as WaitFor.
  void WaitAll();

 private:
  void Run();
  void Wait(size_t count);  // until files_[0, count) are settled

  std::vector<File> files_;
  std::map<std::string, size_t> position_;  // by folded name
  std::mutex mu_;
  std::condition_variable named_;
  size_t done_ = 0;    // files_[0, done_) are settled
  size_t wanted_ = 0;  // what a waiter waits for (0: none waits)
  int error_number_ = 0;
  std::string failed_path_;
  std::thread thread_;
};

}  // namespace mirvald
