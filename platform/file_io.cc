#include "platform/file_io.h"

#include <cstdint>
#include <memory>

#include "platform/staged_file.h"

namespace mirvald {

bool ReadWholeFile(const std::string& native_path, std::string* bytes,
                   int* error_number, FileStamp* stamp) {
  return ReadFileHead(native_path, SIZE_MAX, bytes, nullptr, error_number,
                      stamp);
}

bool ReplaceFileContent(const std::string& native_path, std::string_view bytes,
                        bool sync, int* error_number) {
  std::unique_ptr<StagedFile> file =
      StagedFile::Beside(native_path, error_number);
  return file != nullptr &&
         file->Append(bytes.data(), bytes.size(), error_number) &&
         file->Commit(sync, error_number);
}

}  // namespace mirvald
