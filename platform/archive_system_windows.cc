#include <archive.h>
#include <archive_entry.h>

#include <string>

#include "platform/archive_system.h"
#include "platform/text.h"

namespace mirvald {

int OpenArchiveFile(archive* a, const std::string& native) {
  const std::u16string wide = Utf8ToUtf16(native);
  const std::wstring name(wide.begin(), wide.end());
  return archive_read_open_filename_w(a, name.c_str(), 64 * 1024);
}

// libarchive 3.6 makes the UTF-8 form through the ANSI code page, which
// cannot hold most names: taken from the UTF-16 form here.
std::optional<std::string> EntryNameUtf8(archive_entry* entry) {
  const wchar_t* wide = archive_entry_pathname_w(entry);
  if (wide == nullptr) return std::nullopt;
  const std::wstring_view w(wide);
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

struct ArchiveNameLocale::State {};

ArchiveNameLocale::ArchiveNameLocale() = default;
ArchiveNameLocale::~ArchiveNameLocale() = default;

}  // namespace mirvald
