#include "formats/ini_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "formats/convert.h"
#include "formats/ini_text.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"

namespace mirvald {

class TIniFile::Content {
 public:
  IniText text;                       // the file's bytes, as read or written
  std::optional<std::string> native;  // nullopt: the name names nothing
  int read_error = 0;                 // the file is there but could not be read
  bool have_stamp = false;
  FileStamp stamp;

  void Read(const GameFolder& dir, const std::string& file_name) {
    native = dir.Resolve(file_name);
    if (!native) return;
    int error_number = 0;
    std::string bytes;
    if (ReadWholeFile(*native, &bytes, &error_number, &stamp)) {
      have_stamp = true;
      text.Assign(std::move(bytes));
    } else if (error_number != ENOENT && error_number != ENOTDIR) {
      read_error = error_number;
    }
  }

  // True when the file on disk is no longer the one read (another writer
  // replaced, created or removed it).
  bool Stale() const {
    if (!native) return false;
    FileStamp now;
    bool exists = GetFileStamp(*native, &now);
    return exists != have_stamp || (exists && !(now == stamp));
  }
};

TIniFile::TIniFile(const GameFolder& dir, std::string file_name,
                   Durability durability)
    : dir_(dir), file_name_(std::move(file_name)), durability_(durability) {}

// Every write has reached the file when its call returned: nothing is
// pending here.
TIniFile::~TIniFile() = default;

TIniFile::Content& TIniFile::Load() {
  if (!content_) {
    content_ = std::make_unique<Content>();
    content_->Read(dir_, file_name_);
  }
  return *content_;
}

namespace {

// error_number: the system's reason, for the error's second line (0: none).
[[noreturn]] void ThrowUnableToWrite(const std::string& file_name,
                                     int error_number = 0) {
  throw Error(Format("Unable to write to %s", {file_name}),
              error_number != 0 ? SystemReason(error_number) : "");
}

}  // namespace

// Writes are made on the file as it is now: when another writer replaced it
// since it was read, it is read again first.
TIniFile::Content& TIniFile::LoadForWrite() {
  if (content_ && content_->Stale()) content_.reset();
  return Load();
}

void TIniFile::Store(std::string bytes) {
  Content& c = *content_;
  if (!c.native) ThrowUnableToWrite(file_name_);
  if (c.read_error != 0) ThrowUnableToWrite(file_name_, c.read_error);
  int error_number = 0;
  if (!ReplaceFileContent(*c.native, bytes,
                          durability_ == Durability::kSyncRename,
                          &error_number)) {
    // The file may have been replaced all the same (a failed folder sync).
    content_.reset();
    ThrowUnableToWrite(file_name_, error_number);
  }
  c.text.Assign(std::move(bytes));
  c.have_stamp = GetFileStamp(*c.native, &c.stamp);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) {
  return std::string(Load().text.Read(section, key).value_or(def));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t def) {
  std::optional<std::string_view> value = Load().text.Read(section, key);
  if (!value) return def;
  return TryStrToInt(*value).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key,
                        bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  if (!IniText::CanWrite(section, key, value)) ThrowUnableToWrite(file_name_);
  Content& c = LoadForWrite();
  std::optional<std::string> out = c.text.WithValue(section, key, value);
  if (!out) return;
  Store(std::move(*out));
}

void TIniFile::WriteStrings(std::string_view section,
                            std::span<const KeyValue> keys) {
  for (const auto& [key, value] : keys) {
    if (!IniText::CanWrite(section, key, value)) {
      ThrowUnableToWrite(file_name_);
    }
  }
  Content& c = LoadForWrite();
  IniText text(c.text.text());
  bool changed = false;
  for (const auto& [key, value] : keys) {
    if (std::optional<std::string> out = text.WithValue(section, key, value)) {
      text.Assign(std::move(*out));
      changed = true;
    }
  }
  if (changed) Store(text.text());
}

void TIniFile::WriteBool(std::string_view section, std::string_view key,
                         bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() {
  return Load().text.Sections();
}

bool TIniFile::SectionExists(std::string_view section) {
  return Load().text.SectionHasKeys(section);
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(
    std::string_view section) {
  return Load().text.Keys(section);
}

void TIniFile::EraseSection(std::string_view section) {
  Content& c = LoadForWrite();
  // A file that is there but cannot be read may hold the section: that is a
  // failure to erase it, not a section that is missing.
  if (c.read_error != 0) ThrowUnableToWrite(file_name_, c.read_error);
  std::optional<std::string> out = c.text.WithoutSection(section);
  if (!out) return;
  Store(std::move(*out));
}

bool TIniFile::MoveSection(size_t from, size_t to) {
  Content& c = LoadForWrite();
  if (c.read_error != 0) ThrowUnableToWrite(file_name_);
  std::optional<std::string> out = c.text.WithSectionMoved(from, to);
  if (!out) return false;
  Store(std::move(*out));
  return true;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Content& c = LoadForWrite();
  std::optional<std::string> out = c.text.WithoutKey(section, key);
  if (!out) return;
  try {
    Store(std::move(*out));
  } catch (const Error&) {
    // Deleting a key reports nothing; the file stays as it was.
  }
}

}  // namespace mirvald
