/*
 * Lists and removes the folders kept under the saved folder. ListSavedFolders counts the files and
 * bytes of each and sorts them; IsLaunchStamp decides whether a name is a launch's stamp, and
 * Sequence reads the number after it. Sequence relies on that check having passed, so the sort
 * calls it only for dated names.
 */
#include "catalogue/saved_files.h"

#include <algorithm>
#include <optional>

#include "catalogue/launch_journal.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"

namespace mirvald {
namespace {

bool Digits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The "(N)" of a second folder in the same second; 1 for none.
int Sequence(const std::string& name) {
  if (name.size() <= 19) return 1;
  // The digits start at 21, after the 19 characters of the stamp and " ("; with the ")" that makes
  // 22 that are no digits. "2026-12-22 07-45-12 (2)" has 23 characters, so one digit is read.
  return std::stoi(name.substr(21, name.size() - 22));
}

}  // namespace

bool IsLaunchStamp(const std::string& name) {
  // "2026-12-22 07-45-12", then perhaps " (2)".
  static constexpr char kShape[] = "dddd-dd-dd dd-dd-dd";
  if (name.size() < 19) return false;
  for (size_t i = 0; i < 19; ++i) {
    if (kShape[i] == 'd' ? !Digits(name, i, 1) : name[i] != kShape[i]) {
      return false;
    }
  }
  if (name.size() == 19) return true;
  // More than 22 characters means at least one digit between the brackets; at most 6 digits keep
  // std::stoi in Sequence within int.
  return name.size() > 22 && name.compare(19, 2, " (") == 0 &&
         name.back() == ')' && Digits(name, 21, name.size() - 22) &&
         name.size() - 22 <= 6;
}

std::vector<SavedFolder> ListSavedFolders(const GameFolder& dir) {
  std::vector<SavedFolder> folders;
  std::optional<std::string> root = dir.Resolve(kSavedFolder);
  if (!root || !IsFolder(*root)) return folders;
  for (const std::string& name : ListFolder(*root)) {
    const std::string path = JoinNative(*root, name);
    if (!IsFolder(path)) continue;
    SavedFolder f;
    f.name = name;
    f.dated = IsLaunchStamp(name);
    bool plain = true;
    for (const LaunchJournal::File& file : SnapshotTree(path, &plain)) {
      if (file.facts.kind == EntryKind::kFolder) continue;
      ++f.files;
      f.bytes += file.facts.size;
    }
    folders.push_back(std::move(f));
  }
  std::sort(folders.begin(), folders.end(),
            [](const SavedFolder& a, const SavedFolder& b) {
              if (a.dated != b.dated) return a.dated;
              if (!a.dated) return a.name < b.name;
              // Fixed width with the year first makes text order time order. The number is
              // compared as a number, since as text "(10)" would come before "(2)".
              const int stamp = a.name.compare(0, 19, b.name, 0, 19);
              if (stamp != 0) return stamp < 0;
              return Sequence(a.name) < Sequence(b.name);
            });
  return folders;
}

bool RemoveSavedFolder(const GameFolder& dir, const std::string& name) {
  std::optional<std::string> root = dir.Resolve(kSavedFolder);
  if (!root) return false;
  return RemoveTree(JoinNative(*root, name));
}

}  // namespace mirvald
