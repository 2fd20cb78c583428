#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

// Junctions and volume mount points are reparse points too, so they count as links just as
// symbolic links do.
bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Malformed names, absent drives and unreachable shares count as missing too. Inspect reports
// these as a missing entry without an error, and RemoveTreeWide takes them as already removed.
bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_PATHNAME || error == ERROR_INVALID_DRIVE ||
         error == ERROR_DIRECTORY;
}

// Clears the read-only attribute, so that the entry can be replaced or
// removed.
void MakeWritable(const std::wstring& path) {
  // The failure value has every bit set, so it must be ruled out before the read-only bit is
  // tested.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
}

FILETIME AsFileTime(const LARGE_INTEGER& t) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t.QuadPart);
  f.dwHighDateTime =
      static_cast<DWORD>(static_cast<uint64_t>(t.QuadPart) >> 32);
  return f;
}

// How a copy of a file is finished: where CopyBeside may rename it to
// through its handle, and whether it is to be writable.
struct Finish {
  bool rename = false;
  bool replace = false;
  bool writable = false;
};

// Copies the bytes of `from` into a new hidden file beside `to`, reporting
// each chunk, with the source's modification time and attributes; links
// (with copy_link) are copied as links. Returns 0 and the temporary name,
// or an errno value. With finish.rename the copy is renamed onto `to`
// through its handle where the system allows (*renamed then says so).
int CopyBeside(const std::string& from, const std::string& to, bool copy_link,
               const CopyProgress& progress, std::string* temp,
               const Finish& finish = {}, bool* renamed = nullptr) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempNameBeside(to, UniqueNamePart());
    const std::wstring wide_temp = Wide(*temp);
    if (copy_link) {
      if (CopyFileExW(Wide(from).c_str(), wide_temp.c_str(), nullptr, nullptr,
                      nullptr,
                      COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
        return 0;
      }
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return ErrnoFromWindows(error);
    }
    Handle in(CreateFileW(Wide(from).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid()) return LastErrno();
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(in.get(), FileBasicInfo, &info,
                                      sizeof info)) {
      return LastErrno();
    }
    if (Wide(NativeBaseName(to)).size() > 255) return ENAMETOOLONG;
    Handle out(CreateFileW(wide_temp.c_str(), GENERIC_WRITE | DELETE, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr));
    if (!out.valid()) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error == ERROR_PATH_NOT_FOUND) return MissingFolderReason(to);
      return ErrnoFromWindows(error);
    }
    auto fail = [&](int error) {
      out.Reset();
      DeleteFileW(wide_temp.c_str());
      return error;
    };
    thread_local std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                    &n, nullptr)) {
        return fail(LastErrno());
      }
      if (n == 0) break;
      if (!WriteAllTo(out.get(), buffer.data(), n)) return fail(LastErrno());
      if (progress && !progress(n)) return fail(ECANCELED);
    }
    DWORD kept =
        info.FileAttributes & (FILE_ATTRIBUTE_READONLY |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
    if (finish.writable) kept &= ~FILE_ATTRIBUTE_READONLY;
    // Times and attributes through the handle; the rename too where it
    // goes, so that the copy is not opened again by name.
    info.ChangeTime.QuadPart = 0;
    if (!SetOpenFileBasics(out.get(), kept, &info)) {
      const FILETIME created = AsFileTime(info.CreationTime);
      const FILETIME accessed = AsFileTime(info.LastAccessTime);
      const FILETIME written = AsFileTime(info.LastWriteTime);
      SetFileTime(out.get(), &created, &accessed, &written);
      if (!out.Close()) return fail(LastErrno());
      SetFileAttributesW(wide_temp.c_str(),
                         kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
      return 0;
    }
    if (finish.rename) {
      if (finish.replace) MakeWritable(Wide(to));
      if (RenameOpenFile(out.get(), to, finish.replace)) {
        *renamed = true;
        out.Close();
        return 0;
      }
      const DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return fail(ErrnoFromWindows(error));
      }
    }
    if (!out.Close()) return fail(LastErrno());
    return 0;
  }
  return EEXIST;
}

// Renames a finished temporary file onto its target.
int CommitCopy(const std::string& temp, const std::string& to, bool replace) {
  ForgetMadeFile(to);
  const std::wstring wide_temp = Wide(temp);
  const std::wstring wide_to = Wide(to);
  if (replace) MakeWritable(wide_to);
  if (MoveFileExW(wide_temp.c_str(), wide_to.c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return 0;
  }
  int error = LastErrno();
  MakeWritable(wide_temp);
  DeleteFileW(wide_temp.c_str());
  return error;
}

// Deletes depth first and returns true when nothing is left at path, even if nothing was there to
// begin with. A child that cannot be removed does not stop its siblings, but makes the result
// false.
bool RemoveTreeWide(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return IsMissingError(GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // An entry that vanished since its attributes were read counts as removed.
    return DeleteFileW(path.c_str()) || IsMissingError(GetLastError());
  }
  // A link to a folder goes itself; what it leads to stays.
  if (!IsLink(attributes)) {
    bool all = true;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic,
                                   &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      // The names are gathered and the search closed before descending, so deletions do not
      // disturb the listing and deep trees do not pile up open search handles.
      std::vector<std::wstring> names;
      do {
        std::wstring_view name(data.cFileName);
        if (name != L"." && name != L"..") names.emplace_back(name);
      } while (FindNextFileW(find, &data));
      FindClose(find);
      for (const std::wstring& name : names) {
        if (!RemoveTreeWide(path + L"\\" + name)) all = false;
      }
    }
    if (!all) return false;
  }
  return RemoveDirectoryW(path.c_str()) || IsMissingError(GetLastError());
}

// The kind, size, write protection and time of an entry with these
// attributes; as_link: the entry is the link itself, not what it leads to.
void FillEntry(DWORD attributes, bool as_link,
               const WIN32_FILE_ATTRIBUTE_DATA& data, EntryInfo* info) {
  if (as_link) {
    info->kind = EntryKind::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info->kind = EntryKind::kFolder;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    info->kind = EntryKind::kOther;
  } else {
    info->kind = EntryKind::kFile;
    info->size =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  info->read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // 100-nanosecond steps since 1601.
  const uint64_t written =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  info->modified =
      static_cast<int64_t>(written / 10000000) - int64_t{11644473600};
}

}  // namespace

int Inspect(const std::string& path, bool follow, EntryInfo* info) {
  *info = EntryInfo();
  const std::wstring wide = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return IsMissingError(error) ? 0 : ErrnoFromWindows(error);
  }
  DWORD attributes = data.dwFileAttributes;
  DWORD open_flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (IsLink(attributes) && !follow) open_flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  Handle h(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, open_flags, nullptr));
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  uint64_t index = 0;
  if (h.valid() &&
      GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic,
                                   sizeof basic) &&
      GetFileInformationByHandleEx(h.get(), FileStandardInfo, &standard,
                                   sizeof standard) &&
      FileIndexOf(h.get(), &index)) {
    // A followed link gives what it leads to.
    attributes = basic.FileAttributes;
    info->device =
        VolumeSerialOf(path, h.get(), !IsLink(data.dwFileAttributes));
    info->id = index;
    data.nFileSizeHigh = static_cast<DWORD>(standard.EndOfFile.QuadPart >> 32);
    data.nFileSizeLow = static_cast<DWORD>(standard.EndOfFile.QuadPart);
  } else if (follow && IsLink(attributes)) {
    return 0;  // a dangling link leads nowhere
  }
  FillEntry(attributes, IsLink(attributes) && !follow, data, info);
  return 0;
}

int InspectKind(const std::string& path, bool follow, EntryInfo* info) {
  *info = EntryInfo();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return IsMissingError(error) ? 0 : ErrnoFromWindows(error);
  }
  const DWORD attributes = data.dwFileAttributes;
  // Where a link leads is found by opening it.
  if (IsLink(attributes) && follow) return Inspect(path, follow, info);
  FillEntry(attributes, IsLink(attributes), data, info);
  return 0;
}

// available is what the calling user may still fill, so it can be below the free space of the disk
// when quotas apply. Neither output is touched on failure.
int FreeSpace(const std::string& path, uint64_t* available, uint64_t* total) {
  ULARGE_INTEGER free_to_caller, bytes;
  if (!GetDiskFreeSpaceExW(Wide(path).c_str(), &free_to_caller, &bytes,
                           nullptr)) {
    return ErrnoFromWindows(GetLastError());
  }
  *available = free_to_caller.QuadPart;
  *total = bytes.QuadPart;
  return 0;
}

// Names come without their folder, sorted by their bytes. A folder that cannot be read gives an
// empty list, just like an empty one.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(Wide(JoinNative(path, "*")).c_str(), FindExInfoBasic,
                       &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<ListedEntry> ListFolderKinds(const std::string& path,
                                         bool* readable) {
  std::vector<ListedEntry> entries;
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(Wide(JoinNative(path, "*")).c_str(), FindExInfoBasic,
                       &data, FindExSearchNameMatch, nullptr, 0);
  if (readable != nullptr) *readable = find != INVALID_HANDLE_VALUE;
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    ListedEntry entry;
    entry.name = Narrow(name);
    const DWORD a = data.dwFileAttributes;
    entry.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLink
                 : (a & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::kFolder
                 : (a & FILE_ATTRIBUTE_DEVICE) != 0      ? EntryKind::kOther
                                                         : EntryKind::kFile;
    entry.read_only =
        entry.kind == EntryKind::kFile && (a & FILE_ATTRIBUTE_READONLY) != 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) {
              return a.name < b.name;
            });
  return entries;
}

int RenameEntry(const std::string& from, const std::string& to, bool replace) {
  // A file's rename changes no folder's spelling.
  const DWORD attributes = GetFileAttributesW(Wide(from).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ForgetSpellings();
  }
  ForgetMadeFile(from);
  ForgetMadeFile(to);
  const std::wstring wide_to = Wide(to);
  // A read-only target is replaced as on POSIX, where the bits of the
  // target do not matter to a rename.
  if (replace) MakeWritable(wide_to);
  // A file (or link) is renamed through a handle of its own: one request
  // fewer than MoveFileEx, which also asks for the file's times.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    Handle h(CreateFileW(Wide(from).c_str(), DELETE | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
    if (h.valid()) {
      if (!RenameOpenFile(h.get(), to, replace)) return LastErrno();
      // A new name, unless it is the old one under another letter case.
      if (!replace && FoldedName(from) != FoldedName(to)) RememberNewFile(to);
      return 0;
    }
  }
  if (MoveFileExW(Wide(from).c_str(), wide_to.c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return 0;
  }
  return LastErrno();
}

int MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) return LastErrno();
  // A new folder (there was none of its name in any letter case) is spelled
  // as written.
  const std::string name = NativeBaseName(path);
  if (PlainAsciiName(name)) RememberSpelling(NativeDirName(path), name, name);
  return 0;
}

int RemoveFile(const std::string& path) {
  ForgetMadeFile(path);
  const std::wstring wide = Wide(path);
  if (DeleteFileW(wide.c_str())) return 0;
  if (GetLastError() != ERROR_ACCESS_DENIED) return LastErrno();
  // The read-only attribute keeps a file from deletion; the caller decided.
  MakeWritable(wide);
  return DeleteFileW(wide.c_str()) ? 0 : LastErrno();
}

int RemoveEmptyFolder(const std::string& path) {
  ForgetSpellings();
  return RemoveDirectoryW(Wide(path).c_str()) ? 0 : LastErrno();
}

bool RemoveTree(const std::string& path) {
  ForgetSpellings();
  return RemoveTreeWide(Wide(path));
}

int CopyRegularFile(const std::string& from, const std::string& to,
                    bool replace, const CopyProgress& progress, int mode) {
  EntryInfo source;
  if (int error = InspectKind(from, true, &source)) return error;
  if (source.kind == EntryKind::kMissing) return ENOENT;
  if (source.kind == EntryKind::kFolder) return EISDIR;
  if (source.kind != EntryKind::kFile) return EINVAL;
  if (!replace && EntryExists(to)) return EEXIST;
  std::string temp;
  // A copy with bits of its own is writable (a stored package must stay
  // removable); by default it keeps the source's attributes.
  Finish finish;
  finish.rename = true;
  finish.replace = replace;
  finish.writable = mode != kModeOfSource && (mode & 0200) != 0;
  bool renamed = false;
  int error = CopyBeside(from, to, false, progress, &temp, finish, &renamed);
  if (error != 0) return error;
  if (!renamed && finish.writable) MakeWritable(Wide(temp));
  if (renamed || (error = CommitCopy(temp, to, replace)) == 0) {
    if (!replace) RememberNewFile(to);
    return 0;
  }
  return error;
}

int CopyLink(const std::string& from, const std::string& to, bool replace) {
  std::string temp;
  if (int error = CopyBeside(from, to, true, nullptr, &temp)) return error;
  return CommitCopy(temp, to, replace);
}

// Stops at the first error and leaves what was copied so far. The target must not exist, since
// MakeFolder fails on an existing folder. Links are copied and not entered, so a link back up the
// tree cannot cause endless recursion.
int CopyTree(const std::string& from, const std::string& to) {
  EntryInfo info;
  if (int error = Inspect(from, false, &info)) return error;
  switch (info.kind) {
    case EntryKind::kMissing:
      return ENOENT;
    case EntryKind::kLink:
      return CopyLink(from, to, false);
    case EntryKind::kFile:
      return CopyRegularFile(from, to, false);
    case EntryKind::kOther:
      return ENOTSUP;
    case EntryKind::kFolder:
      break;
  }
  if (int error = MakeFolder(to)) return error;
  for (const std::string& name : ListFolder(from)) {
    if (int error = CopyTree(JoinNative(from, name), JoinNative(to, name))) {
      return error;
    }
  }
  return 0;
}

}  // namespace mirvald
