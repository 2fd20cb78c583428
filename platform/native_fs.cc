/*
 * Answers simple questions about what is at a path, makes chains of folders, and builds and
 * recognises the hidden names that files carry until they are renamed into place. The questions
 * and the folder chain rest on InspectKind and MakeFolder, which each system supplies.
 * UniqueNamePart and the two name builders fix the form that IsTemporaryName parses, so both sides
 * must change together.
 */
#include "platform/native_fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include "platform/native_path.h"
#include "platform/process.h"

namespace mirvald {

bool IsFolder(const std::string& path) {
  EntryInfo info;
  return InspectKind(path, true, &info) == 0 && info.kind == EntryKind::kFolder;
}

bool IsFile(const std::string& path) {
  EntryInfo info;
  return InspectKind(path, true, &info) == 0 && info.kind == EntryKind::kFile;
}

bool EntryExists(const std::string& path) {
  EntryInfo info;
  return InspectKind(path, false, &info) == 0 &&
         info.kind != EntryKind::kMissing;
}

int MakeFolders(const std::string& path) {
  EntryInfo info;
  if (int error = InspectKind(path, true, &info)) return error;
  if (info.kind == EntryKind::kFolder) return 0;
  if (info.kind != EntryKind::kMissing) return EEXIST;
  const std::string parent = NativeDirName(path);
  if (parent != path) {
    if (int error = MakeFolders(parent)) return error;
  }
  int error = MakeFolder(path);
  // Another thread or process may have made the folder since the look above; that counts as
  // success.
  if (error == EEXIST && IsFolder(path)) return 0;
  return error;
}

std::string NameLead(std::string_view name) {
  // A short prefix of the name keeps the result within the name length
  // limit however long the target's name is.
  constexpr size_t kKeep = 40;
  size_t keep = std::min(kKeep, name.size());
  // With 39 ASCII bytes before a two-byte letter, name[40] is a continuation byte, so keep drops
  // to 39 and the letter is left out whole.
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return std::string(name.substr(0, keep));
}

std::string TempNameBeside(const std::string& path, std::string_view suffix) {
  return JoinNative(NativeDirName(path), "." + NameLead(NativeBaseName(path)) +
                                             ".mirvald" + std::string(suffix));
}

std::string UniqueNamePart() {
  static std::atomic<unsigned> serial{0};
  // A generator per thread needs no lock; the shared serial keeps threads apart even when their
  // random numbers agree.
  thread_local std::minstd_rand random(std::random_device{}());
  return "-" + std::to_string(ProcessNumber()) + "-" +
         std::to_string(serial.fetch_add(1, std::memory_order_relaxed)) + "-" +
         std::to_string(random());
}

std::string StagedName(std::string_view lead) {
  return "." + std::string(lead) + ".mirvald" + UniqueNamePart() + ".part";
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  // The last marker counts, since the lead may hold one itself. In ".a.mirvald-12-0-77.part" the
  // loop gets "-12-0-77".
  size_t at = name.rfind(".mirvald");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + 8);
  if (rest.starts_with("-link")) rest.remove_prefix(5);
  if (rest.ends_with(".part")) rest.remove_suffix(5);
  // Three numbers, each after a '-'.
  for (int i = 0; i < 3; ++i) {
    if (rest.empty() || rest[0] != '-') return false;
    rest.remove_prefix(1);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
      ++digits;
    if (digits == 0) return false;
    rest.remove_prefix(digits);
  }
  return rest.empty();
}

}  // namespace mirvald
