// pack and check: tools for mod authors. pack builds a package from a
// folder; check lints packages and runs each one's script on a scratch copy
// of what it touches in the game folder, which stays as it is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/info_text.h"
#include "formats/mod_relations.h"
#include "formats/sha256.h"
#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "formats/zip_writer.h"
#include "patch/patch_engine.h"
#include "patch/script_limits.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/fs_path.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInfo = "info.txt";
constexpr std::string_view kScript = "main.patch";
constexpr std::string_view kPreview = "preview.gif";
constexpr std::string_view kInfoCut =
    "info.txt holds more than a description of 64 KiB: install cuts the "
    "description";

// The first max_size bytes of a file; *more (when given) says whether it
// holds more.
std::optional<std::string> ReadHead(const std::string& native, size_t max_size,
                                    bool* more = nullptr) {
  std::string bytes;
  int error_number = 0;
  if (!ReadFileHead(native, max_size, &bytes, more, &error_number)) {
    return std::nullopt;
  }
  return bytes;
}

// What install reads of an info.txt.
std::optional<InfoLines> ReadInfo(const std::string& native) {
  bool more = false;
  std::optional<std::string> bytes = ReadHead(native, kInfoReadLimit, &more);
  if (!bytes) return std::nullopt;
  return SplitInfo(*bytes, more);
}

// Whether a file starts as a GIF picture does; nullopt when it cannot be
// read.
std::optional<bool> LooksLikeGif(const std::string& native) {
  std::optional<std::string> head = ReadHead(native, 4);
  if (!head) return std::nullopt;
  return head->starts_with("GIF8");
}

// What install requires of info.txt, as one message per problem ("info.txt
// line 2: ..."); empty when install would take it.
std::vector<std::string> InfoProblems(const InfoLines& lines) {
  const std::optional<PackageInfo> info = ReadPackageInfo(lines.lines);
  if (!info) {
    const size_t count = lines.lines.size();
    return {"info.txt has " + std::to_string(count) +
            (count == 1 ? " line" : " lines") +
            ", not the six head lines (file name, mod name, type, author, "
            "version, game version): install fails with \"List index out "
            "of bounds (0)\""};
  }
  std::vector<std::string> problems;
  if (!UsableFileName(TrimBlanks(info->file_name))) {
    problems.push_back(
        "info.txt line 1: the file name '" + DisplayUtf8(info->file_name) +
        "' cannot name the package's copy (empty, '.', '..', or holding \\ / "
        ": * ? \" < > | or a control character): install refuses it");
  }
  if (!UsableModName(TrimBlanks(info->mod_name))) {
    problems.push_back(
        "info.txt line 2: the mod name is blank: install refuses it");
  }
  return problems;
}

// pack FOLDER [OUT.mvmd]

struct PackFile {
  std::string member;  // relative to the folder, '/'-separated
  std::string native;
};

// Every regular file below folder, in name order; links and special files
// are left out (extraction would skip them) with a warning each.
std::vector<PackFile> FilesToPack(ToolContext& ctx, const fs::path& folder) {
  std::vector<PackFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(folder);
    const std::u8string name = rel.generic_u8string();
    std::string member(name.begin(), name.end());
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      ctx.err << "mirvald-tool pack: warning: " << DisplayUtf8(member)
              << " is no regular file and is left out (extraction skips "
                 "links and special files)\n";
      continue;
    }
    files.push_back({member, NativeOfFsPath(it->path())});
  }
  std::sort(
      files.begin(), files.end(),
      [](const PackFile& a, const PackFile& b) { return a.member < b.member; });
  return files;
}

std::string BaseName(std::string_view member) {
  size_t slash = member.find_last_of("/\\");
  return std::string(
      slash == std::string_view::npos ? member : member.substr(slash + 1));
}

int Pack(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    return UsageError(ctx, "pack", "a folder and, if you like, the package");
  }
  std::error_code ec;
  const fs::path folder = FsPath(AbsoluteNativeFrom(ctx.dir.root(), args[0]));
  if (ec || !fs::is_directory(folder, ec)) {
    return UsageError(ctx, "pack", "'" + args[0] + "' is no folder");
  }
  std::vector<PackFile> files = FilesToPack(ctx, folder);

  // Members with one base name (letter case aside) are one file after the
  // flat extraction: the last one written wins.
  std::map<std::string, std::vector<const PackFile*>> by_base;
  for (const PackFile& f : files) {
    by_base[FoldedName(BaseName(f.member))].push_back(&f);
  }
  for (const auto& [base, same] : by_base) {
    if (same.size() < 2) continue;
    ctx.err << "mirvald-tool pack: warning: ";
    for (size_t i = 0; i < same.size(); ++i) {
      ctx.err << (i == 0                 ? ""
                  : i + 1 == same.size() ? " and "
                                         : ", ")
              << DisplayUtf8(same[i]->member);
    }
    ctx.err << " have one base name; only " << DisplayUtf8(same.back()->member)
            << " survives extraction\n";
  }

  // What install and the launch would refuse.
  auto find = [&](std::string_view base) -> const PackFile* {
    auto it = by_base.find(FoldedName(base));
    return it == by_base.end() ? nullptr : it->second.back();
  };
  std::vector<std::string> refusals;
  const PackFile* info = find(kInfo);
  std::string file_name;
  if (info == nullptr) {
    refusals.push_back("no info.txt: install refuses the package (" +
                       std::string(kBadPackage) + ")");
  } else if (std::optional<InfoLines> lines = ReadInfo(info->native)) {
    refusals = InfoProblems(*lines);
    if (refusals.empty()) {
      file_name = TrimBlanks(ReadPackageInfo(lines->lines)->file_name);
    }
    if (lines->cut) {
      ctx.err << "mirvald-tool pack: warning: " << kInfoCut << '\n';
    }
  } else {
    refusals.push_back("cannot read " + DisplayUtf8(info->member));
  }
  if (find(kScript) == nullptr) {
    refusals.push_back(
        "no main.patch: every launch with the mod installed would fail");
  }
  if (!refusals.empty()) {
    for (const std::string& r : refusals) {
      ctx.err << "mirvald-tool pack: " << r << '\n';
    }
    return kExitRefused;
  }
  for (std::string_view relations : {kRequiresFile, kConflictsFile}) {
    const PackFile* f = find(relations);
    if (f == nullptr) continue;
    std::vector<std::string> problems;
    const std::string text = ReadHead(f->native, 64 * 1024).value_or("");
    if (relations == kRequiresFile) {
      ParseRequires(text, &problems);
    } else {
      ParseConflicts(text, &problems);
    }
    for (const std::string& p : problems) {
      ctx.err << "mirvald-tool pack: warning: " << p
              << " (the line is left out)\n";
    }
  }
  if (const PackFile* preview = find(kPreview)) {
    if (!LooksLikeGif(preview->native).value_or(false)) {
      ctx.err << "mirvald-tool pack: warning: " << DisplayUtf8(preview->member)
              << " is no GIF picture; the window shows none\n";
    }
  }

  const fs::path out = FsPath(AbsoluteNativeFrom(
      ctx.dir.root(), args.size() == 2 ? args[1] : file_name + ".mvmd"));
  // The package must not pack itself.
  for (const PackFile& f : files) {
    if (fs::equivalent(FsPath(f.native), out, ec)) {
      std::erase_if(files,
                    [&](const PackFile& g) { return g.native == f.native; });
      break;
    }
  }
  std::vector<ZipMember> members;
  for (const PackFile& f : files) members.push_back({f.member, f.native});
  if (std::string failure = WriteZip(NativeOfFsPath(out), members);
      !failure.empty()) {
    ctx.err << "mirvald-tool pack: " << failure << '\n';
    return kExitFailure;
  }
  ctx.out << "wrote " << DisplayUtf8(NativeOfFsPath(out)) << " ("
          << members.size() << (members.size() == 1 ? " file" : " files")
          << ")\n";
  return kExitDone;
}

// check PACKAGE...

// A scratch folder, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      fs::path candidate = base / ("mirvald-check-" + TemporaryNameSuffix() +
                                   "-" + std::to_string(i));
      if (fs::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) {
      throw Error("Cannot create a scratch folder in " + NativeOfFsPath(base));
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  static std::string TemporaryNameSuffix() {
    return std::to_string(
        std::chrono::steady_clock::now().time_since_epoch().count());
  }
  fs::path path_;
};

// Questions of the shell are answered "replace", without a word.
class SilentPrompt : public ShellPrompt {
 public:
  ReplaceAnswer AskReplace(const std::string&) override {
    return ReplaceAnswer::kReplace;
  }
  bool Progress(uint64_t, uint64_t) override { return true; }
};

// The findings of one package, in the order they come.
class Findings {
 public:
  Findings(std::ostream& out, std::string package)
      : out_(out), package_(std::move(package)) {}
  void Package(const std::string& message) {
    out_ << package_ << ": " << message << '\n';
    ++problems_;
  }
  void Line(size_t line, const std::string& message) {
    out_ << package_ << ':' << line << ": " << message << '\n';
    ++problems_;
  }
  void Effect(const std::string& what) {
    out_ << package_ << ": " << what << '\n';
  }
  int problems() const { return problems_; }

 private:
  std::ostream& out_;
  std::string package_;
  int problems_ = 0;
};

// The engine's warnings as findings of the running line, but for those
// that a finding of the check says already.
class FindingWarnings : public PatchWarnings {
 public:
  FindingWarnings(Findings& findings, const size_t& line,
                  const std::set<std::string>& said)
      : findings_(findings), line_(line), said_(said) {}
  void Warn(std::string_view message) override {
    for (const std::string& prefix : said_) {
      if (message.starts_with(prefix)) return;
    }
    findings_.Line(line_, "warning: " + DisplayUtf8(message));
  }

 private:
  Findings& findings_;
  const size_t& line_;
  const std::set<std::string>& said_;
};

// Fields of a line as the dispatcher splits them: each ends at an '@'.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t at; (at = line.find('@', start)) != std::string_view::npos;) {
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  return fields;
}

// ".\temp\x.ltx" or "temp\x.ltx": the name inside the work folder, else
// nullopt.
std::optional<std::string> InWorkFolder(std::string_view path) {
  std::string p(path);
  if (p.starts_with(".\\") || p.starts_with("./")) p.erase(0, 2);
  if (p.size() <= 5 || !EqualsNoCase(p.substr(0, 4), "temp") ||
      (p[4] != '\\' && p[4] != '/')) {
    return std::nullopt;
  }
  return p.substr(5);
}

// A drive-letter ("C:..."), rooted ("\\x", "/x") or network path: one that
// is not taken from the game folder, so it names nothing.
bool NotFromTheGameFolder(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  const char c = path[0];
  return path.size() >= 2 && path[1] == ':' &&
         ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// The commands whose first field is read from disk.
bool ReadsFirstField(std::string_view command) {
  for (std::string_view c :
       {"CopyFile", "MoveFile", "CopyDir", "MoveDir", "Load", "LTXLoad"}) {
    if (command == c) return true;
  }
  return false;
}

// What tells a file's content from another's, read in pieces: its size,
// its SHA-256 and its lines (as the line list counts them).
struct FileFacts {
  std::string digest;
  size_t lines = 0;
};

std::optional<FileFacts> FactsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 hash;
  FileFacts facts;
  uint64_t size = 0;
  std::vector<char> piece(64 << 10);
  char last = '\0';
  bool cr = false;  // the piece before ended in CR
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const size_t n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    hash.Update(piece.data(), n);
    size += n;
    for (size_t i = 0; i < n; ++i) {
      const char c = piece[i];
      if (c == '\n') {
        if (!cr) ++facts.lines;
      } else if (c == '\r') {
        ++facts.lines;
      }
      cr = c == '\r';
    }
    last = piece[n - 1];
  }
  if (in.bad()) return std::nullopt;
  if (size > 0 && last != '\n' && last != '\r') ++facts.lines;
  facts.digest = std::to_string(size) + ":" + hash.HexDigest();
  return facts;
}

// Every file below root with the facts of its content (folders as
// "NAME/"), the work folder left out.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::u8string rel8 =
        it->path().lexically_relative(root).generic_u8string();
    std::string rel(rel8.begin(), rel8.end());
    if (EqualsNoCase(rel, "temp") || FoldedName(rel).starts_with("temp/")) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      files[rel + "/"] = "";
    } else {
      std::optional<FileFacts> facts = FactsOf(it->path());
      files[rel] = facts ? facts->digest : "";
    }
  }
  return files;
}

// Copies what the script's path fields name in the game folder into the
// scratch game folder: files, folders with their trees, and the folders
// holding names that do not exist yet. gamedata is left out: every launch
// deletes it first. The work folder is the package's.
void CopyTouched(const GameFolder& game, const fs::path& scratch,
                 const std::vector<std::string>& lines) {
  std::set<std::string> done;
  for (const std::string& line : lines) {
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    for (int f = 1; f <= 3 && f < static_cast<int>(fields.size()); ++f) {
      if (!IsPathField(fields[0], f)) continue;
      std::string path(fields[f]);
      if (path.empty() || GameFolder::LeavesFolder(path) ||
          InWorkFolder(path)) {
        continue;
      }
      // A mask copies its folder.
      if (path.find_first_of("*?") != std::string::npos) {
        size_t cut = path.find_last_of("\\/");
        if (cut == std::string::npos) continue;
        path.erase(cut);
      }
      std::optional<std::string> native = game.Resolve(path);
      if (!native || !IsWithinNative(*native, game.root())) continue;
      std::error_code ec;
      fs::path real = FsPath(*native);
      fs::path rel = real.lexically_relative(FsPath(game.root()));
      if (rel.empty() || rel == ".") continue;
      std::u8string first = rel.begin()->u8string();
      if (FoldedName(std::string(first.begin(), first.end())) == "gamedata" ||
          FoldedName(std::string(first.begin(), first.end())) == "temp") {
        continue;
      }
      if (!done.insert(NativeOfFsPath(rel)).second) continue;
      fs::path target = scratch / rel;
      if (fs::exists(fs::symlink_status(real, ec))) {
        fs::create_directories(target.parent_path(), ec);
        fs::copy(real, target,
                 fs::copy_options::recursive | fs::copy_options::skip_symlinks |
                     fs::copy_options::overwrite_existing,
                 ec);
      } else if (fs::is_directory(real.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
      }
    }
  }
}

void CheckPackage(ToolContext& ctx, const std::string& package,
                  Findings& findings) {
  std::error_code ec;
  const fs::path package_path =
      FsPath(AbsoluteNativeFrom(ctx.dir.root(), package));
  if (!fs::is_regular_file(package_path, ec)) {
    findings.Package("cannot read the package: no such file");
    return;
  }
  ScratchFolder scratch;
  const fs::path game = scratch.path() / "game";
  const fs::path temp = game / "temp";
  fs::create_directories(temp, ec);
  // The package as every launch has it: extracted flat into the work
  // folder.
  ExtractFlat(NativeOfFsPath(package_path), NativeOfFsPath(temp));
  GameFolder scratch_dir(NativeOfFsPath(game));

  std::optional<InfoLines> info;
  if (std::optional<std::string> native =
          scratch_dir.Resolve(".\\temp\\info.txt")) {
    info = ReadInfo(*native);
  }
  if (!info) {
    findings.Package("no info.txt: install refuses the package (" +
                     std::string(kBadPackage) + ")");
  } else {
    for (const std::string& p : InfoProblems(*info)) findings.Package(p);
    if (info->cut) findings.Package(std::string(kInfoCut));
  }
  if (std::optional<std::string> native =
          scratch_dir.Resolve(".\\temp\\preview.gif")) {
    if (!LooksLikeGif(*native).value_or(true)) {
      findings.Package("preview.gif is no GIF picture; the window shows none");
    }
  }
  for (std::string_view relations : {kRequiresFile, kConflictsFile}) {
    std::optional<std::string> native =
        scratch_dir.Resolve(".\\temp\\" + std::string(relations));
    std::optional<std::string> text =
        native ? ReadHead(*native, 64 * 1024) : std::nullopt;
    if (!text) continue;
    std::vector<std::string> problems;
    if (relations == kRequiresFile) {
      ParseRequires(*text, &problems);
    } else {
      ParseConflicts(*text, &problems);
    }
    for (const std::string& p : problems) findings.Package(p);
  }
  std::optional<std::string> script;
  if (std::optional<std::string> native =
          scratch_dir.Resolve(".\\temp\\main.patch");
      native && fs::is_regular_file(FsPath(*native), ec)) {
    try {
      script = ReadScript(*native, "main.patch");
    } catch (const Error& e) {
      findings.Package("error: " + DisplayUtf8(e.message()) +
                       " (every launch stops here)");
      return;
    }
  }
  if (!script) {
    findings.Package(
        "no main.patch: every launch with the mod installed fails");
    return;
  }
  const std::vector<std::string> lines = SplitLines(*script);
  // The package's own files, by folded base name, as the script finds them.
  std::set<std::string> held;
  for (const auto& e : fs::directory_iterator(temp, ec)) {
    const std::u8string name = e.path().filename().u8string();
    held.insert(FoldedName(std::string(name.begin(), name.end())));
  }

  CopyTouched(ctx.dir, game, lines);
  const std::map<std::string, std::string> before = Snapshot(game);

  SilentPrompt prompt;
  PatchEngine engine(scratch_dir, prompt);
  size_t line_number = 0;
  std::set<std::string> said;
  FindingWarnings warnings(findings, line_number, said);
  engine.set_warnings(&warnings);
  for (size_t i = 0; i < lines.size(); ++i) {
    line_number = i + 1;
    said.clear();
    const std::vector<std::string_view> fields = Fields(lines[i]);
    // The engine reports a '..' above the game folder; these leave it as
    // much, and what it says of them (nothing there) goes without saying.
    for (int f = 1; f < static_cast<int>(fields.size()) && f <= 3; ++f) {
      if (!IsPathField(fields[0], f) || !NotFromTheGameFolder(fields[f])) {
        continue;
      }
      findings.Line(line_number, "warning: " + DisplayUtf8(fields[f]) +
                                     " leaves the game folder");
      const std::string quoted = "'" + std::string(fields[f]) + "'";
      said.insert("source " + quoted);
      said.insert("the folder of " + quoted);
      said.insert(quoted);
    }
    if (!fields.empty() && ReadsFirstField(fields[0]) && fields.size() > 1) {
      if (std::optional<std::string> name = InWorkFolder(fields[1])) {
        const bool mask = name->find_first_of("*?") != std::string::npos;
        std::optional<std::string> now = scratch_dir.Resolve(fields[1]);
        std::error_code e;
        const bool exists_now = now && fs::exists(FsPath(*now), e);
        if (!mask && name->find_first_of("\\/") == std::string::npos &&
            !held.contains(FoldedName(*name)) && !exists_now) {
          findings.Line(line_number, "the package holds no " +
                                         DisplayUtf8(*name) + " (named as " +
                                         DisplayUtf8(fields[1]) + ")");
          said.insert("source '" + std::string(fields[1]) + "'");
        }
      }
    }
    try {
      engine.CMD(lines[i]);
    } catch (const Error& e) {
      std::string message = "error: " + DisplayUtf8(e.message());
      // A line number out of range: say for which file, as it is here.
      if (e.message().starts_with("List index out of bounds") &&
          !fields.empty() && fields[0].ends_with("StrNum")) {
        const std::string& file = engine.text_file();
        std::optional<std::string> native = scratch_dir.Resolve(file);
        std::optional<FileFacts> text =
            native ? FactsOf(FsPath(*native)) : std::nullopt;
        const size_t count = text ? text->lines : 0;
        message += "; " + DisplayUtf8(file) + " has " +
                   (text ? std::to_string(count) : "no") +
                   (count == 1 ? " line" : " lines") + " at this point";
      }
      findings.Line(line_number, message + " (a launch stops here)");
    }
  }

  const std::map<std::string, std::string> after = Snapshot(game);
  for (auto at = after.begin(); at != after.end(); ++at) {
    const auto& [name, bytes] = *at;
    auto it = before.find(name);
    if (it == before.end()) {
      // A new folder goes without saying when something new is in it.
      auto next = std::next(at);
      if (name.ends_with('/') && next != after.end() &&
          next->first.starts_with(name) && !before.contains(next->first)) {
        continue;
      }
      findings.Effect("would create " + DisplayUtf8(name));
    } else if (it->second != bytes) {
      findings.Effect("would change " + DisplayUtf8(name));
    }
  }
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) {
      findings.Effect("would delete " + DisplayUtf8(name));
    }
  }
}

int Check(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(ctx, "check", "no package given");
  int problems = 0;
  for (const std::string& package : args) {
    Findings findings(ctx.out, DisplayUtf8(package));
    CheckPackage(ctx, package, findings);
    problems += findings.problems();
  }
  return problems == 0 ? kExitDone : kExitFailure;
}

constexpr ToolCommand kAuthorCommands[] = {
    {"pack", "FOLDER [OUT.mvmd]",
     "build a package from FOLDER (info.txt, main.patch, preview.gif, "
     "requires.txt, conflicts.txt, data files); OUT.mvmd defaults to the file "
     "name of info.txt's first line, "
     "in the current folder",
     Pack},
    {"check", "PACKAGE...",
     "lint packages and run each one's script on a scratch copy of what it "
     "touches in the game folder, listing what it would create, change and "
     "delete (exit 1 when problems are found)",
     Check},
};

}  // namespace

std::span<const ToolCommand> AuthorToolCommands() { return kAuthorCommands; }

}  // namespace mirvald
