#include "catalogue/launch.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "catalogue/change_record.h"
#include "catalogue/change_recorder.h"
#include "catalogue/launch_journal.h"
#include "catalogue/package_file.h"
#include "formats/file_ops.h"
#include "formats/ini_file.h"
#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "patch/patch_engine.h"
#include "patch/script_limits.h"
#include "platform/content_hash.h"
#include "platform/error.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/helper_threads.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/tree_discard.h"
#include "platform/work_links.h"

namespace mirvald {
namespace {

constexpr std::string_view kGameData = ".\\gamedata";
constexpr std::string_view kScript = ".\\temp\\main.patch";
constexpr std::string_view kGameProgram = ".\\bin\\XR_3DA.exe";
constexpr std::string_view kGameFolder = ".\\bin\\";

// The package gave no main.patch: a package missing from .\mods\ is named
// as the file that cannot be opened; otherwise the script's load error, with
// what is wrong with the package as its reason.
[[noreturn]] void RaiseNoScript(const GameFolder& dir,
                                const std::string& package) {
  std::optional<std::string> native = dir.Resolve(package);
  if (!native || !EntryExists(*native)) {
    throw CannotOpenFile(dir.DisplayPath(package), ENOENT);
  }
  throw Error(CannotOpenFile(dir.DisplayPath(kScript), ENOENT).message(),
              MissingMemberReason(dir, *native, "main.patch"));
}

// How many entries of the game folder are called `name` in some letter
// case.
int Spellings(const GameFolder& dir, std::string_view name) {
  int n = 0;
  for (const std::string& entry : ListFolder(dir.root())) {
    if (EqualsNoCase(entry, name)) ++n;
  }
  return n;
}

bool WorkFolderEmpty(const GameFolder& dir) {
  std::optional<std::string> work = dir.Resolve(kWorkFolder);
  return !work || ListFolder(*work).empty();
}

FileFacts PackageFacts(const GameFolder& dir, std::string_view path) {
  FileFacts facts;
  if (std::optional<std::string> native = dir.Resolve(path)) {
    ReadFacts(*native, true, &facts);
  }
  return facts;
}

bool SameSizeAndTime(const FileFacts& a, const FileFacts& b) {
  return a.kind == b.kind && a.size == b.size && a.modified_ns == b.modified_ns;
}

// Files compare by all their facts; folders only by being folders.
bool SameEntry(const LaunchJournal::File& a, const LaunchJournal::File& b) {
  if (a.path != b.path) return false;
  if (a.facts.kind == EntryKind::kFolder) return b.facts.kind == a.facts.kind;
  return a.facts == b.facts;
}

struct GameDataState {
  bool exists = false;
  bool plain = true;
  std::vector<LaunchJournal::File> files;
};

GameDataState ReadGameData(const GameFolder& dir) {
  GameDataState state;
  std::optional<std::string> native = dir.Resolve(kGameData);
  state.exists = native && IsFolder(*native);
  if (native) state.files = SnapshotTree(*native, &state.plain);
  if (Spellings(dir, "gamedata") > 1) state.plain = false;
  return state;
}

std::optional<LaunchJournal> ReadJournal(const GameFolder& dir, bool* found) {
  *found = false;
  std::optional<std::string> native = dir.Resolve(kJournalFile);
  if (!native) return std::nullopt;
  std::string text;
  int error = 0;
  if (!ReadWholeFile(*native, &text, &error)) return std::nullopt;
  *found = true;
  return ParseJournal(text);
}

// Why gamedata must be rebuilt, or nullopt when the journal proves that a
// rebuild would give what is there.
std::optional<std::string> WhyRebuild(
    const GameFolder& dir, const std::vector<std::string>& names,
    const PatchEngine& engine, const std::optional<LaunchJournal>& journal,
    bool found) {
  if (!journal) {
    return found ? "the record of the last launch is damaged"
                 : "no record of an earlier launch";
  }
  const LaunchJournal& j = *journal;
  if (!j.fresh_start || !engine.fresh()) {
    return "scripts ran before the launch in the same session";
  }
  if (!j.work_was_empty || !WorkFolderEmpty(dir) ||
      Spellings(dir, "temp") > 1) {
    return "the work folder is not empty";
  }
  if (LaunchPackagePaths(dir, names) != j.entries)
    return "the list of mods changed";
  for (const LaunchJournal::Package& p : j.packages) {
    FileFacts now = PackageFacts(dir, p.path);
    if (SameSizeAndTime(now, p.facts)) continue;
    if (now.kind == EntryKind::kFile && p.facts.kind == EntryKind::kFile &&
        now.size == p.facts.size) {
      std::optional<std::string> native = dir.Resolve(p.path);
      std::optional<uint64_t> hash =
          native ? HashFileContent(*native) : std::nullopt;
      if (hash && *hash == p.hash) continue;
    }
    return "package " + p.path + " changed";
  }
  if (j.wrote_outside) return "a script changed files outside gamedata";
  for (const LaunchJournal::Read& r : j.reads) {
    if (Fingerprint(dir, r.name, r.tree) != r.fingerprint) {
      return r.name + " changed";
    }
  }
  GameDataState now = ReadGameData(dir);
  if (!j.gamedata_plain || !now.plain) return "gamedata holds links";
  if (now.exists != j.gamedata_exists || now.files.size() != j.gamedata.size())
    return "gamedata was changed";
  for (size_t i = 0; i < now.files.size(); ++i) {
    if (!SameEntry(now.files[i], j.gamedata[i])) return "gamedata was changed";
  }
  return std::nullopt;
}

// "2026-12-22 07-45-12": local time, a name that every system takes.
std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (std::tm* t = std::localtime(&now)) local = *t;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

void AppendLog(const GameFolder& dir, const std::string& line) {
  std::optional<std::string> native = dir.Resolve(kLaunchLog);
  if (!native) return;
  std::string text;
  int error = 0;
  ReadWholeFile(*native, &text, &error);
  text += line + "\r\n";
  ReplaceFileContent(*native, text, false, &error);
}

// Moves the files of gamedata that the last launch did not leave as they
// are (added or changed since) into .\gamedata.saved\<date and time>\, with
// their folders. Returns that folder as the program writes names, or ""
// when there was nothing to keep.
std::string SaveUserFiles(const GameFolder& dir, const LaunchJournal& journal) {
  std::optional<std::string> gamedata = dir.Resolve(kGameData);
  if (!gamedata || !IsFolder(*gamedata)) return "";
  std::unordered_map<std::string, const LaunchJournal::File*> made;
  for (const LaunchJournal::File& f : journal.gamedata) made[f.path] = &f;
  bool plain = true;
  std::vector<std::string> keep;
  for (const LaunchJournal::File& now : SnapshotTree(*gamedata, &plain)) {
    if (now.facts.kind == EntryKind::kFolder) continue;
    auto it = made.find(now.path);
    if (it == made.end() || !SameEntry(now, *it->second)) {
      keep.push_back(now.path);
    }
  }
  if (keep.empty()) return "";
  std::optional<std::string> saved_root = dir.Resolve(kSavedFolder);
  if (!saved_root) return "";
  const std::string stamp = TimeStamp();
  std::string name = stamp;
  for (int n = 2; EntryExists(JoinNative(*saved_root, name)); ++n) {
    name = stamp + " (" + std::to_string(n) + ")";
  }
  const std::string target_root = JoinNative(*saved_root, name);
  for (const std::string& relative : keep) {
    std::string native_relative = relative;
    for (char& c : native_relative) {
      if (c == '/') c = kNativeSeparator;
    }
    const std::string from = JoinNative(*gamedata, native_relative);
    const std::string to = JoinNative(target_root, native_relative);
    if (MakeFolders(NativeDirName(to)) != 0) continue;
    int error = RenameEntry(from, to, false);
    if (error == EXDEV && CopyTree(from, to) == 0) RemoveTree(from);
  }
  const std::string shown = std::string(kSavedFolder) + "\\" + name + "\\";
  AppendLog(dir, stamp +
                     " files changed in gamedata since the last launch "
                     "were moved to " +
                     shown);
  return shown;
}

// Keeps account of what the scripts read and change outside the work folder
// and gamedata.
class Recorder : public AccessObserver {
 public:
  explicit Recorder(const GameFolder& dir) : dir_(dir) {}

  void ReadsFile(std::string_view name) override { Read(name, false); }
  void ReadsTree(std::string_view name) override { Read(name, true); }
  void Changes(std::string_view name) override {
    if (!name.empty() && Outside(name)) wrote_outside_ = true;
  }

  bool wrote_outside() const { return wrote_outside_; }
  std::vector<LaunchJournal::Read> TakeReads() { return std::move(reads_); }

 private:
  void Read(std::string_view name, bool tree) {
    if (name.empty() || !Outside(name)) return;
    if (!seen_.emplace(tree, std::string(name)).second) return;
    reads_.push_back({tree, std::string(name), Fingerprint(dir_, name, tree)});
  }

  // The name leads somewhere other than into .\temp or .\gamedata (in any
  // letter case).
  bool Outside(std::string_view name) const {
    if (PlainlyInside(name)) return false;
    std::optional<std::string> native = dir_.Resolve(name);
    if (!native) return false;  // names nothing: nothing is read or changed
    const std::string& root = dir_.root();
    if (!IsWithinNative(*native, root) || *native == root) return true;
    std::string_view rest = std::string_view(*native).substr(root.size());
    while (!rest.empty() && IsNativeSeparator(rest.front()))
      rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !IsNativeSeparator(rest[end])) ++end;
    std::string_view first = rest.substr(0, end);
    return !EqualsNoCase(first, "temp") && !EqualsNoCase(first, "gamedata");
  }

  // As scripts mostly write them: ".\gamedata\..." or "temp\..." with no
  // ".." anywhere, which no lookup can take elsewhere.
  static bool PlainlyInside(std::string_view name) {
    if (name.starts_with(".\\") || name.starts_with("./"))
      name.remove_prefix(2);
    const size_t end = name.find_first_of("\\/");
    const std::string_view first = name.substr(0, end);
    if (!EqualsNoCase(first, "temp") && !EqualsNoCase(first, "gamedata")) {
      return false;
    }
    for (size_t at = 0; (at = name.find("..", at)) != std::string_view::npos;
         ++at) {
      const bool starts =
          at == 0 || name[at - 1] == '\\' || name[at - 1] == '/';
      const bool ends =
          at + 2 == name.size() || name[at + 2] == '\\' || name[at + 2] == '/';
      if (starts && ends) return false;
    }
    return true;
  }

  const GameFolder& dir_;
  bool wrote_outside_ = false;
  std::set<std::pair<bool, std::string>> seen_;
  std::vector<LaunchJournal::Read> reads_;
};

// Detaches the observer however the launch ends.
class Observing {
 public:
  Observing(PatchEngine& engine, AccessObserver* observer) : engine_(engine) {
    engine_.set_observer(observer);
  }
  ~Observing() { engine_.set_observer(nullptr); }
  Observing(const Observing&) = delete;
  Observing& operator=(const Observing&) = delete;

 private:
  PatchEngine& engine_;
};

// extracted: the facts of each package as it was extracted.
void WriteJournal(const GameFolder& dir, LaunchJournal journal,
                  const std::optional<LaunchJournal>& last,
                  const std::map<std::string, FileFacts>& extracted) {
  std::optional<std::string> native = dir.Resolve(kJournalFile);
  if (!native) return;
  // A package whose size and time are those of the last record keeps its
  // hash; the others are read whole, side by side. One that changed since
  // it was extracted gets facts that never match, so it is read again.
  std::set<std::string> done;
  std::vector<size_t> unknown;
  for (const LaunchJournal::Entry& e : journal.entries) {
    if (!done.insert(e.package).second) continue;
    LaunchJournal::Package p;
    p.path = e.package;
    auto it = extracted.find(e.package);
    p.facts = it != extracted.end() ? it->second : FileFacts();
    if (p.facts.kind == EntryKind::kFile) {
      bool known = false;
      if (last) {
        for (const LaunchJournal::Package& old : last->packages) {
          if (old.path == p.path && SameSizeAndTime(old.facts, p.facts)) {
            p.hash = old.hash;
            known = true;
          }
        }
      }
      if (!known) unknown.push_back(journal.packages.size());
    }
    journal.packages.push_back(std::move(p));
  }
  std::atomic<size_t> next{0};
  auto hash_some = [&] {
    for (size_t i; (i = next.fetch_add(1)) < unknown.size();) {
      LaunchJournal::Package& p = journal.packages[unknown[i]];
      std::optional<std::string> path = dir.Resolve(p.path);
      std::optional<uint64_t> hash =
          path ? HashFileContent(*path) : std::nullopt;
      if (hash && SameSizeAndTime(PackageFacts(dir, p.path), p.facts)) {
        p.hash = *hash;
      } else {
        p.facts.kind = EntryKind::kOther;
      }
    }
  };
  {
    HelperThreads helpers(
        std::min<unsigned>(UsableCores(),
                           static_cast<unsigned>(unknown.size())),
        hash_some);
    hash_some();
  }
  int error = 0;
  ReplaceFileContent(*native, FormatJournal(journal), false, &error);
}

// The record of this process's last launch while it is being written.
class PendingRecord {
 public:
  static PendingRecord& Instance() {
    static PendingRecord* record = new PendingRecord;  // used until the end
    return *record;
  }
  void Begin() {
    std::lock_guard<std::mutex> lock(mu_);
    ++pending_;
  }
  void End() {
    std::lock_guard<std::mutex> lock(mu_);
    if (--pending_ == 0) done_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable done_;
  int pending_ = 0;
};

// Records a launch that finished. The gamedata it left is read now, before
// the game can start and write there; the packages' hashes are read and the
// record written in the background, off the game's start (the next launch
// and the end of the process wait for them).
void RecordLaunch(const GameFolder& dir, LaunchJournal journal,
                  std::optional<LaunchJournal> last,
                  std::map<std::string, FileFacts> extracted) {
  GameDataState state = ReadGameData(dir);
  journal.gamedata_exists = state.exists;
  journal.gamedata_plain = state.plain;
  journal.gamedata = std::move(state.files);
  struct Work {
    GameFolder dir;
    LaunchJournal journal;
    std::optional<LaunchJournal> last;
    std::map<std::string, FileFacts> extracted;
  };
  auto work = std::make_shared<Work>(
      Work{dir, std::move(journal), std::move(last), std::move(extracted)});
  PendingRecord::Instance().Begin();
  FinishInBackground([work] {
    try {
      WriteJournal(work->dir, std::move(work->journal), work->last,
                   work->extracted);
    } catch (...) {
      // No record: the next launch rebuilds.
    }
    PendingRecord::Instance().End();
  });
}

void RemoveJournal(const GameFolder& dir) {
  for (std::string_view name : {kJournalFile, kChangesFile}) {
    if (std::optional<std::string> native = dir.Resolve(name)) {
      RemoveFile(*native);
    }
  }
}

// Writes the record of changes in the background (the next launch and the
// end of the process wait for it).
void RecordChanges(const GameFolder& dir,
                   std::unique_ptr<ChangeRecorder> changes) {
  std::optional<std::string> native = dir.Resolve(kChangesFile);
  if (!native) return;
  std::shared_ptr<ChangeRecorder> work = std::move(changes);
  PendingRecord::Instance().Begin();
  FinishInBackground([path = *native, work] {
    try {
      int error = 0;
      ReplaceFileContent(path, FormatChanges(work->Build()), false, &error);
    } catch (...) {
      // No record: the tools say so.
    }
    PendingRecord::Instance().End();
  });
}

// A record of changes is there and whole.
bool ChangesWhole(const GameFolder& dir) {
  std::optional<std::string> native = dir.Resolve(kChangesFile);
  std::string text;
  int error = 0;
  return native && ReadWholeFile(*native, &text, &error) &&
         ParseChanges(text).has_value();
}

// Tells the engine's changes to recorder while it lives.
class Recording {
 public:
  Recording(PatchEngine& engine, ChangeObserver* recorder) : engine_(engine) {
    engine_.set_changes(recorder);
  }
  ~Recording() { engine_.set_changes(nullptr); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  PatchEngine& engine_;
};

}  // namespace

std::vector<LaunchJournal::Entry> LaunchPackagePaths(
    const GameFolder& dir, const std::vector<std::string>& names) {
  TIniFile ini(dir, std::string(kModList));
  std::vector<LaunchJournal::Entry> entries;
  std::string package;
  for (const std::string& name : names) {
    package = ModPackagePath(ini.ReadString(name, kFileNameKey, package));
    entries.push_back({name, package});
  }
  return entries;
}

bool ApplyMods(const GameFolder& dir, const std::vector<std::string>& names,
               PatchEngine& engine, LaunchPosition* position,
               const LaunchProgress& progress, const LaunchOptions& options,
               LaunchReport* report) {
  LaunchPosition unused;
  LaunchPosition& at = position != nullptr ? *position : unused;
  LaunchReport unreported;
  LaunchReport& said = report != nullptr ? *report : unreported;
  said = LaunchReport();
  said.rebuilt = true;

  // The record of a launch before this one in the process is written first.
  PendingRecord::Instance().Wait();
  const bool fast = FastPathsEnabled();
  std::optional<LaunchJournal> last;
  LaunchJournal journal;
  Recorder recorder(dir);
  if (fast) {
    bool found = false;
    last = ReadJournal(dir, &found);
    std::optional<std::string> why =
        options.full
            ? std::optional<std::string>("a full rebuild was asked for")
            : WhyRebuild(dir, names, engine, last, found);
    if (!why && options.need_changes && !ChangesWhole(dir)) {
      why = "no record of changes";
    }
    if (!why) {
      said.rebuilt = false;
      return true;
    }
    said.reason = *why;
    journal.fresh_start = engine.fresh();
    journal.work_was_empty = WorkFolderEmpty(dir);
    journal.entries = LaunchPackagePaths(dir, names);
    if (last) said.saved = SaveUserFiles(dir, *last);
  }
  // The records go first: a launch that does not finish leaves no journal,
  // and a record of changes only as far as it came.
  RemoveJournal(dir);
  auto changes = std::make_unique<ChangeRecorder>(dir);
  Recording recording(engine, options.record_changes ? changes.get() : nullptr);
  Observing observing(engine, fast ? &recorder : nullptr);
  // Copies out of the work folder may be links while the scripts run, and
  // files there and in gamedata are replaced by removing them first.
  std::optional<WorkFolderLinks> links;
  if (fast) {
    if (std::optional<std::string> work = dir.Resolve(kWorkFolder)) {
      std::optional<std::string> built = dir.Resolve(kGameData);
      links.emplace(*work, built && !IsWithinNative(dir.root(), *built)
                               ? *built
                               : std::string());
    }
  }

  bool stop = false;
  LaunchStep step;
  step.count = static_cast<int>(names.size());
  // Asks the caller whether to go on; once asked to stop, stays stopped.
  auto ask = [&] {
    if (progress && !progress(step)) stop = true;
  };
  if (fast) {
    std::optional<std::string> gamedata = dir.Resolve(kGameData);
    if (gamedata && !IsWithinNative(dir.root(), *gamedata)) {
      DiscardTree(*gamedata);
    }
  } else {
    ShellDeleteFolder(dir, kGameData);
  }
  TStringList script;
  TIniFile ini(dir, std::string(kModList));
  std::map<std::string, FileFacts> extracted;
  // A section without ModFName takes the path built for the entry before.
  std::string package;
  // The next package, decoded while this one's script runs.
  std::unique_ptr<ExtractionAhead> ahead;
  try {
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[k];
      if (stop) break;
      ++step.index;
      step.name = name;
      step.line = 0;
      ask();
      if (stop) break;
      at.name = name;
      at.line = 0;
      package = ModPackagePath(ini.ReadString(name, kFileNameKey, package));
      const FileFacts facts = PackageFacts(dir, package);
      changes->BeginMod(name, package, facts);
      // Only this package's own script may run: one left over that cannot be
      // removed is not loaded in its place.
      if (!RemoveLeftOver(dir, kScript)) {
        const int error = errno;
        throw CannotOpenFile(dir.DisplayPath(kScript), error);
      }
      if (fast) extracted.emplace(package, facts);
      // The next package is decoded while this one is unzipped and its
      // script runs.
      std::unique_ptr<ExtractionAhead> current = std::move(ahead);
      if (fast && k + 1 < names.size()) {
        ahead = UnzipAhead(dir, ModPackagePath(ini.ReadString(
                                    names[k + 1], kFileNameKey, package)));
      }
      unzip(dir, package, current.get(), ahead.get());
      current.reset();
      changes->Extracted();
      if (!FileExists(dir, kScript)) RaiseNoScript(dir, package);
      {
        std::optional<std::string> native = dir.Resolve(kScript);
        if (!native) throw CannotOpenFile(dir.DisplayPath(kScript), ENOENT);
        script.SetText(ReadScript(*native, package + "\\main.patch"));
      }
      const int count = script.Count();
      for (int i = 0; i < count; ++i) {
        at.line = i + 1;
        step.line = i + 1;
        changes->AtLine(i + 1);
        ask();
        engine.CMD(script.Get(i));
      }
    }
  } catch (const std::exception& e) {
    changes->Failed(e.what());
    if (options.record_changes) RecordChanges(dir, std::move(changes));
    throw;
  }
  if (stop) {
    changes->Stopped();
    if (options.record_changes) RecordChanges(dir, std::move(changes));
    return false;
  }
  if (options.record_changes) RecordChanges(dir, std::move(changes));
  if (fast) {
    journal.wrote_outside = recorder.wrote_outside();
    journal.reads = recorder.TakeReads();
    RecordLaunch(dir, std::move(journal), std::move(last),
                 std::move(extracted));
  }
  return true;
}

bool StartGame(const GameFolder& dir) {
  if (!FileExists(dir, kGameProgram)) return false;
  std::optional<std::string> program = dir.Resolve(kGameProgram);
  std::optional<std::string> folder = dir.Resolve(kGameFolder);
  if (program && folder) StartDetached(*program, *folder);
  return true;
}

}  // namespace mirvald
