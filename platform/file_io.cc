/*
 * Puts the bytes into a StagedFile made beside the target and commits it last, so a failed step
 * stops the ones after it.
 */
#include "platform/file_io.h"

#include <memory>

#include "platform/staged_file.h"

namespace mirvald {

bool ReplaceFileContent(const std::string& native_path, std::string_view bytes,
                        bool sync, int* error_number) {
  std::unique_ptr<StagedFile> file =
      StagedFile::Beside(native_path, error_number);
  return file != nullptr &&
         file->Append(bytes.data(), bytes.size(), error_number) &&
         file->Commit(sync, error_number);
}

}  // namespace mirvald
