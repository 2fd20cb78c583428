#include "catalogue/package_file.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "catalogue/catalogue.h"
#include "formats/zip.h"
#include "formats/zip_check.h"
#include "platform/error.h"
#include "platform/file_removal.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/staged_file.h"

namespace mirvald {

int StoreCatalogueCopy(const std::string& from_native,
                       const std::string& to_native) {
  // The stored copy stays writable, so that removing the mod can delete
  // it, whatever the bits of the file it came from.
  return CopyRegularFile(from_native, to_native, /*replace=*/true,
                         /*progress=*/nullptr, 0644);
}

bool RemoveLeftOver(const GameFolder& dir, std::string_view name) {
  // Each pass removes one spelling; the lookup then finds the next one.
  for (;;) {
    std::optional<std::string> path = dir.Resolve(name);
    if (!path) return true;
    EntryInfo info;
    if (int error = Inspect(*path, false, &info)) {
      errno = error;
      return false;
    }
    if (info.kind == EntryKind::kMissing || info.kind == EntryKind::kFolder) {
      return true;
    }
    // The work folder is ours: a read-only attribute does not keep a file
    // in it.
    if (int error = RemoveFileFreeingLater(*path)) {
      errno = error;
      return false;
    }
  }
}

std::string MissingMemberReason(const GameFolder& dir,
                                const std::string& package_native,
                                std::string_view member) {
  const std::string quoted = "\"" + package_native + "\"";
  const ArchiveCheck check = CheckArchive(package_native);
  switch (check.problem) {
    case ArchiveProblem::kMissing:
      return "Нет файла " + quoted + ".";
    case ArchiveProblem::kFolder:
      return quoted + " — папка, а не файл пакета.";
    case ArchiveProblem::kUnreadable:
      return "Не удаётся прочитать " + quoted + ": " +
             SystemReason(check.error_number) + ".";
    case ArchiveProblem::kNotZip:
      return quoted + " — не zip-архив.";
    case ArchiveProblem::kDamaged:
      return quoted + " — zip-архив обрезан или повреждён.";
    case ArchiveProblem::kNone:
      break;
  }
  const std::string name(member);
  if (!HasMemberNamed(package_native, member)) {
    return "В пакете " + quoted + " нет " + name + ".";
  }
  // The member is there: the work folder took nothing, or the member is
  // damaged.
  std::optional<std::string> work = dir.Resolve(kWorkFolder);
  const std::string work_shown = dir.DisplayPath(kWorkFolder);
  int error = work ? 0 : ENOENT;
  if (work && !IsFolder(*work)) error = MakeFolders(*work);
  if (error == 0 && work) {
    // A file made and dropped again shows whether the folder takes one.
    std::unique_ptr<StagedFile> probe =
        StagedFile::Beside(JoinNative(*work, name), &error);
  }
  if (error != 0) {
    return "Нельзя записать в папку \"" + work_shown +
           "\": " + SystemReason(error) + ".";
  }
  if (!ReadMemberByBaseName(package_native, member)) {
    return name + " в пакете " + quoted + " повреждён.";
  }
  return "Файл " + name + " не удалось извлечь в \"" + work_shown + "\".";
}

}  // namespace mirvald
