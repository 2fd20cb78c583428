/*
 * Decides whether a folder still matches the entries in left_, by a full walk on a background
 * thread and by looking at single names. The constructor starts the walk, BeforeChange checks a
 * name on disk and adds its place to mine_, and Finish accepts the walk's differences only at or
 * below such places. BeforeChange has to run before the change it announces, or that change itself
 * would look like a foreign one. The thread uses gamedata_, left_ and its Walk, while mine_ and
 * all_mine_ belong to the calling side.
 */
#include "catalogue/gamedata_check.h"

#include <algorithm>
#include <utility>

#include "platform/file_facts.h"
#include "platform/helper_threads.h"
#include "platform/native_path.h"

namespace mirvald {
namespace {

// The paths where two lists in the walk's order differ: an entry only in
// one, or in both but not the same.
std::vector<std::string> Differences(
    const std::vector<LaunchJournal::File>& left,
    const std::vector<LaunchJournal::File>& now) {
  std::vector<std::string> differ;
  size_t i = 0, k = 0;
  // A merge of two sorted lists, so both must be in WalkOrder: a, b, c against a, c, d gives b and
  // d.
  while (i < left.size() || k < now.size()) {
    if (i < left.size() && k < now.size() && left[i].path == now[k].path) {
      if (!SameEntry(left[i], now[k])) differ.push_back(left[i].path);
      ++i;
      ++k;
    } else if (k == now.size() ||
               (i < left.size() && WalkOrder(left[i].path, now[k].path))) {
      differ.push_back(left[i++].path);
    } else {
      differ.push_back(now[k++].path);
    }
  }
  return differ;
}

// native without separators at its end (a root keeps its own).
std::string Trimmed(std::string native) {
  // "a/b/" becomes "a/b", while "/" and "C:/" stay, since without the separator they would name
  // something else.
  while (native.size() > 1 && IsNativeSeparator(native.back()) &&
         !IsNativeSeparator(native[native.size() - 2]) &&
         native[native.size() - 2] != ':') {
    native.pop_back();
  }
  return native;
}

// The entry of left at path, or its end.
std::vector<LaunchJournal::File>::const_iterator EntryAt(
    const std::vector<LaunchJournal::File>& left, std::string_view path) {
  auto it =
      std::lower_bound(left.begin(), left.end(), path,
                       [](const LaunchJournal::File& f, std::string_view p) {
                         return WalkOrder(f.path, p);
                       });
  // lower_bound gives the first entry not before path, which may be a different one.
  return it != left.end() && it->path == path ? it : left.end();
}

}  // namespace

struct GameDataCheck::Walk {
  // Like differ, written on the walk's thread and read only after Wait, so neither needs a lock.
  bool plain = true;
  std::vector<std::string> differ;
  BesideThread thread;  // last: waited for before the rest goes
};

GameDataCheck::GameDataCheck(std::string gamedata,
                             const std::vector<LaunchJournal::File>& left)
    : gamedata_(Trimmed(std::move(gamedata))),
      left_(left),
      walk_(std::make_unique<Walk>()) {
  Walk* walk = walk_.get();
  // Started in the body, once the members are set, because the thread reads gamedata_ and left_
  // through this.
  walk->thread.Start([this, walk] {
    std::vector<LaunchJournal::File> now =
        SnapshotTree(gamedata_, &walk->plain);
    walk->differ = Differences(left_, now);
  });
}

GameDataCheck::~GameDataCheck() { walk_->thread.Wait(); }

std::optional<std::string> GameDataCheck::Relative(
    const std::string& native) const {
  // The size test keeps out gamedata itself, which has no relative path.
  if (native.size() <= gamedata_.size() || !IsWithinNative(native, gamedata_)) {
    return std::nullopt;
  }
  std::string relative = native.substr(gamedata_.size());
  for (char& c : relative) {
    if (IsNativeSeparator(c)) c = '/';
  }
  const size_t first = relative.find_first_not_of('/');
  if (first == std::string::npos) return std::nullopt;
  relative.erase(0, first);
  while (relative.back() == '/') relative.pop_back();
  return relative;
}

bool GameDataCheck::Explained(const std::string& relative) const {
  if (all_mine_) return true;
  if (mine_.empty()) return false;
  // Looks up each folder above first: for "a/b/c" it tries "a", then "a/b", and the whole path
  // last.
  for (size_t at = relative.find('/'); at != std::string::npos;
       at = relative.find('/', at + 1)) {
    if (mine_.count(relative.substr(0, at)) > 0) return true;
  }
  return mine_.count(relative) > 0;
}

bool GameDataCheck::SameAsLeft(const std::string& relative) const {
  const auto it = EntryAt(left_, relative);
  if (it == left_.end()) return false;
  const std::string native = JoinNativeElements(gamedata_, relative);
  LaunchJournal::File self{relative, {}};
  if (ReadFacts(native, false, &self.facts) != 0 || !SameEntry(*it, self)) {
    return false;
  }
  if (self.facts.kind != EntryKind::kFolder) return true;
  std::vector<LaunchJournal::File> below;
  // Paths from the walk are relative to native; the prefix makes them comparable with those in
  // left_.
  if (!WalkTree(native, [&](const std::string& path, const FileFacts& facts) {
        below.push_back({relative + "/" + path, facts});
      })) {
    return false;
  }
  // Entries below a folder follow it directly in WalkOrder, so the range ends at the first one
  // that is not at or below relative.
  auto end = it + 1;
  while (end != left_.end() && AtOrBelow(end->path, relative)) ++end;
  const std::vector<LaunchJournal::File> was(it + 1, end);
  for (const std::string& path : Differences(was, below)) {
    // A place given out earlier may already have been changed by a script line, so differences
    // there are accepted.
    if (!Explained(path)) return false;
  }
  return true;
}

bool GameDataCheck::Finish() {
  walk_->thread.Wait();
  if (!walk_->plain) return false;
  for (const std::string& path : walk_->differ) {
    if (!Explained(path)) return false;
  }
  return true;
}

std::optional<std::string> GameDataCheck::BeforeChange(
    const std::string& name) {
  if (all_mine_) return name;
  const std::string native = Trimmed(name);
  if (IsWithinNative(gamedata_, native)) {
    // gamedata itself or a folder above it: all of it.
    if (!Finish()) return std::nullopt;
    all_mine_ = true;
    return native;
  }
  const std::optional<std::string> relative = Relative(native);
  // Names outside gamedata, or below a place already given out, need no look at the disk.
  if (!relative || Explained(*relative)) return native;
  // The first element on the way down that the last launch did not leave:
  // it must not be there either, and whatever comes below it is new.
  std::string place;
  // For "a/b/c" it tries "a", "a/b" and "a/b/c"; if the last launch left "a" but not "a/b", place
  // is "a/b". At the last element slash is npos and substr takes the whole path.
  for (size_t at = 0;;) {
    const size_t slash = relative->find('/', at);
    const std::string_view way = std::string_view(*relative).substr(0, slash);
    if (EntryAt(left_, way) == left_.end()) {
      place = way;
      break;
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  if (!place.empty()) {
    FileFacts facts;
    // A failed read refuses the change too: the place must be known to be missing.
    if (ReadFacts(JoinNativeElements(gamedata_, place), false, &facts) != 0 ||
        facts.kind != EntryKind::kMissing) {
      return std::nullopt;
    }
  } else if (SameAsLeft(*relative)) {
    place = *relative;
  } else {
    return std::nullopt;
  }
  // The walk may meet this place before or after the coming change; once it is in mine_, Finish
  // accepts either.
  mine_.insert(place);
  return JoinNativeElements(gamedata_, place);
}

bool GameDataCheck::Covers(const std::string& name) const {
  // False for gamedata itself and for names outside it, even when all_mine_ is set, because
  // Relative gives nothing for them.
  const std::optional<std::string> relative = Relative(Trimmed(name));
  return relative && Explained(*relative);
}

}  // namespace mirvald
