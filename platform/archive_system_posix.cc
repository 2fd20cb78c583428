/*
 * Opens an archive by its byte path and reads entry names as UTF-8, under a thread locale that is
 * swapped in and later put back.
 */
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "platform/archive_system.h"

namespace mirvald {

int OpenArchiveFile(archive* a, const std::string& native) {
  return archive_read_open_filename(a, native.c_str(), 64 * 1024);
}

std::optional<std::string> EntryNameUtf8(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8);
}

struct ArchiveNameLocale::State {
  locale_t utf8 = nullptr;
  locale_t previous = nullptr;
};

ArchiveNameLocale::ArchiveNameLocale() : state_(std::make_unique<State>()) {
  state_->utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // Without a C.UTF-8 locale the thread keeps its own, and the destructor has nothing to undo.
  if (state_->utf8 != nullptr) state_->previous = uselocale(state_->utf8);
}

ArchiveNameLocale::~ArchiveNameLocale() {
  if (state_->utf8 == nullptr) return;
  // The thread must leave the locale before it is freed.
  uselocale(state_->previous);
  freelocale(state_->utf8);
}

}  // namespace mirvald
