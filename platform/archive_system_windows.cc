#include <archive.h>

#include <string>

#include "platform/archive_system.h"
#include "platform/text.h"

namespace mirvald {

int OpenArchiveFile(archive* a, const std::string& native) {
  const std::u16string wide = Utf8ToUtf16(native);
  const std::wstring name(wide.begin(), wide.end());
  return archive_read_open_filename_w(a, name.c_str(), 64 * 1024);
}

struct ArchiveNameLocale::State {};

ArchiveNameLocale::ArchiveNameLocale() = default;
ArchiveNameLocale::~ArchiveNameLocale() = default;

}  // namespace mirvald
