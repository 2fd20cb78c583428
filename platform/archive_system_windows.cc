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

// libarchive 3.6 converts between the UTF-16 and the UTF-8 forms through
// the ANSI code page, which cannot hold most names: the UTF-16 form where
// the reader made one (or it converts exactly), else the UTF-8 form where
// the reader made that (rar 5).
std::optional<std::string> EntryNameUtf8(archive_entry* entry) {
  if (const wchar_t* wide = archive_entry_pathname_w(entry)) {
    const std::wstring_view w(wide);
    return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
  }
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  return std::nullopt;
}

struct ArchiveNameLocale::State {};

ArchiveNameLocale::ArchiveNameLocale() = default;
ArchiveNameLocale::~ArchiveNameLocale() = default;

}  // namespace mirvald
