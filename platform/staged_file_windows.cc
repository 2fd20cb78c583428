#include <cerrno>
#include <utility>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/staged_file.h"
#include "platform/windows_util.h"

namespace mirvald {

// The folder is held open without delete sharing, so it cannot be renamed
// or removed (and replaced by another) while files are staged in it.
class StagingFolder {
 public:
  StagingFolder(std::string path, Handle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Handle handle_;
};

struct StagedFile::Impl {
  std::shared_ptr<StagingFolder> folder;
  Handle file;
  std::wstring temp;     // the temporary file's path
  std::string target;    // Beside's or For's target
  DWORD attributes = 0;  // what the file gets when committed
  bool committed = false;

  ~Impl() {
    file.Reset();
    if (!committed) DeleteFileW(temp.c_str());
  }
};

namespace {

std::unique_ptr<StagedFile::Impl> CreateIn(
    std::shared_ptr<StagingFolder> folder, std::string_view lead,
    DWORD attributes, int* error_number) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = JoinNative(folder->path(), StagedName(lead));
    std::wstring wide = Wide(path);
    Handle file(
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                    nullptr, CREATE_NEW,
                    (attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes) |
                        FILE_ATTRIBUTE_HIDDEN,
                    nullptr));
    if (file.valid()) {
      auto impl = std::make_unique<StagedFile::Impl>();
      impl->folder = std::move(folder);
      impl->file = std::move(file);
      impl->temp = std::move(wide);
      impl->attributes = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
      return impl;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      *error_number = ErrnoFromWindows(error);
      return nullptr;
    }
  }
  *error_number = EEXIST;
  return nullptr;
}

// The file a link leads to, as a path; the path itself when it is no link
// or leads nowhere.
std::string FollowLink(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  Handle h(CreateFileW(Wide(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  if (!h.valid()) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h.get(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return path;
    if (n < buffer.size()) {
      std::wstring final_path(buffer.data(), n);
      // "\\?\C:\..." -> "C:\..."
      if (final_path.rfind(L"\\\\?\\", 0) == 0 && final_path.size() > 6 &&
          final_path[5] == L':') {
        final_path.erase(0, 4);
      }
      return Narrow(final_path);
    }
    buffer.resize(n + 1);
  }
}

}  // namespace

StagedFile::StagedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StagedFile::~StagedFile() = default;

std::shared_ptr<StagingFolder> StagedFile::OpenFolder(
    const std::string& folder_native, int* error_number) {
  Handle h(CreateFileW(Wide(folder_native).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    *error_number = LastErrno();
    return nullptr;
  }
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info,
                                    sizeof info) ||
      (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error_number = ENOTDIR;
    return nullptr;
  }
  return std::make_shared<StagingFolder>(folder_native, std::move(h));
}

std::unique_ptr<StagedFile> StagedFile::In(
    std::shared_ptr<StagingFolder> folder, int* error_number) {
  std::unique_ptr<Impl> impl =
      CreateIn(std::move(folder), "", FILE_ATTRIBUTE_NORMAL, error_number);
  if (!impl) return nullptr;
  return std::make_unique<StagedFile>(std::move(impl));
}

// No file here can be without a name: staged under a temporary one, as
// In() makes, so that a name never holds half a file.
std::unique_ptr<StagedFile> StagedFile::For(
    std::shared_ptr<StagingFolder> folder, std::string_view name,
    int* error_number) {
  const std::string target = JoinNative(folder->path(), name);
  std::unique_ptr<Impl> impl =
      CreateIn(std::move(folder), "", FILE_ATTRIBUTE_NORMAL, error_number);
  if (!impl) return nullptr;
  impl->target = target;
  return std::make_unique<StagedFile>(std::move(impl));
}

// Every file here has a name from the start.
std::unique_ptr<StagedFile> StagedFile::Unnamed(std::shared_ptr<StagingFolder>,
                                                int* error_number) {
  *error_number = EOPNOTSUPP;
  return nullptr;
}

bool StagedFile::MakesUnnamed(const std::shared_ptr<StagingFolder>&) {
  return false;
}

std::unique_ptr<StagedFile> StagedFile::Beside(const std::string& target_native,
                                               int* error_number) {
  // A link to a file is written through: the file it leads to is replaced
  // and the link stays.
  const std::string target = FollowLink(target_native);
  EntryInfo info;
  if (int error = InspectKind(target, true, &info)) {
    *error_number = error;
    return nullptr;
  }
  if (info.kind == EntryKind::kFolder) {
    *error_number = EISDIR;
    return nullptr;
  }
  if (info.kind != EntryKind::kMissing && info.read_only) {
    *error_number = EACCES;
    return nullptr;
  }
  // The new file keeps the target's attributes (archive, hidden, system).
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (info.kind == EntryKind::kFile) {
    DWORD now = GetFileAttributesW(Wide(target).c_str());
    if (now != INVALID_FILE_ATTRIBUTES) {
      attributes = now & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
  }
  if (Wide(NativeBaseName(target)).size() > 255) {
    *error_number = ENAMETOOLONG;
    return nullptr;
  }
  std::shared_ptr<StagingFolder> folder =
      OpenFolder(NativeDirName(target), error_number);
  if (!folder) {
    if (*error_number == ENOENT) *error_number = MissingFolderReason(target);
    return nullptr;
  }
  std::unique_ptr<Impl> impl =
      CreateIn(std::move(folder), NameLead(NativeBaseName(target)), attributes,
               error_number);
  if (!impl) return nullptr;
  impl->target = target;
  return std::make_unique<StagedFile>(std::move(impl));
}

bool StagedFile::Append(const char* data, size_t size, int* error_number) {
  if (WriteAllTo(impl_->file.get(), data, size)) return true;
  *error_number = LastErrno();
  return false;
}

bool StagedFile::Commit(bool sync, int* error_number) {
  Impl& impl = *impl_;
  auto fail = [&](int error) {
    impl.file.Reset();
    DeleteFileW(impl.temp.c_str());
    *error_number = error;
    return false;
  };
  if (!impl.file.valid()) return fail(EBADF);
  // The data reaches the disk before the rename, so that after a crash the
  // target holds either the old or the new content, whole.
  if (sync && !FlushFileBuffers(impl.file.get())) return fail(LastErrno());
  // Unhidden and renamed through the handle: the file is not opened again
  // by name, twice. Where that is refused, by name as below.
  if (!sync && SetOpenFileBasics(impl.file.get(), impl.attributes) &&
      RenameOpenFile(impl.file.get(), impl.target, /*replace=*/true)) {
    impl.committed = true;
    if (!impl.file.Close()) {
      *error_number = LastErrno();
      return false;
    }
    return true;
  }
  if (!impl.file.Close()) return fail(LastErrno());
  // Unhidden before it takes the target's name.
  SetFileAttributesW(impl.temp.c_str(), GetFileAttributesW(impl.temp.c_str()) &
                                            ~FILE_ATTRIBUTE_HIDDEN);
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (sync) flags |= MOVEFILE_WRITE_THROUGH;
  ForgetMadeFile(impl.target);
  if (!MoveFileExW(impl.temp.c_str(), Wide(impl.target).c_str(), flags)) {
    return fail(LastErrno());
  }
  impl.committed = true;
  return true;
}

bool StagedFile::CommitAs(std::string_view name, bool sync, int* error_number) {
  impl_->target = JoinNative(impl_->folder->path(), name);
  if (!Commit(sync, error_number)) return false;
  // Spelled as the entry there was, or as the new one is.
  RememberMadeFile(impl_->folder->path(), std::string(name));
  return true;
}

}  // namespace mirvald
