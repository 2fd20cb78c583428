#include "platform/work_links.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/file_removal.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"

namespace mirvald {
namespace {

struct State {
  std::mutex mu;
  std::optional<std::string> work;
  std::optional<std::string> built;
  std::set<std::pair<uint64_t, uint64_t>> linked;
  WorkFileUsedLater used_later;
};

State& Shared() {
  static State* state = new State;  // used until the process ends
  return *state;
}

// Returns a copy, so that callers do their file operations without holding the lock.
std::optional<std::string> WorkFolder() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.work;
}

bool InWork(const std::string& path, const std::string& work) {
  return path != work && IsWithinNative(path, work);
}

}  // namespace

WorkFolderLinks::WorkFolderLinks(const std::string& work_native,
                                 const std::string& built_native) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  // With the folders left unset, LinkInsteadOfCopy answers kNotLinked and ReplacedByRemoving
  // false.
  if (!FastPathsEnabled()) return;
  s.work = work_native;
  if (!built_native.empty()) s.built = built_native;
}

WorkFolderLinks::~WorkFolderLinks() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  s.work.reset();
  s.built.reset();
  s.used_later = nullptr;
}

void SetWorkFileUses(WorkFileUsedLater used_later) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.work) s.used_later = std::move(used_later);
}

int MoveInsteadOfCopy(const std::string& from, const std::string& to,
                      bool replace) {
  std::optional<std::string> work;
  WorkFileUsedLater used_later;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mu);
    work = s.work;
    used_later = s.used_later;
  }
  // Links are cheaper where the system has them: the work-folder names go
  // in the background.
  if (WorkLinksAllowed() || !work || !used_later ||
      NativeDirName(from) != *work || IsWithinNative(to, *work)) {
    return kNotLinked;
  }
  // The file has no other name: where links out of the work folder are not
  // made, none is made at all, and the uses are known only while every
  // script stays within the work folder and gamedata, which then hold only
  // files that this launch made.
  EntryInfo info;
  if (InspectKind(from, false, &info) != 0 || info.kind != EntryKind::kFile ||
      used_later(NativeBaseName(from))) {
    return kNotLinked;
  }
  if (replace && ReplacedByRemoving(to) && EntryExists(to)) RemoveFile(to);
  return RenameEntry(from, to, replace) == 0 ? 0 : kNotLinked;
}

bool ReplacedByRemoving(const std::string& path) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  return (s.work && InWork(path, *s.work)) ||
         (s.built && InWork(path, *s.built));
}

int LinkInsteadOfCopy(const std::string& from, const std::string& to,
                      bool replace) {
  if (!WorkLinksAllowed()) return kNotLinked;
  std::optional<std::string> work = WorkFolder();
  if (!work || !InWork(from, *work) || IsWithinNative(to, *work)) {
    return kNotLinked;
  }
  FileFacts facts;
  uint64_t names = 0;
  if (ReadFactsAndNames(from, &facts, &names) != 0 ||
      facts.kind != EntryKind::kFile || names != 1) {
    return kNotLinked;
  }
  // Straight under the target's name when that is free; a target that is
  // there is replaced through a temporary name, or removed first where the
  // run may.
  int error = MakeHardLink(from, to);
  if (error == EEXIST && !replace) return EEXIST;
  if (error != 0 && error != EEXIST) return kNotLinked;
  if (error == EEXIST && ReplacedByRemoving(to) &&
      RemoveFileFreeingLater(to) == 0) {
    // Failing now, the target is gone: the caller's copy makes it anew.
    if (MakeHardLink(from, to) != 0) return kNotLinked;
    error = 0;
  }
  if (error == EEXIST) {
    const std::string temp = TempNameBeside(to, "-link" + UniqueNamePart());
    if (MakeHardLink(from, temp) != 0) return kNotLinked;
    error = RenameEntry(temp, to, /*replace=*/true);
    if (error != 0) {
      RemoveFile(temp);
      return error;
    }
  }
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  s.linked.emplace(facts.device, facts.id);
  return 0;
}

bool LinkedOut(uint64_t device, uint64_t id) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.linked.count({device, id}) != 0;
}

bool MoveMustCopy(const std::string& from, const std::string& to) {
  FileFacts facts;
  if (ReadFacts(from, false, &facts) != 0) return false;
  // Two names of one file that a link made: a rename of one onto the other
  // would change nothing.
  FileFacts target;
  if (facts.kind == EntryKind::kFile && ReadFacts(to, false, &target) == 0 &&
      target.device == facts.device && target.id == facts.id &&
      LinkedOut(facts.device, facts.id)) {
    return true;
  }
  std::optional<std::string> work = WorkFolder();
  if (!work || !InWork(from, *work) || IsWithinNative(to, *work)) return false;
  if (facts.kind == EntryKind::kFile) return NameCount(from) > 1;
  if (facts.kind != EntryKind::kFolder) return false;
  bool shared = false;
  // The walk goes on after the first shared file; testing shared first spares the remaining files
  // the NameCount call.
  WalkTree(from, [&](const std::string& relative, const FileFacts& f) {
    if (!shared && f.kind == EntryKind::kFile &&
        NameCount(JoinNative(from, relative)) > 1) {
      shared = true;
    }
  });
  return shared;
}

}  // namespace mirvald
