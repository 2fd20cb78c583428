/*
 * Keeps several mod lists for one game folder. The active one is .\modlist.ini itself and has its
 * name in mirvald.ini; the others are .ini files in .\profiles\, each normally opening with a
 * record that gives the profile's name, so the file's own name is only a fallback. A switch moves
 * lists between these places in steps noted in mirvald.ini. The operations that change profiles
 * therefore call FinishProfileSwitch before they list them, to start from a finished state.
 * Refusals are returned as ProfileRefusal, while failures to write raise.
 */
#include "catalogue/profiles.h"

#include <algorithm>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/game_settings.h"
#include "formats/ini_file.h"
#include "formats/ini_text.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

constexpr std::string_view kIniExtension = ".ini";
// In bytes, counted after escaping: 40 Cyrillic letters of two bytes each fill it. The " (2)" of a
// taken name and the extension come on top.
constexpr size_t kMaxStem = 80;

// A profile file split into its record's name and the list after it.
struct ProfileFileParts {
  std::optional<std::string> name;
  std::string list;
};

// The end of the line that starts at pos, past its break.
size_t NextLine(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n' && text[pos - 1] != '\n') ++pos;
  return pos;
}

ProfileFileParts SplitProfileFile(std::string_view bytes) {
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first_end = NextLine(text, 0);
  std::string_view first = TrimBlanks(text.substr(0, first_end));
  while (!first.empty() && (first.back() == '\r' || first.back() == '\n')) {
    first.remove_suffix(1);
  }
  const std::string header = "[" + std::string(kProfileRecord) + "]";
  if (!EqualsNoCase(TrimBlanks(first), header)) {
    // A file without the record is a plain list, given back from bytes and not from text, so a
    // byte order mark in front stays in it.
    return {std::nullopt, std::string(bytes)};
  }
  // The record is the header and its Name line, exactly as written, so
  // every byte of the list after it (comments before its first section
  // too) is the list's.
  const size_t pos = NextLine(text, first_end);
  // Only these two lines are parsed, so a section of the same name further down in the list cannot
  // give the profile its name.
  const IniText record{std::string(text.substr(0, pos))};
  std::optional<std::string_view> name =
      record.Read(kProfileRecord, kProfileNameKey);
  if (!name) return {std::nullopt, std::string(bytes)};
  ProfileFileParts parts;
  // With an empty name the record is still cut off the list, but the profile counts as unnamed.
  if (!name->empty()) parts.name = std::string(*name);
  parts.list = std::string(text.substr(pos));
  return parts;
}

std::string ProfileFileText(std::string_view name, std::string_view list) {
  return "[" + std::string(kProfileRecord) + "]\r\n" +
         std::string(kProfileNameKey) + "=\"" + std::string(name) + "\"\r\n" +
         std::string(list);
}

std::string NativeOf(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> native = dir.Resolve(name);
  if (!native) throw CannotCreateFile(dir.DisplayPath(name), ENOENT);
  return *native;
}

// The bytes of a file; "" when it is missing; raises when it is there but
// cannot be read.
std::string ReadIfThere(const GameFolder& dir, std::string_view name) {
  const std::string native = NativeOf(dir, name);
  if (!EntryExists(native)) return {};
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(native, &bytes, &error)) {
    // An unreadable file must not pass for an empty one: a switch would otherwise save or take in
    // an empty list in place of the real one.
    throw CannotOpenFile(native, error);
  }
  return bytes;
}

void WriteSynced(const GameFolder& dir, std::string_view name,
                 std::string_view bytes) {
  const std::string native = NativeOf(dir, name);
  int error = 0;
  if (!ReplaceFileContent(native, bytes, true, &error)) {
    // Raising stops a switch before its next step and leaves its notes in place for
    // FinishProfileSwitch.
    throw CannotCreateFile(native, error);
  }
}

void RemoveProfileFile(const GameFolder& dir, std::string_view name) {
  const std::string native = NativeOf(dir, name);
  const int error = RemoveFile(native);
  if (error != 0 && error != ENOENT) {
    throw Error(
        Format("Cannot delete file \"%s\". %s", {native, SystemReason(error)}));
  }
}

// The profile files in .\profiles\, as listed, with their parts.
struct StoredProfile {
  Profile profile;
  ProfileFileParts parts;
};

std::vector<StoredProfile> StoredProfiles(const GameFolder& dir) {
  std::vector<StoredProfile> stored;
  std::optional<std::string> folder = dir.Resolve(kProfilesFolder);
  if (!folder || !IsFolder(*folder)) return stored;
  for (const std::string& file : ListFolder(*folder)) {
    // The length check keeps the subtraction below from wrapping and rules out a file called just
    // ".ini", which would give an empty name.
    if (IsTemporaryName(file) || file.size() <= kIniExtension.size() ||
        !EqualsNoCase(file.substr(file.size() - kIniExtension.size()),
                      kIniExtension)) {
      continue;
    }
    const std::string native = JoinNative(*folder, file);
    if (!IsFile(native)) continue;
    std::string bytes;
    int error = 0;
    if (!ReadWholeFile(native, &bytes, &error)) continue;
    StoredProfile s;
    s.parts = SplitProfileFile(bytes);
    // Without a name in its record, Hard.ini is listed as "Hard".
    s.profile.name = s.parts.name.value_or(
        file.substr(0, file.size() - kIniExtension.size()));
    s.profile.file = std::string(kProfilesFolder) + file;
    stored.push_back(std::move(s));
  }
  return stored;
}

bool SameName(std::string_view a, std::string_view b) {
  return FoldedName(a) == FoldedName(b);
}

// A file name in .\profiles\ for a new profile file, clear of every file
// there (letter case aside).
std::string FreeProfileFile(const GameFolder& dir, std::string_view name) {
  const std::string stem = ProfileFileStem(name);
  // Tries Hard.ini, then Hard (2).ini, Hard (3).ini and so on. Different names can share a stem,
  // because long ones are cut. Nothing is reserved: the name is free only until some file is
  // written there.
  for (int i = 1;; ++i) {
    std::string file = std::string(kProfilesFolder) + stem;
    if (i > 1) file += " (" + std::to_string(i) + ")";
    file += kIniExtension;
    if (!EntryExists(NativeOf(dir, file))) return file;
  }
}

void MakeProfilesFolder(const GameFolder& dir) {
  const std::string native = NativeOf(dir, kProfilesFolder);
  const int error = MakeFolders(native);
  if (error != 0 && !IsFolder(native)) throw CannotCreateFile(native, error);
}

std::string_view Trimmed(std::string_view name) { return TrimBlanks(name); }

// A name that a note of mirvald.ini may give: a file of .\profiles\ itself.
bool IsProfileFile(std::string_view name) {
  if (name.size() <= kProfilesFolder.size() ||
      !EqualsNoCase(name.substr(0, kProfilesFolder.size()), kProfilesFolder)) {
    return false;
  }
  const std::string_view file = name.substr(kProfilesFolder.size());
  return file.find_first_of("\\/") == std::string_view::npos && file != "." &&
         file != "..";
}

// The notes of a switch, once it is complete.
void ForgetNotes(const GameFolder& dir) {
  // The active profile's name in the same section stays. Should the notes outlive a finished
  // switch, the file they name is gone, and FinishProfileSwitch only drops them.
  TIniFile settings(dir, std::string(kSettingsFile));
  settings.DeleteKey(kProfilesSection, kSwitchingKey);
  settings.DeleteKey(kProfilesSection, kSavingKey);
}

bool IsDeviceName(std::string_view stem) {
  // Windows looks only at the part before the first dot, so "con.old" and "con .old" both count as
  // con.
  std::string base = FoldedCopy(stem.substr(0, stem.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (base == device) return true;
  }
  return base.size() == 4 &&
         (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

bool UsableProfileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxProfileName || !IsValidUtf8(name) ||
      HasControlCharacter(name)) {
    return false;
  }
  return TrimBlanks(name).size() == name.size();
}

// Turns a profile's name into a file name by writing characters that Windows forbids as '%' and
// two hex digits: "a/b" gives "a%2Fb". The '%' itself is escaped as well, so the name "a%2Fb"
// gives "a%252Fb" and the two stay apart.
std::string ProfileFileStem(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  auto escaped = [&](unsigned char c) {
    return std::string{'%', kHex[c >> 4], kHex[c & 15]};
  };
  std::string stem;
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A whole character: a lead byte and its continuation bytes.
    size_t len = 1;
    while (i + len < name.size() &&
           (static_cast<unsigned char>(name[i + len]) & 0xC0) == 0x80) {
      ++len;
    }
    std::string piece;
    if (c < 0x20 || c == 0x7F ||
        std::string_view("<>:\"/\\|?*%").find(static_cast<char>(c)) !=
            std::string_view::npos) {
      piece = escaped(c);
    } else {
      piece = std::string(name.substr(i, len));
    }
    // Stops ahead of a piece that does not fit, so neither a letter nor an escape is cut: with 79
    // bytes so far, a two-byte letter ends the stem at 79.
    if (stem.size() + piece.size() > kMaxStem) break;
    stem += piece;
    i += len;
  }
  // Windows drops a final dot or blank from a name.
  if (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) {
    // "v1." becomes "v1%2E", which may pass kMaxStem by two bytes.
    const unsigned char last = static_cast<unsigned char>(stem.back());
    stem.pop_back();
    stem += escaped(last);
  }
  if (stem.empty()) stem = "_";
  // Checked last, on the finished stem: "con" becomes "_con".
  if (IsDeviceName(stem)) stem.insert(0, "_");
  return stem;
}

std::vector<Profile> ListProfiles(const GameFolder& dir) {
  const std::string active = ActiveProfile(dir);
  std::vector<Profile> profiles = {{active, std::string(kModList), true}};
  std::vector<Profile> others;
  for (StoredProfile& s : StoredProfiles(dir)) {
    // A copy of the active list that a switch left is no profile of its own.
    if (SameName(s.profile.name, active)) continue;
    others.push_back(std::move(s.profile));
  }
  std::stable_sort(others.begin(), others.end(),
                   [](const Profile& a, const Profile& b) {
                     return FoldedName(a.name) < FoldedName(b.name);
                   });
  profiles.insert(profiles.end(), others.begin(), others.end());
  return profiles;
}

// An exact match wins over one that differs in letter case, so both of two such profiles can be
// reached. The result points into profiles and is valid only as long as that vector is kept
// unchanged.
const Profile* FindProfile(const std::vector<Profile>& profiles,
                           std::string_view name) {
  name = Trimmed(name);
  for (const Profile& p : profiles) {
    if (p.name == name) return &p;
  }
  for (const Profile& p : profiles) {
    if (SameName(p.name, name)) return &p;
  }
  return nullptr;
}

std::string ProfileListText(const GameFolder& dir, const Profile& profile) {
  std::string bytes = ReadIfThere(dir, profile.file);
  if (profile.active) return bytes;
  return SplitProfileFile(bytes).list;
}

ProfileRefusal CreateProfileWithList(const GameFolder& dir,
                                     std::string_view name,
                                     std::string_view list) {
  FinishProfileSwitch(dir);
  name = Trimmed(name);
  if (!UsableProfileName(name)) return ProfileRefusal::kBadName;
  if (FindProfile(ListProfiles(dir), name) != nullptr) {
    return ProfileRefusal::kExists;
  }
  MakeProfilesFolder(dir);
  WriteSynced(dir, FreeProfileFile(dir, name), ProfileFileText(name, list));
  return ProfileRefusal::kDone;
}

ProfileRefusal CreateProfile(const GameFolder& dir, std::string_view name,
                             bool copy) {
  const std::string list = copy ? ReadIfThere(dir, kModList) : std::string();
  return CreateProfileWithList(dir, name, list);
}

ProfileRefusal ReplaceProfileList(const GameFolder& dir, std::string_view name,
                                  std::string_view list) {
  // An unfinished switch would later write its own list over modlist.ini and undo the replacement,
  // so it is finished first.
  FinishProfileSwitch(dir);
  const std::vector<Profile> profiles = ListProfiles(dir);
  const Profile* p = FindProfile(profiles, name);
  if (p == nullptr) return ProfileRefusal::kMissing;
  WriteSynced(dir, p->file,
              p->active ? std::string(list) : ProfileFileText(p->name, list));
  return ProfileRefusal::kDone;
}

// The steps, each a whole replacement or removal: (0) mirvald.ini notes the
// new profile file that (1) writes the active list to under its name; (2)
// mirvald.ini names the chosen profile active and the file being taken in;
// (3) .\modlist.ini gets that file's list; (4) the file is removed; (5) the
// notes go. FinishProfileSwitch redoes (3) to (5) after (2), and removes the
// file of (1) when (2) was not reached.
ProfileRefusal SwitchProfile(const GameFolder& dir, std::string_view name) {
  FinishProfileSwitch(dir);
  const std::vector<Profile> profiles = ListProfiles(dir);
  const Profile* target = FindProfile(profiles, name);
  if (target == nullptr) return ProfileRefusal::kMissing;
  if (target->active) return ProfileRefusal::kDone;
  const Profile& active = profiles.front();
  // Read before anything is written, so a file that cannot be read leaves all as it was.
  const std::string target_list = ProfileListText(dir, *target);

  MakeProfilesFolder(dir);
  // Going from A to B, A's list is saved as A.ini, or A (2).ini when that exists, and B's file is
  // removed at the end.
  const std::string saved = FreeProfileFile(dir, active.name);
  // The note goes out before the file: a stop in between leaves a note of a missing file, which is
  // harmless, and not a copy that nothing refers to.
  TIniFile(dir, std::string(kSettingsFile), TIniFile::Durability::kSyncRename)
      .WriteString(kProfilesSection, kSavingKey, saved);
  WriteSynced(dir, saved,
              ProfileFileText(active.name, ReadIfThere(dir, kModList)));
  {
    TIniFile settings(dir, std::string(kSettingsFile),
                      TIniFile::Durability::kSyncRename);
    const std::string active_value = ActiveProfileValue(target->name);
    // These belong in one write. A new active name without the note of the file to take in would
    // leave the old profile's list under the new name. The emptied kSavingKey makes the copy of
    // step (1) a profile to keep.
    const TIniFile::KeyValue keys[] = {{kActiveProfileKey, active_value},
                                       {kSwitchingKey, target->file},
                                       {kSavingKey, ""}};
    settings.WriteStrings(kProfilesSection, keys);
  }
  // The list has to be in modlist.ini before its file goes; until then that file is what
  // FinishProfileSwitch takes it from.
  WriteSynced(dir, kModList, target_list);
  RemoveProfileFile(dir, target->file);
  ForgetNotes(dir);
  return ProfileRefusal::kDone;
}

ProfileRefusal RenameProfile(const GameFolder& dir, std::string_view from,
                             std::string_view to) {
  FinishProfileSwitch(dir);
  to = Trimmed(to);
  const std::vector<Profile> profiles = ListProfiles(dir);
  const Profile* p = FindProfile(profiles, from);
  if (p == nullptr) return ProfileRefusal::kMissing;
  if (!UsableProfileName(to)) return ProfileRefusal::kBadName;
  const Profile* other = FindProfile(profiles, to);
  // Finding p itself is no clash, so "hard" can be renamed to "Hard".
  if (other != nullptr && other != p) return ProfileRefusal::kExists;
  if (p->name == to) return ProfileRefusal::kDone;
  if (p->active) {
    SetActiveProfile(dir, to);
  } else {
    // The file keeps its old name: the record decides what the profile is called.
    WriteSynced(dir, p->file, ProfileFileText(to, ProfileListText(dir, *p)));
  }
  return ProfileRefusal::kDone;
}

ProfileRefusal DeleteProfile(const GameFolder& dir, std::string_view name) {
  FinishProfileSwitch(dir);
  const std::vector<Profile> profiles = ListProfiles(dir);
  const Profile* p = FindProfile(profiles, name);
  if (p == nullptr) return ProfileRefusal::kMissing;
  // The file of the active profile is modlist.ini itself, which must not be removed here.
  if (p->active) return ProfileRefusal::kIsActive;
  RemoveProfileFile(dir, p->file);
  return ProfileRefusal::kDone;
}

void FinishProfileSwitch(const GameFolder& dir) {
  std::string taking, saving;
  bool noted = false;
  for (const auto& [key, value] : TIniFile(dir, std::string(kSettingsFile))
                                      .ReadSection(kProfilesSection)) {
    if (EqualsNoCase(key, kSwitchingKey)) taking = value;
    if (EqualsNoCase(key, kSavingKey)) saving = value;
    // A key with an empty value counts too, as step (2) leaves kSavingKey; it is then deleted
    // below.
    noted |= EqualsNoCase(key, kSwitchingKey) || EqualsNoCase(key, kSavingKey);
  }
  if (!noted) return;
  if (!taking.empty()) {
    // Only a file of .\profiles\ itself is ever taken in, and only while
    // it is the profile that mirvald.ini names active.
    if (IsProfileFile(taking)) {
      const ProfileFileParts parts = SplitProfileFile(ReadIfThere(dir, taking));
      // A stale note, whose file is gone or carries another name, changes no list. Writing the
      // list a second time does no harm, since the file is removed only afterwards.
      if (parts.name && SameName(*parts.name, ActiveProfile(dir))) {
        WriteSynced(dir, kModList, parts.list);
        RemoveProfileFile(dir, taking);
      }
    }
  } else if (IsProfileFile(saving)) {
    // The active list was being saved: a copy of it is no profile of its
    // own.
    const ProfileFileParts parts = SplitProfileFile(ReadIfThere(dir, saving));
    // The copy is removed only when it matches modlist.ini byte for byte; if the two differ, its
    // list exists nowhere else for certain, and the file stays.
    if (parts.name && SameName(*parts.name, ActiveProfile(dir)) &&
        parts.list == ReadIfThere(dir, kModList)) {
      RemoveProfileFile(dir, saving);
    }
  }
  // Reached also when a note was not followed, so that it is not tried again.
  ForgetNotes(dir);
}

}  // namespace mirvald
