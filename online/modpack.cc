/*
 * Turns a profile's mod list into a modpack, a JSON text that gives each package's SHA-256 and
 * size, and turns such a file back into a profile. MakeModpack measures the installed packages,
 * and WriteModpack stores the JSON alone or zipped together with them. ImportModpack checks the
 * whole JSON, gathers the packages into a hidden folder and installs them into a separate list,
 * which becomes the profile's as the last step. Whatever its source, a package is accepted only by
 * hash and size. Problems with the modpack come back in the result, while files that cannot be
 * written throw.
 */
#include "online/modpack.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "catalogue/profiles.h"
#include "formats/convert.h"
#include "formats/file_ops.h"
#include "formats/ini_file.h"
#include "formats/ini_text.h"
#include "formats/json.h"
#include "formats/sha256.h"
#include "formats/shell_ops.h"
#include "formats/zip.h"
#include "formats/zip_writer.h"
#include "online/online_catalogue.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/fs_path.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// Where an import gathers the packages before any is installed. A hidden
// name, so that no member of a package extracted into .\temp meets it.
constexpr std::string_view kImportFolder = ".\\temp\\.modpack";
// Lies inside the import folder, so it goes whenever that folder is deleted and a new import does
// not add to the list of an earlier one.
constexpr std::string_view kImportList = ".\\temp\\.modpack\\list.ini";

// Sections with their marks as the installed-mods list reads them (a
// section without a readable Enabled takes the mark of the one before).
std::vector<ModEntry> Entries(const IniText& list) {
  // Enabled values of 1, missing and 0 give the marks true, true and false. A value that is no
  // number also keeps the mark before it, and a first section without one is unmarked.
  std::vector<ModEntry> entries;
  bool running = false;
  for (std::string& name : list.Sections()) {
    if (std::optional<std::string_view> v = list.Read(name, kEnabledKey)) {
      running = TryStrToInt(*v).value_or(running ? 1 : 0) != 0;
    }
    // The name is moved out only here, after Read has used it for the lookup.
    entries.push_back({std::move(name), running});
  }
  return entries;
}

std::string ReadKey(const IniText& list, std::string_view section,
                    std::string_view key) {
  // A missing key and an empty value both come back as "", so callers cannot tell them apart.
  return std::string(list.Read(section, key).value_or(""));
}

// A package by its SHA-256 (lower case) and size.
std::string PackageKey(std::string_view sha256, uint64_t size) {
  // Used as a map key and compared byte by byte, so a hash in capitals would never be found;
  // callers have to pass it in lower case.
  return std::string(sha256) + ":" + std::to_string(size);
}

// The packages that a fetched catalogue offers with an address and both
// checks: each one's PackageKey and URL, in the catalogue's order.
std::vector<std::pair<std::string, std::string>> CheckedOffers(
    const GameFolder& dir, const std::string& file) {
  std::vector<std::pair<std::string, std::string>> offers;
  TIniFile ini(dir, file);
  for (const std::string& section : ini.ReadSections()) {
    OfferedPackage offer = ReadOfferedPackage(dir, file, section);
    // Without a size and a hash no key can be built to match a modpack's entry, and without an
    // address there is nothing to fetch, so such sections are passed over.
    if (offer.url.empty() || !offer.check || !offer.check->size ||
        offer.check->sha256.empty()) {
      continue;
    }
    // Catalogues may write the hash in capitals. It is folded here because the entries of a
    // modpack hold theirs in lower case.
    offers.emplace_back(
        PackageKey(FoldedCopy(offer.check->sha256), *offer.check->size),
        std::move(offer.url));
  }
  return offers;
}

// The size and SHA-256 of a package in .\mods\; false when it is missing.
bool MeasureInstalled(const GameFolder& dir, std::string_view file_name,
                      uint64_t* size, std::string* sha256) {
  // Each step needs the one before it: the name has to resolve, then be a file, then be readable.
  // The outputs count only when the result is true.
  std::optional<std::string> native = dir.Resolve(ModPackagePath(file_name));
  return native && IsFile(*native) && MeasureFile(*native, size, sha256);
}

// ---------------------------------------------------------------- reading

class EntryReader {
 public:
  // Keeps references to the JSON object and the error text, so both have to outlive the reader.
  // Messages count entries from 1: index 0 becomes "entry 1".
  EntryReader(const JsonValue& object, size_t index, std::string* error)
      : object_(object),
        where_("entry " + std::to_string(index + 1)),
        error_(error) {}

  // Gives false in each case, so a check can store its message and leave with a single return
  // statement.
  bool Fail(const std::string& reason) {
    *error_ = where_ + ": " + reason;
    return false;
  }

  // A string member; optional ones give "" when missing or null.
  bool Text(std::string_view name, bool required, std::string* out) {
    const JsonValue* v = object_.Find(name);
    // Only an optional member may be null. A required one that is null is present, so it goes on
    // to the next check and is reported as no string.
    if (v == nullptr || (!required && v->is(JsonValue::Kind::kNull))) {
      if (required) return Fail(std::string(name) + " is missing");
      out->clear();
      return true;
    }
    if (!v->is(JsonValue::Kind::kString)) {
      return Fail(std::string(name) + " is no string");
    }
    // JSON escapes can put a line break or a NUL into a string. Refused here, they cannot reach
    // the file names and one-line reports made from these texts.
    if (HasControlCharacter(v->text())) {
      return Fail(std::string(name) + " holds a control character");
    }
    *out = v->text();
    return true;
  }

  // Fills *e step by step and stops at the first problem, so after false it may be half filled and
  // has to be dropped, as ParseModpack does.
  bool Read(ModpackEntry* e) {
    if (!object_.is(JsonValue::Kind::kObject)) return Fail("no object");
    if (!Text("section", true, &e->section) ||
        !Text(kFileNameKey, true, &e->file_name) ||
        !Text(kVersionKey, false, &e->version) ||
        !Text(kTypeKey, false, &e->type) || !Text("sha256", true, &e->sha256) ||
        !Text("url", false, &e->url)) {
      return false;
    }
    // Blanks at either end are refused, not cut off, so the name in the modpack is exactly the one
    // used later.
    if (!UsableModName(e->section) || TrimBlanks(e->section) != e->section) {
      return Fail("section \"" + e->section + "\" is no mod name");
    }
    // The name comes without its extension and is built into paths, with .mvmd added for the
    // bundle's member. It therefore has to be a plain file name before anything uses it.
    if (!UsableFileName(e->file_name) ||
        TrimBlanks(e->file_name) != e->file_name) {
      return Fail("ModFName \"" + e->file_name +
                  "\" is no file name of the mods folder");
    }
    if (!IsSha256Hex(e->sha256)) return Fail("sha256 is not 64 hex digits");
    // Later comparisons with computed hashes are exact and expect lower case, so capitals in the
    // JSON are folded once here.
    for (char& c : e->sha256) c = FoldCase(c);
    if (!e->url.empty() && !UsableCatalogueUrl(e->url)) {
      return Fail("url is no http or https address");
    }
    const JsonValue* marked = object_.Find("marked");
    // Only true and false are accepted; a number such as 1 or the text "true" fails, and there is
    // no default.
    if (marked == nullptr || !marked->is(JsonValue::Kind::kBool)) {
      return Fail("marked is missing or no true/false");
    }
    e->marked = marked->boolean();
    const JsonValue* size = object_.Find("size");
    std::optional<uint64_t> bytes = size ? size->Unsigned() : std::nullopt;
    // The upper bound keeps the size within a signed 64-bit number as well. A missing, negative or
    // fractional size gives no value and ends here too.
    if (!bytes || *bytes > static_cast<uint64_t>(INT64_MAX)) {
      return Fail("size is missing or no number of bytes");
    }
    e->size = *bytes;
    return true;
  }

 private:
  const JsonValue& object_;
  std::string where_;
  std::string* error_;
};

// ---------------------------------------------------------------- import

// A package found for an entry, gathered into the import folder.
struct Gathered {
  // An index into the modpack's entries. It is stored because a partial import leaves entries out,
  // so the position in the gathered list may differ.
  size_t entry;
  std::string file;  // in the import folder
};

// Serves one import. The catalogues fetched for one entry are kept for the others, and the
// references to folder and options must stay valid as long as it is used.
class Importer {
 public:
  Importer(const GameFolder& dir, const ModpackImportOptions& options)
      : dir_(dir), options_(options) {}

  // True when the package is gathered at target; else *reason says why.
  bool Gather(const ModpackEntry& e, const std::string& bundle_native,
              const std::string& target, ModpackImport* result,
              std::string* reason) {
    // The sources are tried from the nearest to the farthest: the mods folder, the bundle, then
    // the network. The first whose size and hash both match is used, and its counter in the result
    // goes up.
    uint64_t size = 0;
    std::string sha;
    // An installed package with the same name but other content is no error; the search simply
    // goes on with the next source.
    if (MeasureInstalled(dir_, e.file_name, &size, &sha) && size == e.size &&
        sha == e.sha256) {
      if (!CopyFile(dir_, ModPackagePath(e.file_name), target, false)) {
        throw CannotCreateFile(dir_.DisplayPath(target), EIO);
      }
      ++result->reused;
      return true;
    }
    if (!bundle_native.empty()) {
      std::optional<std::string> bytes =
          ReadMemberByBaseName(bundle_native, e.file_name + ".mvmd", e.size);
      // A member that is missing or does not match is passed over as well, so a damaged bundle can
      // still be completed by downloads.
      if (bytes && bytes->size() == e.size && Sha256Hex(*bytes) == e.sha256) {
        const std::string native = *dir_.Resolve(target);
        int error = 0;
        if (!ReplaceFileContent(native, *bytes, false, &error)) {
          throw CannotCreateFile(native, error);
        }
        ++result->bundled;
        return true;
      }
    }
    std::vector<std::string> urls;
    if (!e.url.empty()) urls.push_back(e.url);
    // The modpack's own address is tried first, then the catalogues'. They are asked even if the
    // entry has an address, as that one may fail. An equal address is left out so it is not tried
    // twice.
    for (const std::string& url : OfferedUrls(e, result)) {
      if (url != e.url) urls.push_back(url);
    }
    if (urls.empty()) {
      *reason = "no catalogue offers it";
      return false;
    }
    for (const std::string& url : urls) {
      DownloadCheck check;
      check.size = e.size;
      check.sha256 = e.sha256;
      const DownloadOutcome outcome =
          DownloadChecked(dir_, url, target, check, {}, options_.progress);
      // A break leaves only the switch, so the loop goes on with the next address and the reason
      // kept at the end is that of the last one tried. A cancelled download returns at once, since
      // trying another address would ignore the user's wish.
      switch (outcome.kind) {
        case DownloadOutcome::kDone:
          ++result->downloaded;
          return true;
        case DownloadOutcome::kFailed:
          *reason = "cannot download " + url;
          if (!outcome.reason.empty()) *reason += " (" + outcome.reason + ")";
          break;
        case DownloadOutcome::kCancelled:
          *reason = "the download was cancelled";
          return false;
        case DownloadOutcome::kWrongSize:
          *reason = url + " is not the size the modpack gives";
          break;
        case DownloadOutcome::kWrongHash:
          *reason = url + " does not have the SHA-256 the modpack gives";
          break;
      }
    }
    return false;
  }

 private:
  // The URLs of the catalogues' sections whose package is this one; the
  // catalogues are fetched at the first call.
  std::vector<std::string> OfferedUrls(const ModpackEntry& e,
                                       ModpackImport* result) {
    if (!fetched_) {
      // Set before fetching, so catalogues that cannot be read are neither asked again nor
      // reported again for each further entry.
      fetched_ = true;
      for (const FetchedCatalogue& c :
           FetchCatalogues(dir_, options_.catalogues)) {
        if (!c.read) {
          result->unreadable_catalogues.push_back(c.source.name);
          continue;
        }
        for (auto& offer : CheckedOffers(dir_, c.file)) {
          // A multimap keeps several addresses for the same package, and equal keys stay in the
          // order of insertion, so earlier catalogues are tried first.
          offers_.insert(std::move(offer));
        }
      }
    }
    std::vector<std::string> urls;
    auto [from, to] = offers_.equal_range(PackageKey(e.sha256, e.size));
    for (auto it = from; it != to; ++it) urls.push_back(it->second);
    return urls;
  }

  const GameFolder& dir_;
  const ModpackImportOptions& options_;
  bool fetched_ = false;
  std::multimap<std::string, std::string> offers_;
};

// The first bytes of a native file ("" when it cannot be read).
std::string Head(const std::string& native, size_t n) {
  std::ifstream in(FsPath(native), std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  // A file shorter than n makes the read fail but still counts what arrived: a file of 2 bytes
  // gives 2 bytes. When the file did not open the count is 0 and the result is empty.
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// Whether a profile holds exactly the modpack's set: the same sections in
// the same order, with the same file names and marks, and each package in
// .\mods\ the modpack's.
bool HoldsExactly(const GameFolder& dir, const Profile& profile,
                  const Modpack& pack) {
  const IniText list(ProfileListText(dir, profile));
  const std::vector<ModEntry> entries = Entries(list);
  if (entries.size() != pack.entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ModpackEntry& e = pack.entries[i];
    uint64_t size = 0;
    std::string sha;
    // The cheap comparisons stand first, so a package is hashed only when name, mark and file name
    // already agree. Version, type and address are not compared, so a difference there alone still
    // counts as the same set.
    if (UnicodeName(entries[i].name) != e.section ||
        entries[i].marked != e.marked ||
        ReadKey(list, entries[i].name, kFileNameKey) != e.file_name ||
        !MeasureInstalled(dir, e.file_name, &size, &sha) || size != e.size ||
        sha != e.sha256) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Puts each entry on a line of its own, in the order of the list. That order matters, because an
// import installs in it and HoldsExactly compares it.
std::string ModpackJson(const Modpack& pack) {
  std::string out = "{\n  \"format\": " + JsonQuote(kModpackFormat) +
                    ",\n  \"version\": " + std::to_string(kModpackVersion) +
                    ",\n  \"profile\": " + JsonQuote(pack.profile) +
                    ",\n  \"entries\": [";
  for (size_t i = 0; i < pack.entries.size(); ++i) {
    const ModpackEntry& e = pack.entries[i];
    // The comma goes in front of each entry but the first, so none is left dangling after the
    // last, which JSON would not allow.
    out += i == 0 ? "\n" : ",\n";
    out += "    {\"section\": " + JsonQuote(e.section) +
           ", \"ModFName\": " + JsonQuote(e.file_name) +
           ", \"ModVer\": " + JsonQuote(e.version) +
           ", \"ModType\": " + JsonQuote(e.type) +
           ", \"marked\": " + (e.marked ? "true" : "false") +
           ", \"sha256\": " + JsonQuote(e.sha256) +
           ", \"size\": " + std::to_string(e.size);
    // An empty address is left out entirely; ParseModpack reads the missing member back as "".
    if (!e.url.empty()) out += ", \"url\": " + JsonQuote(e.url);
    out += "}";
  }
  out += pack.entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::optional<Modpack> ParseModpack(std::string_view json, std::string* error) {
  JsonLimits limits;
  limits.max_bytes = kMaxModpackBytes;
  limits.max_depth = 4;
  limits.max_string = 4096;
  // Allows 16 items for each entry, twice the eight members that ModpackJson writes at most, with
  // one more share for the outer object. Oversized input is thus refused while it is being parsed.
  limits.max_items = (kMaxModpackEntries + 1) * 16;
  std::string reason;
  std::optional<JsonValue> root = ParseJson(json, &reason, limits);
  if (!root) {
    *error = "no JSON: " + reason;
    return std::nullopt;
  }
  // Returns nullopt whatever the text, so each check below can report and leave in one statement.
  auto fail = [&](std::string text) {
    *error = std::move(text);
    return std::nullopt;
  };
  if (!root->is(JsonValue::Kind::kObject)) return fail("no JSON object");
  const JsonValue* format = root->Find("format");
  if (format == nullptr || !format->is(JsonValue::Kind::kString) ||
      format->text() != kModpackFormat) {
    return fail("format is not \"" + std::string(kModpackFormat) + "\"");
  }
  const JsonValue* version = root->Find("version");
  std::optional<uint64_t> v = version ? version->Unsigned() : std::nullopt;
  if (!v || *v == 0) return fail("version is missing or no whole number");
  // Versions from 1 up to the current one are read alike. A higher one gets its own message, so a
  // user can tell a newer format from a damaged file.
  if (*v > kModpackVersion) {
    return fail("made for a newer version of the format (" + version->text() +
                ")");
  }
  Modpack pack;
  const JsonValue* profile = root->Find("profile");
  if (profile == nullptr || !profile->is(JsonValue::Kind::kString) ||
      !UsableProfileName(profile->text())) {
    return fail("profile is missing or no profile name");
  }
  pack.profile = profile->text();
  const JsonValue* entries = root->Find("entries");
  if (entries == nullptr || !entries->is(JsonValue::Kind::kArray)) {
    return fail("entries is missing or no array");
  }
  // Checked before any entry is read, so an overlong list costs no further work.
  if (entries->items().size() > kMaxModpackEntries) {
    return fail("more than " + std::to_string(kMaxModpackEntries) + " entries");
  }
  // The keys are folded, so names that differ only in letter case count as given twice. They would
  // otherwise meet in the same package file or the same section of the list.
  std::map<std::string, size_t> files, sections;
  for (size_t i = 0; i < entries->items().size(); ++i) {
    ModpackEntry e;
    // The reader has already written its message with the entry's number into *error, so nothing
    // is added here.
    if (!EntryReader(entries->items()[i], i, error).Read(&e)) {
      return std::nullopt;
    }
    const std::string where = "entry " + std::to_string(i + 1) + ": ";
    if (!files.emplace(FoldedName(e.file_name), i).second) {
      return fail(where + "ModFName \"" + e.file_name + "\" is given twice");
    }
    if (!sections.emplace(FoldedName(e.section), i).second) {
      return fail(where + "section \"" + e.section + "\" is given twice");
    }
    pack.entries.push_back(std::move(e));
  }
  return pack;
}

Modpack MakeModpack(const GameFolder& dir, const Profile& profile,
                    const std::vector<FetchedCatalogue>& catalogues,
                    std::vector<std::string>* missing) {
  // Each package that a catalogue offers, by its SHA-256 and size.
  std::map<std::string, std::string> offered;
  for (const FetchedCatalogue& c : catalogues) {
    if (!c.read) continue;
    for (auto& offer : CheckedOffers(dir, c.file)) {
      // insert keeps what is already there, so when several catalogues offer the same package the
      // address of the first one wins.
      offered.insert(std::move(offer));
    }
  }
  Modpack pack;
  pack.profile = profile.name;
  const IniText list(ProfileListText(dir, profile));
  for (const ModEntry& m : Entries(list)) {
    ModpackEntry e;
    // The lookups use the name exactly as the list spells it; only the copies that go into the
    // JSON are converted.
    e.section = UnicodeName(m.name);
    e.file_name = UnicodeName(ReadKey(list, m.name, kFileNameKey));
    e.version = DisplayUtf8(ReadKey(list, m.name, kVersionKey));
    e.type = DisplayUtf8(ReadKey(list, m.name, kTypeKey));
    e.marked = m.marked;
    // A package that is absent or has an unusable name cannot be given a hash, so it is left out
    // and named in *missing. Names are appended there, and the vector is not cleared first.
    if (!UsableFileName(e.file_name) ||
        !MeasureInstalled(dir, e.file_name, &e.size, &e.sha256)) {
      missing->push_back(e.section + " (" + e.file_name + ".mvmd)");
      continue;
    }
    // Found by content, not by name, so a package still gets its address when a catalogue lists it
    // under another section. Without a match the address stays empty.
    auto it = offered.find(PackageKey(e.sha256, e.size));
    if (it != offered.end()) e.url = it->second;
    pack.entries.push_back(std::move(e));
  }
  return pack;
}

void WriteModpack(const GameFolder& dir, const Modpack& pack,
                  const std::string& out_native, bool bundle) {
  const std::string json = ModpackJson(pack);
  int error = 0;
  if (!bundle) {
    if (!ReplaceFileContent(out_native, json, true, &error)) {
      throw CannotCreateFile(out_native, error);
    }
    return;
  }
  // WriteZip takes its members as files on disk, so the JSON is first written into the import
  // folder.
  ForceDirectories(dir, std::string(kImportFolder) + "\\");
  const std::string json_native = *dir.Resolve(std::string(kImportFolder) +
                                               "\\" + std::string(kBundleJson));
  if (!ReplaceFileContent(json_native, json, false, &error)) {
    throw CannotCreateFile(json_native, error);
  }
  std::vector<ZipMember> members = {{std::string(kBundleJson), json_native}};
  for (const ModpackEntry& e : pack.entries) {
    // An import looks for the base name alone, so the packages/ folder in front serves order
    // inside the archive and is not needed to find a member.
    members.push_back({"packages/" + e.file_name + ".mvmd",
                       *dir.Resolve(ModPackagePath(e.file_name))});
  }
  const std::string failed = WriteZip(out_native, members);
  // Comes before the test for failure, so the temporary JSON goes whether or not the archive could
  // be written.
  RemoveFile(json_native);
  if (!failed.empty()) {
    throw Error(Format("Cannot create file \"%s\". %s", {out_native, failed}));
  }
}

ModpackImport ImportModpack(const GameFolder& dir,
                            const std::string& file_native,
                            const ModpackImportOptions& options) {
  ModpackImport result;
  // The file: a bundle's JSON, or the JSON itself, read within its limit.
  std::string json;
  std::string bundle;
  const std::string head = Head(file_native, 4);
  EntryInfo info;
  if (Inspect(file_native, true, &info) != 0 || info.kind != EntryKind::kFile) {
    result.report = "cannot read the file";
    return result;
  }
  // A zip archive begins with the first of these marks, or with the second when it is empty.
  // Knowing both, an empty archive is reported as one without modpack.json, not as broken JSON.
  if (head == std::string("PK\x03\x04", 4) ||
      head == std::string("PK\x05\x06", 4)) {
    bundle = file_native;
    bool too_large = false;
    std::optional<std::string> member = ReadMemberByBaseName(
        file_native, kBundleJson, kMaxModpackBytes, &too_large);
    if (!member) {
      result.report = too_large ? "its modpack.json is too large"
                                : "a zip archive without modpack.json";
      return result;
    }
    json = std::move(*member);
  } else {
    // Decided from the size on disk, before any of the file is taken into memory.
    if (info.size > kMaxModpackBytes) {
      result.report = "larger than " + std::to_string(kMaxModpackBytes >> 20) +
                      " MiB: no modpack";
      return result;
    }
    int error = 0;
    if (!ReadWholeFile(file_native, &json, &error)) {
      result.report = "cannot read the file: " + SystemReason(error);
      return result;
    }
  }
  std::string error;
  std::optional<Modpack> pack = ParseModpack(json, &error);
  if (!pack) {
    result.report = error;
    return result;
  }
  result.profile =
      options.as.empty() ? pack->profile : std::string(TrimBlanks(options.as));
  if (!UsableProfileName(result.profile)) {
    result.report = "'" + result.profile + "' is no profile name";
    return result;
  }

  FinishProfileSwitch(dir);
  const std::vector<Profile> profiles = ListProfiles(dir);
  // Points into profiles, which therefore has to stay unchanged until the last use of existing
  // near the end.
  const Profile* existing = FindProfile(profiles, result.profile);
  if (existing != nullptr) {
    // Takes over the stored spelling of the name, so an existing profile keeps its own.
    result.profile = existing->name;
    // Comes before the question of replacing, so importing the same modpack again changes nothing
    // and needs no permission.
    if (HoldsExactly(dir, *existing, *pack)) {
      result.outcome = ModpackOutcome::kUnchanged;
      return result;
    }
    if (!options.replace) {
      result.outcome = ModpackOutcome::kExists;
      return result;
    }
  }

  // Every package first; nothing is installed before all are there.
  ShellDeleteFolder(dir, kImportFolder);
  ForceDirectories(dir, std::string(kImportFolder) + "\\");
  Importer importer(dir, options);
  std::vector<Gathered> gathered;
  for (size_t i = 0; i < pack->entries.size(); ++i) {
    const ModpackEntry& e = pack->entries[i];
    // Numbered by position, as 0.mvmd, 1.mvmd and so on, so no name from the modpack can meet
    // another file in the folder.
    const std::string target =
        std::string(kImportFolder) + "\\" + std::to_string(i) + ".mvmd";
    std::string reason;
    if (importer.Gather(e, bundle, target, &result, &reason)) {
      gathered.push_back({i, target});
    } else {
      // The search goes on after a miss, so the user learns of all missing packages at once. Both
      // lists grow together, and equal positions belong to the same entry.
      result.missing.push_back(e.section + " (" + e.file_name + ".mvmd)");
      result.missing_reasons.push_back(reason);
    }
  }
  // Nothing has been installed yet, so removing the import folder is all the tidying this way out
  // needs.
  if (!result.missing.empty() && !options.partial) {
    ShellDeleteFolder(dir, kImportFolder);
    result.outcome = ModpackOutcome::kMissing;
    return result;
  }

  // Installed in the modpack's order into a list of their own, which then
  // gets the marks and becomes the profile's.
  std::vector<std::pair<std::string, bool>> marks;
  for (const Gathered& g : gathered) {
    InstallResult installed =
        InstallMod(dir, g.file, InstallMode::kNew, kImportList);
    // One failed installation ends the import before the profile's list is written.
    if (!installed.installed) {
      result.outcome = ModpackOutcome::kFailed;
      result.report = pack->entries[g.entry].section + ": " + installed.report;
      ShellDeleteFolder(dir, kImportFolder);
      return result;
    }
    // The section's name is read back from the list, where the mod just installed is taken to be
    // the last one, so the mark goes to the name the installation really used.
    std::vector<std::string> sections =
        TIniFile(dir, std::string(kImportList)).ReadSections();
    marks.emplace_back(sections.back(), pack->entries[g.entry].marked);
  }
  std::string list_bytes;
  // Read into memory here because the folder is deleted before the profile is written. If nothing
  // was gathered there is no list, and the text starts out empty.
  if (std::optional<std::string> native = dir.Resolve(kImportList)) {
    int ignored = 0;
    ReadWholeFile(*native, &list_bytes, &ignored);
  }
  IniText list(list_bytes);
  for (const auto& [section, marked] : marks) {
    // Each installed section gets a value of its own, 1 or 0, so none depends on the mark of the
    // section before it when the list is read again.
    if (std::optional<std::string> out =
            list.WithValue(section, kEnabledKey, marked ? "1" : "0")) {
      list.Assign(std::move(*out));
    }
  }
  ShellDeleteFolder(dir, kImportFolder);
  // An existing profile gets this far only when the options allow replacing it; otherwise the
  // import ended above with kExists.
  if (existing != nullptr) {
    ReplaceProfileList(dir, result.profile, list.text());
  } else if (CreateProfileWithList(dir, result.profile, list.text()) !=
             ProfileRefusal::kDone) {
    result.outcome = ModpackOutcome::kExists;
    return result;
  }
  result.outcome = ModpackOutcome::kImported;
  return result;
}

}  // namespace mirvald
