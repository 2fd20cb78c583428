// Random mod sets launched with the fast paths switched off and on, side by
// side: the same gamedata, the same files outside it, the same errors at the
// same lines, also for the relaunch that follows (skipped or not) and after
// changes between launches; and launched whole beside launched in parts,
// mods added at the end of the list each time. MIRVALD_DIFFERENTIAL_SETS
// sets how many sets (default 200); MIRVALD_DIFFERENTIAL_SEED the first
// seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/change_queries.h"
#include "catalogue/change_record.h"
#include "catalogue/launch.h"
#include "catalogue/launch_journal.h"
#include "formats/ini_file.h"
#include "formats/shell_ops.h"
#include "formats/zip.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/text.h"
#include "platform/tree_discard.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"
#include "testsupport/zip_shapes.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TempDir;
using testing::ZipBuilder;

// A small xorshift generator whose sequence depends on the seed alone, so one build draws the same
// set again for the same seed. All draws of a set come from one stream: adding, dropping or moving
// a draw in Content, Line or MakeSet changes what follows it, and a seed noted earlier then gives
// another set.
class Rng {
 public:
  // The multiplier is odd, so different seeds start from different states. The + 1 gives seed 0
  // the state 1; a state of zero would yield zero for ever.
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

// Names that collide across packages, letter case included.
const char* const kNames[] = {"a.ltx",  "b.ltx",  "A.LTX",  "c.txt",
                              "t1.dds", "t2.dds", "x1.txt", "readme.txt"};
const char* const kFolders[] = {"gamedata\\config", "gamedata\\textures",
                                "gamedata\\Config\\weapons", "gamedata",
                                "gamedata\\scripts"};
const char* const kPatterns[] = {"*.ltx", "*.dds", "*", "x?.txt", "*.*", "t*"};
// LTX and text files inside and outside gamedata.
const char* const kLtxFiles[] = {".\\gamedata\\config\\a.ltx",
                                 ".\\gamedata\\config\\b.ltx", ".\\fsgame.ltx",
                                 ".\\temp\\a.ltx"};
// notes.txt in gamedata stands here twice, which gives it two draws in six; Line copies it into
// place just before it loads one of these files.
const char* const kTextFiles[] = {".\\gamedata\\config\\c.txt",
                                  ".\\original\\notes.txt",
                                  ".\\gamedata\\notes.txt",
                                  ".\\gamedata\\notes.txt",
                                  ".\\temp\\c.txt",
                                  ".\\gamedata\\textures\\x1.txt"};

// The extension picks the form. An LTX file gets a random section and then a fixed [s1], so a draw
// of 1 gives [s1] twice; k holds a number and v a word, so Line's edits meet both.
std::string Content(Rng& rng, const std::string& name) {
  if (name.ends_with(".ltx") || name.ends_with(".LTX")) {
    return "[s" + std::to_string(rng.Below(3)) +
           "]\r\nk = " + std::to_string(rng.Below(100)) +
           "\r\nv = text\r\n[s1]\r\nk = 1\r\n";
  }
  std::string text;
  for (size_t i = 0, n = 1 + rng.Below(5); i < n; ++i) {
    text += "line " + std::to_string(rng.Below(10)) + "\r\n";
  }
  return text;
}

// LTX and text files of the work folder and gamedata only.
const char* const kInsideLtxFiles[] = {".\\gamedata\\config\\a.ltx",
                                       ".\\temp\\a.ltx", ".\\temp\\b.ltx"};
const char* const kInsideTextFiles[] = {".\\gamedata\\config\\c.txt",
                                        ".\\temp\\c.txt", ".\\temp\\x1.txt",
                                        ".\\gamedata\\textures\\x1.txt"};

// confined: every name in .\temp or .\gamedata, as most mods write their
// scripts (copies out of .\temp may then move the file at its last use).
std::string Line(Rng& rng, bool confined) {
  const std::string name = rng.Pick(kNames);
  const std::string folder = rng.Pick(kFolders);
  const size_t kind = rng.Below(20);
  if (confined && kind >= 10 && kind <= 18) {
    switch (kind) {
      case 10:
      case 11:
      case 12:
        return "CreateDir@.\\gamedata\\config@\r\nLTXLoad@" +
               std::string(rng.Pick(kInsideLtxFiles)) +
               "@\r\nLTXSelectSection@s" + std::to_string(rng.Below(3)) +
               "@\r\nLTXSetValue@k@+1@";
      case 13:
        // Relies on the LTX selection of an earlier line or script.
        if (rng.OneIn(3)) return "LTXSetValue@v@new@";
        return "CopyFile@.\\temp\\" + name + "@.\\gamedata\\" + name + "@0@";
      case 14:
      case 15:
        // Reads a text file of .\temp, which the edit keeps in use.
        return "Load@" + std::string(rng.Pick(kInsideTextFiles)) + "@" +
               (rng.OneIn(3) ? "\r\nInsertStrNum@1@new@" : "");
      case 16:
        // Relies on the text buffer of an earlier line or script.
        if (rng.OneIn(3)) return "SetStrNum@1@edited@";
        return "CopyDir@.\\temp\\" + std::string(rng.Pick(kPatterns)) + "@.\\" +
               folder + "@";
      case 17:
        return "CopyDir@.\\temp\\*.txt@.\\temp\\sub@";
      default:
        return "CopyFile@.\\temp\\sub\\" + name + "@.\\" + folder + "\\" +
               name + "@0@";
    }
  }
  switch (kind) {
    case 0:
    case 1:
      return "CreateDir@.\\" + folder + "@";
    case 2:
    case 3:
    case 4:
      return "CopyFile@.\\temp\\" + name + "@.\\" + folder + "\\" +
             rng.Pick(kNames) + "@" + (rng.OneIn(3) ? "1" : "0") + "@";
    case 5:
    case 6:
      return "CopyDir@.\\temp\\" + std::string(rng.Pick(kPatterns)) + "@.\\" +
             folder + "@";
    case 7:
      return "MoveFile@.\\temp\\" + name + "@.\\" + folder + "\\" + name + "@";
    case 8:
      return rng.OneIn(2)
                 ? "MoveDir@.\\temp\\" + std::string(rng.Pick(kPatterns)) +
                       "@.\\" + folder + "@"
                 : "MoveDir@.\\" + folder + "@.\\gamedata\\moved@";
    case 9:
      return rng.OneIn(2) ? "DeleteFile@.\\" + folder + "\\" + name + "@"
                          : "DelDir@.\\" + folder + "@";
    case 10:
    case 11:
    case 12:
    case 13: {
      const char* const values[] = {"+1", "*3", "-2", "new", "^1", "/2"};
      const char* const edits[] = {"LTXSetValue@k@", "LTXSetValue@v@",
                                   "LTXDeleteKey@v@", "LTXDeleteSection@"};
      std::string edit = rng.Pick(edits);
      if (edit.starts_with("LTXSetValue")) edit += rng.Pick(values) + "@"s;
      return "CreateDir@.\\gamedata\\config@\r\nLTXLoad@" +
             std::string(rng.Pick(kLtxFiles)) + "@\r\nLTXSelectSection@s" +
             std::to_string(rng.Below(3)) + "@\r\n" + edit;
    }
    case 14:
    case 15:
    case 16: {
      const char* const edits[] = {
          "SetStrNum@1@edited@", "InsertStrNum@1@new@",      "DelStr@line 1@",
          "SetStr@line@LINE@",   "InsertStr@more@line 2@b@", "MoveStrNum@1@2@"};
      return "CopyFile@.\\original\\notes.txt@.\\gamedata\\notes.txt@1@\r\n"
             "Load@" +
             std::string(rng.Pick(kTextFiles)) + "@\r\n" + rng.Pick(edits);
    }
    case 17:
      // Outside gamedata: read from .\original, write into .\outside.
      return rng.OneIn(2)
                 ? "CopyFile@.\\original\\" + name + "@.\\" + folder + "\\" +
                       name + "@0@"
                 : "CopyFile@.\\temp\\" + name + "@.\\outside\\" + name + "@0@";
    case 18:
      return rng.OneIn(2) ? "CopyDir@.\\original\\*.txt@.\\" + folder + "@"
                          : "CopyDir@.\\temp\\*.txt@.\\temp\\sub@";
    default:
      // Now and then a line that fails and ends the launch.
      return rng.OneIn(8) ? "CreateDir@@" : "";
  }
}

// Shapes of archives as other programs write them, damaged ones included:
// every way of extracting must keep and drop the same members.
enum class Shape {
  kAsWritten,
  kStub,
  kPipe,
  kBadEmptyCrc,
  kBrokenLocal,
  kContradictingSize,
  kCount
};

std::string Shaped(const std::string& bytes, Shape shape, size_t member) {
  testing::ZipParts parts = testing::ZipParts::Parse(bytes);
  if (parts.members.empty()) return bytes;
  testing::ZipParts::Member& m = parts.members[member % parts.members.size()];
  switch (shape) {
    case Shape::kStub:
      return parts.Join("MZ self-extracting stub");
    case Shape::kPipe:
      m.SetUnixMode(010644);
      break;
    case Shape::kBadEmptyCrc:
      parts.members.back().SetBoth(14, 0x1234);  // the empty member
      break;
    case Shape::kBrokenLocal:
      m.local[2] = '\x07';
      break;
    case Shape::kContradictingSize:
      testing::PartPut32(m.local, 22, testing::PartLe32(m.local, 22) + 3);
      break;
    default:
      break;
  }
  return parts.Join();
}

// One random mod set: packages, scripts, catalogue and files around them.
struct ModSet {
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::map<std::string, ZipBuilder> packages;
  std::map<std::string, std::pair<Shape, size_t>> shapes;  // by package
};

ModSet MakeSet(Rng& rng, bool confined) {
  ModSet set;
  const size_t packages = 1 + rng.Below(4);
  std::string modlist;
  for (size_t p = 0; p < packages; ++p) {
    const std::string id = "m" + std::to_string(p);
    ZipBuilder zip;
    std::set<std::string> members;
    for (size_t i = 0, n = 1 + rng.Below(5); i < n; ++i) {
      const std::string name = rng.Pick(kNames);
      const std::string member = (rng.OneIn(2) ? "data/" : "") + name;
      if (members.insert(member).second) zip.File(member, Content(rng, name));
    }
    // The empty member is copied where the trees are compared.
    std::string script =
        "CreateDir@.\\gamedata@\r\nCopyFile@.\\temp\\empty.txt@.\\gamedata\\"
        "empty" +
        id + ".txt@0@\r\n";
    for (size_t i = 0, n = 2 + rng.Below(10); i < n; ++i) {
      script += Line(rng, confined) + "\r\n";
    }
    if (!rng.OneIn(40)) zip.File("main.patch", script);
    // Another spelling of the script, which a system that ignores letter
    // case runs in its place.
    if (confined && rng.OneIn(10)) {
      zip.File("data/MAIN.PATCH",
               Line(rng, confined) + "\r\n" + Line(rng, confined) + "\r\n");
    }
    zip.File("empty.txt", "");
    set.shapes["mods/" + id + ".mvmd"] = {
        static_cast<Shape>(rng.Below(static_cast<size_t>(Shape::kCount))),
        rng.Below(8)};
    set.packages.emplace("mods/" + id + ".mvmd", std::move(zip));
    modlist += "[Mod " + id + "]\r\nModFName=" + id + "\r\n";
  }
  set.files["modlist.ini"] = modlist;
  set.files["fsgame.ltx"] = "[s0]\r\nk = 5\r\n";
  set.files["original/notes.txt"] = Content(rng, "notes.txt");
  for (const char* name : {"a.ltx", "c.txt", "x1.txt"}) {
    if (!rng.OneIn(3))
      set.files[std::string("original/") + name] = Content(rng, name);
  }
  return set;
}

void Lay(const ModSet& set, const fs::path& root) {
  for (const auto& [rel, bytes] : set.files) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).string().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  fs::create_directories(root / "mods");
  for (const auto& [rel, zip] : set.packages) {
    zip.Write(root / rel);
    const auto [shape, member] = set.shapes.at(rel);
    testing::WriteBytes(root / rel,
                        Shaped(testing::ReadBytes(root / rel), shape, member));
  }
}

// Everything in the game folder but the launch's own records: each entry's
// kind, and a file's bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel =
        it->path().string().substr(root.string().size() + 1);
    if (rel == "mirvald.journal" || rel == "mirvald.log" ||
        rel == "mirvald.changes" || rel.starts_with("gamedata.saved")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      tree[rel] = "link";
    } else if (it->is_directory()) {
      tree[rel] = "folder";
    } else {
      std::FILE* f = std::fopen(it->path().string().c_str(), "rb");
      std::string bytes = "file ";
      char buffer[4096];
      for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
      if (f) std::fclose(f);
      const auto perms = fs::status(it->path()).permissions();
      if ((perms & fs::perms::owner_write) == fs::perms::none) {
        bytes += " (read-only)";
      }
      tree[rel] = bytes;
    }
  }
  return tree;
}

// No two names outside .\temp share a file.
std::string SharedFile(const fs::path& root) {
  std::map<std::pair<uint64_t, uint64_t>, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel =
        it->path().string().substr(root.string().size() + 1);
    // The work folder, and trees being deleted in the background.
    if (rel == "temp" || rel.starts_with(".mirvald-discard")) {
      it.disable_recursion_pending();
      continue;
    }
    // A record being committed in the background over the one a launch
    // wrote part-way: seen under its staged name, then under its own.
    if (IsTemporaryName(it->path().filename().string())) continue;
    FileFacts f;
    if (ReadFacts(it->path().string(), false, &f) != 0 ||
        f.kind != EntryKind::kFile) {
      continue;
    }
    auto [at, added] = seen.emplace(std::make_pair(f.device, f.id), rel);
    if (!added) return at->second + " and " + rel;
  }
  return "";
}

std::string ReadAll(const fs::path& p) {
  std::string bytes;
  if (std::FILE* f = std::fopen(p.string().c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

fs::path Native(const fs::path& root, const std::string& relative) {
  std::string rel = relative;
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  return root / rel;
}

// The bytes that the package's extraction gives a file called name in the
// work folder (of several members whose names differ in letter case, the
// last), or nullopt when it has none.
std::optional<std::string> ExtractedBytes(const fs::path& package,
                                          const std::string& name) {
  std::optional<std::string> member;
  for (const std::string& m : MemberBaseNames(package.string())) {
    if (FoldedName(m) == FoldedName(name)) member = m;
  }
  if (!member) return std::nullopt;
  return ReadMemberByBaseName(package.string(), *member);
}

// Where the record of changes and the game folder disagree: every file of
// gamedata is a file of the record that is there, every file the record
// has there is there, a file made by one copy (nothing changed it since)
// holds its source's bytes, and every LTX value that reaches the game is
// the one in the file.
std::string RecordDisagrees(const fs::path& root) {
  std::optional<ChangeRecord> record =
      ParseChanges(ReadAll(root / "mirvald.changes"));
  if (!record) return "no record of changes";
  const ChangeRecord& r = *record;
  ChangeIndex index(r);
  std::set<std::string> present;
  for (const ChangeRecord::File& f : r.files) {
    const std::string& path = r.paths[f.path];
    if (!f.present) continue;
    present.insert(path);
    if (!fs::is_regular_file(Native(root, path))) {
      return path + " is in the record, not in the game folder";
    }
  }
  if (fs::is_directory(root / "gamedata")) {
    for (const auto& e : fs::recursive_directory_iterator(root / "gamedata")) {
      if (!e.is_regular_file()) continue;
      std::string rel = e.path().string().substr(root.string().size() + 1);
      for (char& c : rel) {
        if (c == '/') c = '\\';
      }
      if (present.count(rel) == 0) return rel + " is not in the record";
    }
  }
  GameFolder dir(root.string());
  for (uint32_t i = 0; i < r.files.size(); ++i) {
    const ChangeRecord::File& f = r.files[i];
    if (!f.present) continue;
    const std::string& path = r.paths[f.path];
    const std::string bytes = ReadAll(Native(root, path));
    const ChangeRecord::Event& first = r.events[f.events[f.live]];
    if (f.live + 1 == f.events.size() && first.other &&
        (first.kind == ChangeRecord::Kind::kCopy ||
         first.kind == ChangeRecord::Kind::kMove ||
         (first.kind == ChangeRecord::Kind::kPackage && first.package))) {
      const std::string& from = r.paths[*first.other];
      std::optional<std::string> expected;
      if (first.kind == ChangeRecord::Kind::kPackage) {
        expected = ExtractedBytes(
            Native(root, r.mods[*first.package].package.substr(2)),
            from.substr(from.find_last_of('\\') + 1));
      } else if (first.kind == ChangeRecord::Kind::kCopy &&
                 !index.FindFile(from)) {
        // A source that no line changed.
        expected = ReadAll(Native(root, from));
      }
      if (expected && *expected != bytes) {
        return path + " does not hold the bytes of " + from;
      }
    }
    TIniFile ini(dir, ".\\" + path);
    for (size_t k = f.live; k < f.events.size(); ++k) {
      const uint32_t id = f.events[k];
      const ChangeRecord::Event& e = r.events[id];
      const std::vector<uint32_t>& at = index.ReachesAt(id);
      if (e.kind != ChangeRecord::Kind::kLtx ||
          std::find(at.begin(), at.end(), i) == at.end()) {
        continue;
      }
      const std::string where = path + " [" + e.section + "] " + e.key;
      // An erased section names no value (a second section of that name
      // stays).
      if (e.op == ChangeRecord::LtxOp::kDeleteSection) continue;
      const std::string value = ini.ReadString(e.section, e.key, "\n");
      const std::string expected = e.after ? *e.after : "\n";
      if (value != expected) {
        return where + ": " + (value == "\n" ? "not there" : value) +
               ", the record says " + (e.after ? *e.after : "not there");
      }
    }
  }
  return "";
}

struct Outcome {
  std::string error;  // the message with the game folder's path taken out
  std::string position;
  bool rebuilt = true;
  std::string reason;  // why it rebuilt
  int appended = 0;
  std::string record;  // where the record of changes disagrees
};

Outcome Launch(const fs::path& root, bool fast, std::string* shared,
               bool full = false) {
  EnableFastPaths(fast);
  GameFolder dir(root.string());
  CreateWorkFolders(dir);
  SilentShellPrompt prompt;
  PatchEngine engine(dir, prompt);
  std::vector<std::string> names;
  for (const ModEntry& e : RefreshModList(dir)) names.push_back(e.name);
  Outcome out;
  LaunchPosition at;
  LaunchReport report;
  try {
    LaunchOptions options;
    options.full = full;
    ApplyMods(dir, names, engine, &at, {}, options, &report);
  } catch (const Error& e) {
    out.error = e.what();
    for (size_t p; (p = out.error.find(root.string())) != std::string::npos;)
      out.error.replace(p, root.string().size(), "<game>");
    out.position = at.name + ":" + std::to_string(at.line);
  }
  out.rebuilt = report.rebuilt;
  out.reason = report.reason;
  out.appended = report.appended;
  if (shared != nullptr) *shared = SharedFile(root);
  RemoveWorkFolder(dir);
  WaitForDiscards();
  out.record = RecordDisagrees(root);
  EnableFastPaths(true);
  return out;
}

std::string FirstDifference(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b) {
  for (const auto& [rel, what] : a) {
    auto it = b.find(rel);
    if (it == b.end()) return rel + " only with the fast paths off";
    if (it->second != what) {
      return rel + " differs:\n  off: " + what + "\n  on:  " + it->second;
    }
  }
  for (const auto& [rel, what] : b) {
    if (a.count(rel) == 0) return rel + " only with the fast paths on";
  }
  return "";
}

// Writes bytes to a file (appending, or replacing it); a file that cannot
// be written is left as it is, as a user could not write it either.
void Put(const fs::path& p, const std::string& bytes, bool append) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (std::FILE* f = std::fopen(p.string().c_str(), append ? "ab" : "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// What changes between one launch and the next.
void Change(const ModSet& set, size_t kind, const fs::path& root) {
  switch (kind) {
    case 0:
      break;  // nothing: the relaunch
    case 1:   // a file read outside gamedata
      Put(root / "original/a.ltx", "[s2]\r\nk = 9\r\n", true);
      break;
    case 2: {  // another order of the list
      std::string modlist = set.files.at("modlist.ini");
      // The search starts at 1 to pass the first header at 0, and the text is turned round at the
      // second: m0 m1 m2 becomes m1 m2 m0. With a single package the same bytes are written again.
      const size_t second = modlist.find("[Mod ", 1);
      if (second != std::string::npos) {
        modlist = modlist.substr(second) + modlist.substr(0, second);
      }
      Put(root / "modlist.ini", modlist, false);
      break;
    }
    default:  // the user's own file in gamedata
      // Both folders get this file, but a rebuild that has a journal moves it to gamedata.saved,
      // which Tree leaves out.
      Put(root / "gamedata/config/mine.txt", "mine", false);
      break;
  }
}

// The seeds of the sets to run: MIRVALD_DIFFERENTIAL_SETS of them (200)
// from MIRVALD_DIFFERENTIAL_SEED (1).
struct Seeds {
  uint64_t first = 1;
  size_t count = 200;
};
Seeds SeedsToRun() {
  Seeds seeds;
  if (const char* n = std::getenv("MIRVALD_DIFFERENTIAL_SETS")) {
    seeds.count = std::strtoul(n, nullptr, 10);
  }
  if (const char* s = std::getenv("MIRVALD_DIFFERENTIAL_SEED")) {
    seeds.first = std::strtoull(s, nullptr, 10);
  }
  return seeds;
}

// The set laid out in a, and the same bytes (the packages' times too) in b.
void LayTwice(const ModSet& set, const fs::path& a, const fs::path& b) {
  Lay(set, a);
  // Entry by entry: mingw's std::filesystem refuses to copy into a folder
  // that exists.
  for (const fs::directory_entry& e : fs::directory_iterator(a)) {
    fs::copy(e.path(), b / e.path().filename(), fs::copy_options::recursive);
  }
}

void CompareWays(bool confined) {
  const Seeds seeds = SeedsToRun();
  size_t skipped = 0, rebuilt = 0, failed = 0;
  for (uint64_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    Rng rng(seed);
    const ModSet set = MakeSet(rng, confined);
    TempDir off, on;
    LayTwice(set, off.path(), on.path());
    // Three launches: the first, then after each of two changes.
    const size_t changes[] = {0, rng.Below(4)};
    for (int round = 0; round < 3; ++round) {
      const std::string where =
          "seed " + std::to_string(seed) + ", launch " + std::to_string(round);
      if (round > 0) {
        Change(set, changes[round - 1], off.path());
        Change(set, changes[round - 1], on.path());
      }
      std::string shared;
      const Outcome plain = Launch(off.path(), false, nullptr);
      const Outcome fast = Launch(on.path(), true, &shared);
      ASSERT_EQ(fast.error, plain.error) << where;
      ASSERT_EQ(fast.position, plain.position) << where;
      ASSERT_EQ(shared, "") << where << ": share one file";
      ASSERT_EQ(plain.record, "") << where << ", the fast paths off";
      ASSERT_EQ(fast.record, "") << where;
      const std::string diff =
          FirstDifference(Tree(off.path()), Tree(on.path()));
      ASSERT_EQ(diff, "") << where;
      if (!plain.error.empty()) {
        ++failed;
      } else if (fast.rebuilt) {
        ++rebuilt;
      } else {
        ++skipped;
      }
    }
  }
  // The sets exercise both ways of the relaunch and failures.
  EXPECT_GT(skipped, 0u);
  EXPECT_GT(rebuilt, 0u);
  if (!confined) {
    EXPECT_GT(failed, 0u);
  }
  std::printf("%zu launches skipped, %zu rebuilt, %zu failed\n", skipped,
              rebuilt, failed);
}

TEST(LaunchDifferentialTest, FastPathsChangeNothingButTheCost) {
  CompareWays(/*confined=*/false);
}

// Scripts that keep to .\temp and .\gamedata, so that copies out of
// .\temp move the files they use for the last time: later scripts that read
// .\temp files of earlier packages, rely on an earlier LTX selection or text
// buffer, or come in another spelling than the one read ahead.
TEST(LaunchDifferentialTest, MovesAtTheLastUseChangeNothing) {
  CompareWays(/*confined=*/true);
}

// The record of changes as text, the packages' times and the game folder's
// path left out (two game folders, their packages written at different
// times).
std::string ChangesText(const fs::path& root) {
  std::optional<ChangeRecord> record =
      ParseChanges(ReadAll(root / "mirvald.changes"));
  if (!record) return "no record";
  for (ChangeRecord::Mod& mod : record->mods) mod.modified_ns = 0;
  std::string& failure = record->failure;
  for (size_t p; (p = failure.find(root.string())) != std::string::npos;)
    failure.replace(p, root.string().size(), "<game>");
  std::string text = FormatChanges(*record);
  return text.substr(0, text.rfind("end "));
}

// The list of the set with only its first n mods.
std::string FirstMods(const ModSet& set, size_t n) {
  const std::string& modlist = set.files.at("modlist.ini");
  size_t end = 0;
  for (size_t i = 0; i <= n && end != std::string::npos; ++i) {
    end = modlist.find("[Mod ", i == 0 ? 0 : end + 1);
  }
  return modlist.substr(0, end);
}

// Each set launched in two game folders first with only its first mods,
// then with more added at the end of the list (once or twice); at last all
// of it, in one rebuilt whole, in the other as the launch chooses: the same
// gamedata, the same files outside it, the same errors at the same lines,
// the same record of changes, and the same relaunch after.
void CompareAdding(bool confined) {
  const Seeds seeds = SeedsToRun();
  size_t appended = 0, rebuilt = 0, failed = 0;
  for (uint64_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    Rng rng(seed);
    const ModSet set = MakeSet(rng, confined);
    const size_t mods = set.packages.size();
    TempDir whole, parts;
    LayTwice(set, whole.path(), parts.path());
    // The mods launched before the last step, in one or two steps.
    std::vector<size_t> steps = {rng.Below(mods)};
    if (steps[0] + 1 < mods && rng.OneIn(2)) {
      steps.push_back(steps[0] + 1 + rng.Below(mods - steps[0] - 1));
    }
    for (size_t n : steps) {
      for (const fs::path& root : {whole.path(), parts.path()}) {
        Put(root / "modlist.ini", FirstMods(set, n), false);
        Launch(root, true, nullptr);
        Put(root / "modlist.ini", set.files.at("modlist.ini"), false);
      }
    }
    const std::string where = "seed " + std::to_string(seed) + ", after " +
                              std::to_string(steps.back()) + " of " +
                              std::to_string(mods) + " mods";
    std::string shared;
    const Outcome all = Launch(whole.path(), true, nullptr, /*full=*/true);
    const Outcome added = Launch(parts.path(), true, &shared);
    ASSERT_EQ(added.error, all.error) << where;
    ASSERT_EQ(added.position, all.position) << where;
    ASSERT_EQ(shared, "") << where << ": share one file";
    // (Where the record disagrees with the game folder, it does so alike.)
    ASSERT_EQ(added.record, all.record) << where;
    ASSERT_EQ(FirstDifference(Tree(whole.path()), Tree(parts.path())), "")
        << where;
    ASSERT_EQ(ChangesText(parts.path()), ChangesText(whole.path()))
        << where << ": the records of changes differ";
    // What the launch on top recorded serves the next one as a whole
    // launch's record does.
    const Outcome all_again = Launch(whole.path(), true, nullptr);
    const Outcome added_again = Launch(parts.path(), true, nullptr);
    ASSERT_EQ(added_again.error, all_again.error) << where << ", relaunch";
    ASSERT_EQ(added_again.rebuilt, all_again.rebuilt)
        << where << ", relaunch: " << added_again.reason;
    ASSERT_EQ(FirstDifference(Tree(whole.path()), Tree(parts.path())), "")
        << where << ", relaunch";
    if (!all.error.empty()) {
      ++failed;
    } else if (added.appended > 0) {
      ASSERT_EQ(added.appended, static_cast<int>(mods - steps.back())) << where;
      ++appended;
    } else {
      ++rebuilt;
    }
  }
  // The sets exercise both ways: on top, and whole where that cannot be
  // proven the same.
  EXPECT_GT(appended, 0u);
  EXPECT_GT(rebuilt, 0u);
  std::printf("%zu launches added mods on top, %zu rebuilt, %zu failed\n",
              appended, rebuilt, failed);
}

// Added mods whose scripts read .\temp files of earlier packages, rely on
// the LTX selection or the text buffer the earlier ones left, write outside
// gamedata, or fail.
TEST(LaunchDifferentialTest, AddedModsGiveWhatLaunchingAllGives) {
  CompareAdding(/*confined=*/false);
}

// The same where copies out of .\temp move files at their last use.
TEST(LaunchDifferentialTest, AddedModsGiveWhatLaunchingAllGivesWithMoves) {
  CompareAdding(/*confined=*/true);
}

}  // namespace
}  // namespace mirvald
