#include "catalogue/catalogue.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "catalogue/catalogue_keys.h"
#include "catalogue/package_file.h"
#include "catalogue/package_info.h"
#include "catalogue/profiles.h"
#include "formats/file_ops.h"
#include "formats/info_text.h"
#include "formats/ini_file.h"
#include "formats/pending_names.h"
#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "platform/error.h"
#include "platform/fast_paths.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "platform/tree_discard.h"

namespace mirvald {
namespace {

constexpr std::string_view kInfoFile = ".\\temp\\info.txt";
constexpr std::string_view kPreviewFile = ".\\temp\\preview.gif";

// The escape character of stored descriptions.
constexpr char kEscape = '\\';

std::string Join(std::string_view a, std::string_view b,
                 std::string_view c = {}) {
  std::string s(a);
  s.append(b);
  s.append(c);
  return s;
}

// A package path names a file in the game folder as the program writes
// names, or one anywhere as the system writes it (a file chosen in a
// dialog, a path given to the tool).
std::optional<std::string> PackageNative(const GameFolder& dir,
                                         std::string_view path) {
  if (std::optional<std::string> native = dir.Resolve(path)) return native;
  if (IsNativeAbsolute(path)) return std::string(path);
  return std::nullopt;
}

// The failure of reading info.txt's six head lines one after the other,
// each time the first line taken and deleted: the line list's index error
// for line 0, with how many lines there were.
[[noreturn]] void ThrowShortInfo(int count) {
  try {
    TStringList().Get(0);
  } catch (const Error& e) {
    throw Error(e.message(),
                "В info.txt строк: " + std::to_string(count) +
                    ", а нужно не меньше шести (имя файла, название, тип, "
                    "автор, версия, версия игры).");
  }
  throw Error("List index out of bounds (0)");
}

TIniFile ModList(const GameFolder& dir) {
  return TIniFile(dir, std::string(kModList),
                  TIniFile::Durability::kSyncRename);
}

}  // namespace

bool LooksLikeGameFolder(const GameFolder& dir) {
  std::optional<std::string> mods = dir.Resolve(kModsFolder);
  return FileExists(dir, ".\\bin\\XR_3DA.exe") || FileExists(dir, kModList) ||
         (mods && IsFolder(*mods));
}

std::string ModPackagePath(std::string_view file_name) {
  return Join(kModsFolder, file_name, ".mvmd");
}

std::string ModPicturePath(std::string_view file_name) {
  return Join(kPicturesFolder, file_name, ".gif");
}

void CreateWorkFolders(const GameFolder& dir) {
  // Trees that a killed run had not finished deleting.
  if (FastPathsEnabled()) DiscardLeftOvers(dir.root());
  ForceDirectories(dir, Join(kWorkFolder, "\\"));
  ForceDirectories(dir, kPicturesFolder);
  ForceDirectories(dir, kModsFolder);
  RemoveStaleTemporaries(dir);
  try {
    FinishProfileSwitch(dir);
  } catch (const Error&) {
    // Tried again before any profile operation, which reports it.
  }
}

void RemoveStaleTemporaries(const GameFolder& dir) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto sweep = [&](std::string_view folder, std::string_view lead) {
    std::optional<std::string> native = dir.Resolve(folder);
    if (!native) return;
    for (const std::string& name : ListFolder(*native)) {
      if (!IsTemporaryName(name) ||
          (!lead.empty() &&
           !(name.size() > lead.size() &&
             EqualsNoCase(std::string_view(name).substr(0, lead.size()),
                          lead)))) {
        continue;
      }
      const std::string path = JoinNative(*native, name);
      EntryInfo info;
      if (Inspect(path, false, &info) != 0) continue;
      if (info.kind != EntryKind::kFile && info.kind != EntryKind::kLink) {
        continue;
      }
      if (now - info.modified < kStaleTemporaryAge.count()) continue;
      RemoveFile(path);
    }
  };
  // Beside modlist.ini only its own; in the two catalogue folders all ours.
  sweep(".", ".modlist.ini.mirvald");
  sweep(kModsFolder, "");
  sweep(kPicturesFolder, "");
  sweep(kProfilesFolder, "");
}

void RemoveWorkFolder(const GameFolder& dir) {
  if (FastPathsEnabled()) {
    // Gone at once; deleted while the program goes on.
    std::optional<std::string> work = dir.Resolve(kWorkFolder);
    if (work && !IsWithinNative(dir.root(), *work)) DiscardTree(*work);
    return;
  }
  ShellDeleteFolder(dir, kWorkFolder);
}

void unzip(const GameFolder& dir, std::string_view package_path) {
  unzip(dir, package_path, nullptr);
}

void unzip(const GameFolder& dir, std::string_view package_path,
           ExtractionAhead* ahead, ExtractionAhead* next) {
  std::optional<std::string> archive = PackageNative(dir, package_path);
  std::optional<std::string> work = dir.Resolve(kWorkFolder);
  if (!archive || !work) return;
  ExtractFlat(*archive, *work, ahead, next);
}

std::unique_ptr<PendingNames> UnzipNamingLater(
    const GameFolder& dir, std::string_view package_path,
    ExtractionAhead* ahead, ExtractionAhead* next,
    const std::vector<std::string>& order) {
  std::optional<std::string> archive = PackageNative(dir, package_path);
  std::optional<std::string> work = dir.Resolve(kWorkFolder);
  if (!archive || !work) return nullptr;
  return ExtractFlatNamingLater(*archive, *work, ahead, next, order);
}

std::unique_ptr<ExtractionAhead> UnzipAhead(const GameFolder& dir,
                                            std::string_view package_path) {
  std::optional<std::string> archive = PackageNative(dir, package_path);
  std::optional<std::string> work = dir.Resolve(kWorkFolder);
  if (!archive || !work) return nullptr;
  return ExtractAhead(*archive, *work);
}

std::vector<ModEntry> RefreshModList(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kModList));
  std::vector<ModEntry> entries;
  // A section without a readable Enabled takes the mark of the one before.
  bool running = false;
  for (std::string& name : ini.ReadSections()) {
    running = ini.ReadBool(name, kEnabledKey, running);
    entries.push_back({std::move(name), running});
  }
  return entries;
}

InstallResult InstallMod(const GameFolder& dir, std::string_view package_path,
                         InstallMode mode) {
  return InstallMod(dir, package_path, mode, kModList);
}

InstallResult InstallMod(const GameFolder& dir, std::string_view package_path,
                         InstallMode mode, std::string_view list_file) {
  auto refuse = [](std::string reason) {
    return InstallResult{false, false, std::string(kBadPackage),
                         std::move(reason)};
  };
  // Only this package's own files count: a left-over that cannot be
  // removed is not taken for one.
  if (!RemoveLeftOver(dir, kInfoFile)) {
    const int error = errno;
    return refuse("Не удаётся удалить \"" + dir.DisplayPath(kInfoFile) +
                  "\", оставшийся от прежнего пакета: " + SystemReason(error) +
                  ".");
  }
  const bool own_preview = RemoveLeftOver(dir, kPreviewFile);
  const std::optional<std::string> archive = PackageNative(dir, package_path);
  unzip(dir, package_path);
  if (!FileExists(dir, kInfoFile)) {
    return refuse(archive ? MissingMemberReason(dir, *archive, "info.txt")
                          : "Нет файла \"" + std::string(package_path) + "\".");
  }

  // Read no further than its head and a description of a sane length.
  std::optional<std::string> info_native = dir.Resolve(kInfoFile);
  if (!info_native) throw CannotOpenFile(dir.DisplayPath(kInfoFile), ENOENT);
  std::string info_bytes;
  bool more = false;
  int read_error = 0;
  if (!ReadFileHead(*info_native, kInfoReadLimit, &info_bytes, &more,
                    &read_error)) {
    throw CannotOpenFile(*info_native, read_error);
  }
  InfoLines read = SplitInfo(info_bytes, more);
  info_bytes.clear();
  info_bytes.shrink_to_fit();
  std::optional<PackageInfo> info = ReadPackageInfo(read.lines);
  if (!info) ThrowShortInfo(static_cast<int>(read.lines.size()));
  read.lines.clear();
  const std::string file_name(TrimBlanks(info->file_name));
  const std::string mod_name(TrimBlanks(info->mod_name));
  if (!UsableFileName(file_name)) {
    return refuse(
        "Строка 1 info.txt (имя файла пакета) пуста или содержит \\ / : * ? "
        "\" < > | либо управляющие символы.");
  }
  if (!UsableModName(mod_name)) {
    return refuse("Строка 2 info.txt (название мода) пуста.");
  }
  const std::string description = info->DescriptionText();

  // The package and its picture must be stored before the catalogue names
  // them; a copy that fails (a name too long, a full disk) ends the
  // installation with the system's reason and writes no key.
  auto store = [&](const std::optional<std::string>& from,
                   std::string_view target) {
    std::optional<std::string> to = dir.Resolve(target);
    const int error = !to ? ENOENT : StoreCatalogueCopy(*from, *to);
    if (error != 0) throw CannotCreateFile(dir.DisplayPath(target), error);
  };
  store(archive, ModPackagePath(file_name));
  if (own_preview && FileExists(dir, kPreviewFile)) {
    store(dir.Resolve(kPreviewFile), ModPicturePath(file_name));
  }

  TIniFile ini(dir, std::string(list_file), TIniFile::Durability::kSyncRename);
  const bool installed = ini.SectionExists(mod_name);
  if (installed && mode == InstallMode::kNew) {
    return {false, false, std::string(kAlreadyInstalled), ""};
  }
  // The keys reach the file in one replacement: a crash leaves the
  // catalogue without the section or with all of it, or (an update) with
  // the old entry or the new one. An update leaves Enabled and the
  // section's place as they are.
  const std::string description_value = EscapeDescription(description);
  const TIniFile::KeyValue keys[] = {
      {kEnabledKey, "1"},
      {kFileNameKey, file_name},
      {kTypeKey, info->type},
      {kAuthorKey, info->author},
      {kVersionKey, info->version},
      {kGameVersionKey, info->game_version},
      {kDescriptionKey, description_value},
  };
  ini.WriteStrings(mod_name,
                   installed ? std::span(keys).subspan(1) : std::span(keys));
  InstallResult done{true, installed, "", ""};
  done.info_cut = read.cut;
  return done;
}

void StoreMark(const GameFolder& dir, std::string_view name, bool marked) {
  ModList(dir).WriteBool(name, kEnabledKey, marked);
}

void MarkAll(const GameFolder& dir, const std::vector<ModEntry>& entries,
             bool marked) {
  // Every write reaches the file before the next one.
  TIniFile ini = ModList(dir);
  for (const ModEntry& e : entries) ini.WriteBool(e.name, kEnabledKey, marked);
}

void InvertMarks(const GameFolder& dir, const std::vector<ModEntry>& entries) {
  TIniFile ini = ModList(dir);
  for (const ModEntry& e : entries) {
    ini.WriteBool(e.name, kEnabledKey, !e.marked);
  }
}

void EraseMod(const GameFolder& dir, std::string_view name) {
  ModList(dir).EraseSection(name);
}

std::string EscapeDescription(std::string_view text) {
  // Blanks at either end and a quote at the start are escaped as well: the
  // profile file trims values and removes a pair of outer quotes.
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  const bool plain = text.find_first_of("\r\n\\") == std::string_view::npos &&
                     (text.empty() || (first == 0 && last == text.size() - 1 &&
                                       text[0] != '"' && text[0] != '\''));
  if (plain) return std::string(text);
  std::string stored(kEscapedDescription);
  stored.reserve(text.size() + text.size() / 16 + stored.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool edge = first == std::string_view::npos || i < first || i > last;
    if (c == '\r') {
      stored += "\\r";
    } else if (c == '\n') {
      stored += "\\n";
    } else if (c == kEscape) {
      stored += "\\\\";
    } else if (c == ' ' && edge) {
      stored += "\\s";
    } else if (c == '\t' && edge) {
      stored += "\\t";
    } else if ((c == '"' || c == '\'') && i == first) {
      stored += kEscape;
      stored += c;
    } else {
      stored += c;
    }
  }
  return stored;
}

std::string UnescapeDescription(std::string_view stored) {
  if (stored.starts_with(kEscapedDescription)) {
    stored.remove_prefix(kEscapedDescription.size());
  } else if (!stored.ends_with("\\r\\n")) {
    return std::string(stored);
  }
  std::string text;
  text.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c != kEscape || i + 1 == stored.size()) {
      text += c;
      continue;
    }
    switch (stored[i + 1]) {
      case 'r':
        text += '\r';
        break;
      case 'n':
        text += '\n';
        break;
      case 's':
        text += ' ';
        break;
      case 't':
        text += '\t';
        break;
      case kEscape:
      case '"':
      case '\'':
        text += stored[i + 1];
        break;
      default:
        // Not one of ours: kept as written.
        text += c;
        continue;
    }
    ++i;
  }
  return text;
}

}  // namespace mirvald
