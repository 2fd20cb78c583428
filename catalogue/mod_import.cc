/*
 * Turns an archive or a folder into a mod package: a zip of the copied files under flat stored
 * names, with an info.txt and a main.patch script that puts them back into their folders.
 * MakeImportPackage lists the source, sets aside files it cannot take, and lets FindGamedata pick
 * the roots to copy from. It then either hands the caller a message or a choice, or merges the
 * chosen roots, unpacks an archive into a temporary folder, and writes the script and the zip.
 * Names are compared folded, but written in the source's spelling.
 */
#include "catalogue/mod_import.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string_view>
#include <system_error>

#include "formats/zip_writer.h"
#include "platform/archive_reader.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/fs_path.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;

// The cap on the disk space kept free while unpacking. The reserve is a twentieth of the volume up
// to this cap, so a 2 GiB volume keeps about 102 MiB and one of 5 GiB or more keeps 256 MiB.
constexpr uint64_t kKeepFreeAtMost = 256ull << 20;

// The package's own members, which no copied file may be stored as.
constexpr std::string_view kOwnMembers[] = {
    "info.txt", "main.patch", "preview.gif", "requires.txt", "conflicts.txt"};

// Splits at either separator and drops empty and "." elements, so "a//./b\c" gives a, b, c. A ".."
// is kept for Unusable to refuse. The loop runs one step past the end to close the last element.
std::vector<std::string> Elements(std::string_view path) {
  std::vector<std::string> elements;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string_view e = path.substr(start, i - start);
      if (!e.empty() && e != ".") elements.emplace_back(e);
      start = i + 1;
    }
  }
  return elements;
}

// Joins the first `count` elements, which lets a caller leave off the file name; `count` must not
// exceed the list's size.
std::string JoinElements(const std::vector<std::string>& elements, size_t count,
                         char separator) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += elements[i];
  }
  return out;
}

// A folder of the source's tree. Folders whose names differ in letter case alone share one node,
// which keeps the spelling met first.
struct Node {
  std::string name;
  std::map<std::string, Node> folders;  // by folded name
  std::set<std::string> files;          // spellings
};

// Folds `name` but not the entries of kGamedataFolders, so those must be in folded form already.
bool IsGamedataOwn(std::string_view name) {
  const std::string folded = FoldedName(name);
  for (std::string_view own : kGamedataFolders) {
    if (folded == own) return true;
  }
  return false;
}

// Collects the topmost folders named gamedata, in the order of their folded paths level by level.
// It does not look inside one it has found, so a gamedata nested in another counts as content and
// is no second root.
void NamedGamedata(const Node& node, const std::string& path,
                   std::vector<std::string>* roots) {
  for (const auto& [folded, child] : node.folders) {
    const std::string child_path =
        path.empty() ? child.name : path + "/" + child.name;
    if (folded == "gamedata") {
      roots->push_back(child_path);
    } else {
      NamedGamedata(child, child_path, roots);
    }
  }
}

// Takes a folder as a root when it directly holds one of gamedata's own folders; the source's top
// is then the empty path. All children are checked before any is entered, since otherwise folders
// below a root could be reported as roots too.
void BareGamedata(const Node& node, const std::string& path,
                  std::vector<std::string>* roots) {
  for (const auto& [folded, child] : node.folders) {
    if (IsGamedataOwn(folded)) {
      roots->push_back(path);
      return;
    }
  }
  for (const auto& [folded, child] : node.folders) {
    BareGamedata(child, path.empty() ? child.name : path + "/" + child.name,
                 roots);
  }
}

// A name of the path (one element) that Windows and a script line can
// hold.
bool UsableElement(std::string_view e) {
  if (e == "..") return false;
  for (char c : e) {
    // Without the cast, bytes of 0x80 and up could be negative where char is signed, and every
    // non-ASCII name would look like control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 ||
        std::string_view(":*?\"<>|@").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // Windows drops blanks and dots at the end of a name, so the file would land under another name
  // than the script gives.
  return !e.ends_with(' ') && !e.ends_with('.');
}

// Why a source's file cannot be taken, or empty.
std::string Unusable(std::string_view name) {
  // Tested on the raw name, because Elements drops a leading separator and "/a/b" would pass as
  // "a/b".
  if (name.starts_with('/') || name.starts_with('\\') ||
      (name.size() >= 2 && name[1] == ':')) {
    return "its name begins at a root";
  }
  for (const std::string& e : Elements(name)) {
    if (e == "..") return "its name climbs out with '..'";
    if (!UsableElement(e)) {
      return "its name holds a character that Windows file names or a patch "
             "script cannot (: * ? \" < > | @, a control character, or a "
             "blank or dot at the end)";
    }
  }
  return "";
}

// Expects '/' between elements. The path must be longer than the folder, which makes the index
// below valid, and the separator test keeps "gamedata2/x" out of "gamedata".
bool StartsWithFolder(std::string_view path, std::string_view folder) {
  if (folder.empty()) return true;
  return path.size() > folder.size() &&
         FoldedName(path.substr(0, folder.size())) == FoldedName(folder) &&
         path[folder.size()] == '/';
}

std::string Normalised(std::string_view path) {
  return JoinElements(Elements(path), Elements(path).size(), '/');
}

// The root that an --option names: the root itself, or the folder holding
// a named gamedata.
std::optional<std::string> RootOfOption(const std::vector<std::string>& roots,
                                        std::string_view option) {
  const std::string wanted = FoldedName(Normalised(option));
  for (const std::string& root : roots) {
    const std::string folded = FoldedName(root);
    if (folded == wanted) return root;
    // Lets a root "Patch/gamedata" be asked for as "Patch", and a top-level "gamedata" as "."; 8
    // is the length of "gamedata".
    if (folded.ends_with("gamedata")) {
      std::string holder = folded.substr(0, folded.size() - 8);
      if (holder.ends_with('/')) holder.pop_back();
      if (holder == wanted) return root;
    }
  }
  return std::nullopt;
}

// A file of the source: its name ('/'-separated) and, in an archive, its
// entry.
struct SourceFile {
  std::string name;
  // Index in the list from ListArchive, by which the unpacking targets are placed.
  size_t entry = 0;
  uint64_t size = 0;
  // A single false here makes the sum of sizes unfit as the limit for unpacking.
  bool size_known = true;
  std::string native;  // in a folder source
};

// A folder removed with its content at the end.
class WorkSubfolder {
 public:
  explicit WorkSubfolder(const GameFolder& dir) {
    std::optional<std::string> work = dir.Resolve(".\\temp");
    if (!work) throw Error("No work folder in " + dir.root());
    // A failed attempt leads to another name, up to 100 times. path_ is set only once MakeFolder
    // has succeeded, so the destructor removes a folder this object made.
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      std::string candidate = JoinNative(*work, "import-" + UniqueNamePart());
      if (MakeFolder(candidate) == 0) path_ = candidate;
    }
    if (path_.empty()) throw Error("Cannot create a folder in " + *work);
  }
  // Runs on exceptions too, so the zip has to be written while the object still lives.
  ~WorkSubfolder() { RemoveTree(path_); }
  // A copy would remove the same folder a second time, perhaps while the other still uses it.
  WorkSubfolder(const WorkSubfolder&) = delete;
  WorkSubfolder& operator=(const WorkSubfolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Stored names, one for each copied file: its own name where no other
// file (nor a member of the package's own) has it, letter case aside;
// else "NAME (2).EXT" and on.
std::vector<std::string> StoredNames(const std::vector<std::string>& bases) {
  // Holds folded names; the package's own members go in as they are, so kOwnMembers must be
  // spelled in folded form.
  std::set<std::string> taken;
  for (std::string_view own : kOwnMembers) taken.insert(std::string(own));
  std::vector<std::string> out;
  for (const std::string& base : bases) {
    std::string name = base;
    // A dot at the very start begins no extension: a second ".ltx" becomes ".ltx (2)".
    const size_t dot = base.find_last_of('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext =
        dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    // For "a.ltx" and "A.ltx" the second becomes "A (2).ltx", and "info.txt" becomes "info
    // (2).txt". Counting goes on past numbered names that earlier files already took.
    for (int n = 2; taken.contains(FoldedName(name)); ++n) {
      name = stem + " (" + std::to_string(n) + ")" + ext;
    }
    taken.insert(FoldedName(name));
    out.push_back(name);
  }
  return out;
}

// For text put into the script, where '@' separates the fields of a line. The source's own name
// does not pass through Unusable and may hold one.
std::string WithoutAt(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '@', '_');
  return out;
}

}  // namespace

GamedataFolders FindGamedata(const std::vector<std::string>& files) {
  Node top;
  for (const std::string& file : files) {
    const std::vector<std::string> elements = Elements(file);
    if (elements.empty()) continue;
    Node* node = &top;
    // Stops before the last element, which is the file itself.
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
      Node& child = node->folders[FoldedName(elements[i])];
      if (child.name.empty()) child.name = elements[i];
      node = &child;
    }
    node->files.insert(elements.back());
  }
  GamedataFolders result;
  NamedGamedata(top, "", &result.roots);
  // Bare folders count only when no folder is named gamedata, so a stray "config" beside a real
  // gamedata adds no root.
  if (result.roots.empty()) BareGamedata(top, "", &result.roots);
  if (result.roots.empty()) {
    std::vector<std::string> seen;
    for (const auto& [folded, child] : top.folders)
      seen.push_back(child.name + "/");
    for (const std::string& f : top.files) seen.push_back(f);
    if (seen.empty()) {
      result.found = "no files";
    } else {
      // Keeps the message short: of 12 top-level names, ten are listed, followed by "and 2 more".
      const size_t shown = std::min<size_t>(seen.size(), 10);
      for (size_t i = 0; i < shown; ++i) {
        result.found += (i == 0 ? "" : ", ") + seen[i];
      }
      if (shown < seen.size()) {
        result.found += " and " + std::to_string(seen.size() - shown) + " more";
      }
    }
  }
  return result;
}

std::string SourceTitle(std::string_view source_name) {
  std::string name(source_name);
  // One ending at most comes off: "a.tar.gz" gives "a", but "a.zip.rar" gives "a.zip". The endings
  // are compared with folded text, so they must be lower case.
  for (std::string_view ext :
       {".tar.gz", ".tar.xz", ".tgz", ".txz", ".tar", ".zip", ".7z", ".rar"}) {
    if (name.size() >= ext.size() &&
        FoldedName(name.substr(name.size() - ext.size())) == ext) {
      name.erase(name.size() - ext.size());
      break;
    }
  }
  return std::string(TrimBlanks(name));
}

std::string PackageFileName(std::string_view source_name) {
  std::string name = SourceTitle(source_name);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 ||
        std::string_view("\\/:*?\"<>|@").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  // Comes before the device check, since "CON." turns into the device name "CON" here.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
    name.pop_back();
  }
  // The names of Windows devices name no file.
  static const std::regex kDevice(
      "^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$", std::regex::icase);
  if (std::regex_match(name, kDevice)) name = "_" + name;
  return name.empty() ? "mod" : name;
}

std::string VersionInName(std::string_view source_name) {
  const std::string title = SourceTitle(source_name);
  // Takes either dotted numbers, with or without a v, or a whole number right after a v. "Mod 2
  // v1.4.2" gives "1.4.2", as the lone 2 fits neither form, and "Mod_v3" gives "3".
  static const std::regex kVersion(
      "(?:^|[^0-9A-Za-z.])[vV]?([0-9]+(?:\\.[0-9]+)+)|[vV]([0-9]+)(?![0-9A-Za-"
      "z])");
  std::string found;
  for (std::sregex_iterator it(title.begin(), title.end(), kVersion), end;
       it != end; ++it) {
    // Each match replaces the one before, so the last version in the name counts.
    found = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
  }
  return found;
}

// The early returns all come before the work folder is made, so a refusal or a request to choose
// leaves nothing on disk. Later failures are thrown.
ImportResult MakeImportPackage(const GameFolder& dir,
                               const ImportRequest& request,
                               const std::string& package_native) {
  ImportResult result;
  const std::string source_name = NativeBaseName(request.source_native);
  const bool from_folder = IsFolder(request.source_native);

  // The source's files.
  std::vector<SourceFile> files;
  // The one way into `files`: it ensures that names there are usable and '/'-separated, as the
  // root search and the prefix cuts below expect. A refused file costs a warning, not the import.
  auto take = [&](SourceFile file) {
    if (std::string why = Unusable(file.name); !why.empty()) {
      result.warnings.push_back(file.name + " is left out: " + why);
      return;
    }
    file.name = Normalised(file.name);
    files.push_back(std::move(file));
  };
  if (from_folder) {
    const fs::path root = FsPath(request.source_native);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) throw CannotOpenFile(request.source_native, ec.value());
    for (; !ec && it != end; it.increment(ec)) {
      // Does not follow links, so a symbolic link is reported as no regular file instead of
      // pulling in what it points to.
      const fs::file_status status = it->symlink_status(ec);
      if (fs::is_directory(status)) continue;
      const std::string rel = NativeOfFsPath(
          it->path().lexically_relative(root).generic_u8string());
      if (!fs::is_regular_file(status)) {
        result.warnings.push_back(rel + " is left out: it is no regular file");
        continue;
      }
      // Entry and size stay 0, as files of a folder are zipped from where they lie and need no
      // unpacking.
      take({rel, 0, 0, true, NativeOfFsPath(it->path())});
    }
  } else {
    const std::vector<ArchiveEntry> entries =
        ListArchive(request.source_native);
    for (size_t i = 0; i < entries.size(); ++i) {
      const ArchiveEntry& e = entries[i];
      if (e.folder) continue;
      if (!e.regular) {
        result.warnings.push_back(e.name +
                                  " is left out: it is no regular file");
      } else if (e.encrypted) {
        result.warnings.push_back(e.name + " is left out: it is encrypted");
      } else {
        // `i` counts skipped entries too, because the targets for unpacking are addressed by
        // position in the full list.
        take({e.name, i, e.size, e.size_known, ""});
      }
    }
  }

  std::vector<std::string> names;
  for (const SourceFile& f : files) names.push_back(f.name);
  const GamedataFolders found = FindGamedata(names);
  if (found.roots.empty()) {
    result.message = "\"" + source_name +
                     "\" holds no gamedata: neither a folder gamedata nor "
                     "folders of its own (config, scripts, textures, meshes, "
                     "sounds...); it holds " +
                     found.found;
    return result;
  }
  std::vector<std::string> chosen;
  if (request.options.empty()) {
    if (found.roots.size() > 1) {
      result.outcome = ImportResult::Outcome::kChoose;
      result.options = found.roots;
      result.message = "\"" + source_name + "\" holds " +
                       std::to_string(found.roots.size()) +
                       " gamedata folders: choose those to use";
      return result;
    }
    chosen = found.roots;
  } else {
    // The order of the options is kept, and it decides which root wins a shared file. A repeated
    // option keeps its first place: A, B, A gives A, B, so B wins.
    for (const std::string& option : request.options) {
      std::optional<std::string> root = RootOfOption(found.roots, option);
      if (!root) {
        result.message = "\"" + source_name + "\" holds no gamedata folder \"" +
                         option + "\"";
        result.options = found.roots;
        return result;
      }
      if (std::find(chosen.begin(), chosen.end(), *root) == chosen.end()) {
        chosen.push_back(*root);
      }
    }
  }

  // Each file of gamedata from the last chosen folder that has it.
  struct Copied {
    // Points into `files`, which must not grow or be reordered from here on.
    const SourceFile* file;
    std::string in_gamedata;
  };
  std::map<std::string, Copied> by_name;  // folded path in gamedata
  for (const std::string& root : chosen) {
    for (const SourceFile& f : files) {
      if (!StartsWithFolder(f.name, root)) continue;
      std::string rel = root.empty() ? f.name : f.name.substr(root.size() + 1);
      // Overwrites what an earlier root put there: if Base/gamedata and then Patch/gamedata both
      // hold config/a.ltx, Patch's file and spelling stay.
      by_name[FoldedName(rel)] = {&f, rel};
    }
  }
  // Folder by folder, so that each folder is made once.
  std::vector<Copied> copied;
  for (auto& [folded, c] : by_name) copied.push_back(c);
  auto folder_of = [](const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  };
  // The map's order alone can split a folder: "a/b.txt", "a/b/c.txt", "a/c.txt" has "a"
  // interrupted by "a/b". Sorting by folder joins them, and a stable sort keeps the files of a
  // folder in name order.
  std::stable_sort(copied.begin(), copied.end(),
                   [&](const Copied& a, const Copied& b) {
                     return FoldedName(folder_of(a.in_gamedata)) <
                            FoldedName(folder_of(b.in_gamedata));
                   });
  std::vector<std::string> bases;
  for (const Copied& c : copied)
    bases.push_back(Elements(c.in_gamedata).back());
  // From here stored[i] belongs to copied[i], so neither list may be reordered.
  const std::vector<std::string> stored = StoredNames(bases);

  WorkSubfolder work(dir);
  std::vector<ZipMember> members;
  if (from_folder) {
    for (size_t i = 0; i < copied.size(); ++i) {
      members.push_back({stored[i], copied[i].file->native});
    }
  } else {
    uint64_t needed = 0;
    bool all_known = true;
    std::vector<std::string> targets;
    for (size_t i = 0; i < copied.size(); ++i) {
      const SourceFile& f = *copied[i].file;
      all_known = all_known && f.size_known;
      // Sticks at the maximum on overflow; a wrapped sum would look small and pass the space
      // check.
      needed = needed + f.size < needed ? UINT64_MAX : needed + f.size;
      // Placed by archive entry, not by `i`, so slots of entries that were not chosen stay empty.
      if (targets.size() <= f.entry) targets.resize(f.entry + 1);
      targets[f.entry] = JoinNative(work.path(), stored[i]);
      members.push_back({stored[i], targets[f.entry]});
    }
    // When FreeSpace fails, the space check is skipped and no reserve is held back.
    uint64_t available = UINT64_MAX, capacity = 0;
    uint64_t reserve = 0;
    if (FreeSpace(work.path(), &available, &capacity) == 0) {
      reserve = std::min(kKeepFreeAtMost, capacity / 20);
      // The first test guards the subtraction, which would wrap to a huge number if less than the
      // reserve were free.
      if (available < reserve || needed > available - reserve) {
        throw Error(Format(
            "Not enough disk space to unpack \"%s\": it needs %s, and %s "
            "must stay free, but only %s are free",
            {request.source_native, SizeText(needed, "bytes"),
             SizeText(reserve, "bytes"), SizeText(available, "bytes")}));
      }
    }
    // The last argument is the sum of the listed sizes when all are known, otherwise the free
    // space above the reserve.
    ExtractArchiveEntries(request.source_native, targets,
                          all_known ? needed : available - reserve);
  }

  // info.txt and main.patch.
  result.file_name = PackageFileName(source_name);
  result.mod_name =
      request.name.empty() ? SourceTitle(source_name) : request.name;
  // A source named just ".zip" has an empty title, so the mod takes the file name "mod".
  if (result.mod_name.empty()) result.mod_name = result.file_name;
  std::string version =
      request.version.empty() ? VersionInName(source_name) : request.version;
  if (version.empty()) version = "-";
  // A "-" fills a line that has no value, so the lines after it keep their places.
  const std::string info = result.file_name + "\r\n" + result.mod_name +
                           "\r\n-\r\n-\r\n" + version +
                           "\r\n-\r\nImported from " + source_name + ".\r\n";
  std::string script = "Imported from " + WithoutAt(source_name) + ": ";
  for (size_t i = 0; i < chosen.size(); ++i) {
    script += (i == 0 ? "" : ", then ") +
              WithoutAt(chosen[i].empty() ? "its top folder" : chosen[i]);
  }
  script += ", copied into .\\gamedata\r\n";
  std::string folder_made;
  bool first = true;
  for (size_t i = 0; i < copied.size(); ++i) {
    const std::vector<std::string> elements = Elements(copied[i].in_gamedata);
    const std::string folder =
        JoinElements(elements, elements.size() - 1, '\\');
    const std::string target =
        folder.empty() ? ".\\gamedata" : ".\\gamedata\\" + folder;
    // Relies on the sort above: files of one folder are neighbours, so comparing with the last
    // folder made is enough for one CreateDir each.
    if (first || FoldedName(target) != FoldedName(folder_made)) {
      script += "CreateDir@" + target + "@\r\n";
      folder_made = target;
      first = false;
    }
    // The stored name is turned back into the real one here: config/info.txt, stored as "info
    // (2).txt", is copied to .\gamedata\config\info.txt.
    script += "CopyFile@.\\temp\\" + stored[i] + "@" + target + "\\" +
              elements.back() + "@0@\r\n";
  }
  // Shares the work folder with the unpacked files; StoredNames has kept both names free, so
  // neither overwrites a mod's file.
  const std::string info_native = JoinNative(work.path(), "info.txt");
  const std::string script_native = JoinNative(work.path(), "main.patch");
  int error_number = 0;
  if (!ReplaceFileContent(info_native, info, false, &error_number)) {
    throw CannotCreateFile(info_native, error_number);
  }
  if (!ReplaceFileContent(script_native, script, false, &error_number)) {
    throw CannotCreateFile(script_native, error_number);
  }
  members.insert(members.begin(),
                 {{"info.txt", info_native}, {"main.patch", script_native}});
  // WriteZip reports failure as text, and an empty result means the package was written.
  if (std::string failure = WriteZip(package_native, members);
      !failure.empty()) {
    throw Error("Cannot write \"" + package_native + "\": " + failure);
  }
  result.outcome = ImportResult::Outcome::kWritten;
  result.files = copied.size();
  return result;
}

}  // namespace mirvald
