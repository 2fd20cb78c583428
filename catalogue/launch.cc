#include "catalogue/launch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "catalogue/append_plan.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "catalogue/change_record.h"
#include "catalogue/change_recorder.h"
#include "catalogue/gamedata_check.h"
#include "catalogue/launch_journal.h"
#include "catalogue/package_file.h"
#include "catalogue/work_file_uses.h"
#include "formats/file_ops.h"
#include "formats/ini_file.h"
#include "formats/pending_names.h"
#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "patch/patch_engine.h"
#include "patch/script_limits.h"
#include "platform/content_hash.h"
#include "platform/dir_lookup.h"
#include "platform/error.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/helper_threads.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/steady_folders.h"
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

// PackageFacts of each of paths; those directly in .\mods\ from one look
// at the names of the folder and one read of their facts.
std::vector<FileFacts> PackagesFacts(const GameFolder& dir,
                                     const std::vector<std::string>& paths) {
  std::vector<FileFacts> facts(paths.size());
  std::vector<size_t> in_mods;
  std::vector<std::string> names;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    const std::string_view name = path.substr(
        path.starts_with(kModsFolder) ? kModsFolder.size() : path.size());
    if (!name.empty() && name.find_first_of("\\/") == std::string_view::npos &&
        name != "." && name != "..") {
      in_mods.push_back(i);
      names.push_back(UnicodeName(name));
    }
  }
  std::optional<std::string> mods =
      in_mods.empty() ? std::nullopt : dir.Resolve(kModsFolder);
  if (mods) {
    std::vector<std::optional<std::string>> spelled =
        FindEntriesNoCase(*mods, names);
    for (size_t k = 0; k < names.size(); ++k) {
      if (spelled[k]) names[k] = std::move(*spelled[k]);
    }
    std::vector<FileFacts> read;
    const std::vector<int> results = ReadFactsIn(*mods, names, &read);
    for (size_t k = 0; k < in_mods.size(); ++k) {
      // A link counts as what it leads to.
      if (results[k] == 0 && read[k].kind != EntryKind::kLink) {
        facts[in_mods[k]] = read[k];
      } else {
        facts[in_mods[k]] = PackageFacts(dir, paths[in_mods[k]]);
      }
    }
  }
  for (size_t i = 0, k = 0; i < paths.size(); ++i) {
    if (mods && k < in_mods.size() && in_mods[k] == i) {
      ++k;
      continue;
    }
    facts[i] = PackageFacts(dir, paths[i]);
  }
  return facts;
}

bool SameSizeAndTime(const FileFacts& a, const FileFacts& b) {
  return a.kind == b.kind && a.size == b.size && a.modified_ns == b.modified_ns;
}

struct GameDataState {
  bool exists = false;
  bool plain = true;
  std::vector<LaunchJournal::File> files;
  // Or, files still to be put together with the list of the journal the
  // launch went on from (Whole).
  std::optional<LookedAgain> looked;

  // files, put together where they are still to be.
  void Whole(std::vector<LaunchJournal::File>* before) {
    if (!looked) return;
    bool whole_plain = true;
    files = PutTogether(std::move(*before), std::move(*looked), &whole_plain);
    looked.reset();
    plain = plain && whole_plain;
  }
};

GameDataState ReadGameData(const GameFolder& dir);

// gamedata as before recorded it, with what changed since looked at again
// (see SnapshotAfter; put together with before's list by Whole); read
// whole where that cannot be.
GameDataState GameDataAfter(const GameFolder& dir, const LaunchJournal& before,
                            const std::vector<std::string>& changed) {
  std::optional<std::string> native = dir.Resolve(kGameData);
  if (!native || !before.gamedata_exists) return ReadGameData(dir);
  GameDataState state;
  state.looked = LookAgain(*native, before.gamedata, changed);
  if (!state.looked) return ReadGameData(dir);
  state.exists = IsFolder(*native);
  if (!before.gamedata_plain || Spellings(dir, "gamedata") > 1) {
    state.plain = false;
  }
  return state;
}

GameDataState ReadGameData(const GameFolder& dir) {
  GameDataState state;
  std::optional<std::string> native = dir.Resolve(kGameData);
  state.exists = native && IsFolder(*native);
  if (native) state.files = SnapshotTree(*native, &state.plain);
  if (Spellings(dir, "gamedata") > 1) state.plain = false;
  return state;
}

// *text: the journal's bytes.
std::optional<LaunchJournal> ReadJournal(const GameFolder& dir, bool* found,
                                         std::string* text) {
  *found = false;
  std::optional<std::string> native = dir.Resolve(kJournalFile);
  if (!native) return std::nullopt;
  int error = 0;
  if (!ReadWholeFile(*native, text, &error)) return std::nullopt;
  *found = true;
  return ParseJournal(*text);
}

// Why gamedata must be rebuilt, or nullopt when the journal proves that a
// rebuild would give what is there; or, with *added set, what is there
// with the last *added names run on top (when AppendPlan agrees). Then,
// with *check_later set, whether gamedata is as the journal left it is yet
// to be found out (GameDataCheck). *packages: the facts of the journal's
// packages as they were read.
std::optional<std::string> WhyRebuild(
    const GameFolder& dir, const std::vector<std::string>& names,
    const PatchEngine& engine, const std::optional<LaunchJournal>& journal,
    bool found, bool marked_only, bool work_empty, size_t* added,
    bool* check_later, std::map<std::string, FileFacts>* packages) {
  *added = 0;
  *check_later = false;
  if (!journal) {
    return found ? "the record of the last launch is damaged"
                 : "no record of an earlier launch";
  }
  const LaunchJournal& j = *journal;
  if (!j.finished) return "the last launch did not finish";
  if (j.marked_only != marked_only) {
    return marked_only ? "only marked mods are launched now"
                       : "all mods are launched now";
  }
  if (!j.fresh_start || !engine.fresh()) {
    return "scripts ran before the launch in the same session";
  }
  if (!j.work_was_empty || !work_empty || Spellings(dir, "temp") > 1) {
    return "the work folder is not empty";
  }
  const std::vector<LaunchJournal::Entry> entries =
      LaunchPackagePaths(dir, names);
  if (entries != j.entries) {
    // Mods added after the last entry may go on top of what is there.
    if (entries.size() <= j.entries.size() ||
        !std::equal(j.entries.begin(), j.entries.end(), entries.begin())) {
      return "the list of mods changed";
    }
    *added = entries.size() - j.entries.size();
  }
  std::vector<std::string> paths;
  for (const LaunchJournal::Package& p : j.packages) paths.push_back(p.path);
  const std::vector<FileFacts> facts = PackagesFacts(dir, paths);
  for (size_t i = 0; i < j.packages.size(); ++i) {
    const LaunchJournal::Package& p = j.packages[i];
    const FileFacts& now = facts[i];
    (*packages)[p.path] = now;
    if (SameSizeAndTime(now, p.facts)) continue;
    if (now.kind == EntryKind::kFile && p.facts.kind == EntryKind::kFile &&
        now.size == p.facts.size) {
      std::optional<std::string> native = dir.Resolve(p.path);
      std::optional<uint64_t> hash =
          native ? HashFileContent(*native) : std::nullopt;
      if (hash && *hash == p.hash) continue;
    }
    *added = 0;
    return "package " + p.path + " changed";
  }
  const size_t appended = *added;
  *added = 0;
  if (j.wrote_outside) return "a script changed files outside gamedata";
  for (const LaunchJournal::Read& r : j.reads) {
    if (Fingerprint(dir, r.name, r.tree) != r.fingerprint) {
      return r.name + " changed";
    }
  }
  if (!j.gamedata_plain) return "gamedata holds links";
  if (appended > 0 && j.gamedata_exists) {
    // Looked at beside the added mods' scripts.
    std::optional<std::string> native = dir.Resolve(kGameData);
    if (!native || !IsFolder(*native)) return "gamedata was changed";
    if (Spellings(dir, "gamedata") > 1) return "gamedata holds links";
    *added = appended;
    *check_later = true;
    return std::nullopt;
  }
  GameDataState now = ReadGameData(dir);
  if (!j.gamedata_plain || !now.plain) return "gamedata holds links";
  if (now.exists != j.gamedata_exists || now.files.size() != j.gamedata.size())
    return "gamedata was changed";
  for (size_t i = 0; i < now.files.size(); ++i) {
    if (!SameEntry(now.files[i], j.gamedata[i])) return "gamedata was changed";
  }
  *added = appended;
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

// What a rebuild moves out of gamedata, and where to.
struct SaveWork {
  SavePlan plan;
  std::string stamp;
  std::string gamedata;                // native
  std::string target;                  // native
  std::vector<std::string> relatives;  // '/'-separated, when not whole
};

// The files of gamedata that the last launch did not leave as they are
// (added or changed since); with no record, all of them. nullopt when there
// is none.
std::optional<SaveWork> PlanSave(const GameFolder& dir,
                                 const std::optional<LaunchJournal>& last) {
  std::optional<std::string> gamedata = dir.Resolve(kGameData);
  std::optional<std::string> saved_root = dir.Resolve(kSavedFolder);
  if (!gamedata || !saved_root || !IsFolder(*gamedata)) return std::nullopt;
  std::unordered_map<std::string, const LaunchJournal::File*> made;
  if (last) {
    for (const LaunchJournal::File& f : last->gamedata) made[f.path] = &f;
  }
  SaveWork work;
  work.plan.whole = !last;
  bool plain = true;
  for (const LaunchJournal::File& now : SnapshotTree(*gamedata, &plain)) {
    if (now.facts.kind == EntryKind::kFolder) continue;
    auto it = made.find(now.path);
    if (it != made.end() && SameEntry(now, *it->second)) continue;
    ++work.plan.files;
    work.plan.bytes += now.facts.size;
    if (!work.plan.whole) work.relatives.push_back(now.path);
  }
  if (work.plan.files == 0) return std::nullopt;
  work.stamp = TimeStamp();
  std::string name = work.stamp;
  for (int n = 2; EntryExists(JoinNative(*saved_root, name)); ++n) {
    name = work.stamp + " (" + std::to_string(n) + ")";
  }
  work.gamedata = *gamedata;
  work.target = JoinNative(*saved_root, name);
  work.plan.folder = std::string(kSavedFolder) + "\\" + name + "\\";
  return work;
}

// Moves one entry, by rename or, across file systems, by copy and removal.
int MoveAside(const std::string& from, const std::string& to) {
  if (int error = MakeFolders(NativeDirName(to)); error != 0) return error;
  int error = RenameEntry(from, to, false);
  if (error == EXDEV) {
    error = CopyTree(from, to);
    if (error == 0 && !RemoveTree(from)) error = EIO;
  }
  return error;
}

// Carries out the plan; raises an Error naming the first file that could
// not be moved, before anything of gamedata is deleted.
void SaveUserFiles(const GameFolder& dir, SaveWork work) {
  if (work.plan.whole && MoveAside(work.gamedata, work.target) != 0) {
    // Not by one rename: file by file.
    bool plain = true;
    for (const LaunchJournal::File& f : SnapshotTree(work.gamedata, &plain)) {
      if (f.facts.kind != EntryKind::kFolder) work.relatives.push_back(f.path);
    }
    work.plan.whole = false;
  }
  if (!work.plan.whole) {
    for (const std::string& relative : work.relatives) {
      std::string native_relative = relative;
      for (char& c : native_relative) {
        if (c == '/') c = kNativeSeparator;
      }
      const std::string from = JoinNative(work.gamedata, native_relative);
      if (int error = MoveAside(from, JoinNative(work.target, native_relative));
          error != 0) {
        throw Error(Format(
            "Cannot move \"%s\" to %s. %s",
            {dir.DisplayPath(std::string(kGameData) + "\\" + native_relative),
             work.plan.folder, SystemReason(error)}));
      }
    }
  }
  AppendLog(dir, work.stamp + " " + std::to_string(work.plan.files) +
                     " files of gamedata that the program did not make "
                     "were moved to " +
                     work.plan.folder);
}

// Raised where mods added on top would change what gamedata holds that the
// last launch did not leave there, or it is found so after their scripts.
struct NotAsLeft {};

// Keeps account of what the scripts read and change outside the work folder
// and gamedata.
class Recorder : public AccessObserver {
 public:
  explicit Recorder(const GameFolder& dir) : dir_(dir) {}

  void ReadsFile(std::string_view name) override { Read(name, false); }
  void ReadsTree(std::string_view name) override { Read(name, true); }
  void Changes(std::string_view name) override {
    if (name.empty()) return;
    if (before_changes_) {
      std::function<void()> wait = std::move(before_changes_);
      before_changes_ = nullptr;
      wait();
    }
    if (Outside(name)) wrote_outside_ = true;
    if (collect_) {
      // A wildcard's matches: its folder.
      const SplitName split = SplitLast(name);
      std::string changed(HasWildcard(split.last) ? split.folder : name);
      if (changed.empty()) changed = ".";
      // Below a place already the program's, nothing is to be looked at.
      if (check_ != nullptr && InPlaceOfMine(changed)) return;
      // As it is found before the line changes it, and after (WhereChanged).
      if (std::optional<std::string> native = dir_.Resolve(changed)) {
        if (check_ != nullptr) {
          // Only where all is as the last launch left it; from there on
          // all counts as the program's.
          std::optional<std::string> place = check_->BeforeChange(*native);
          if (!place) throw NotAsLeft();
          native = std::move(place);
        }
        natives_.push_back(std::move(*native));
      }
      changed_.push_back(std::move(changed));
    }
  }

  // From now on keeps the names the lines change.
  void CollectChanges() { collect_ = true; }
  // Before the lines change a name, what is there is checked (none: no
  // longer).
  void CheckChanges(GameDataCheck* check) { check_ = check; }
  // Runs wait before the first name is changed.
  void BeforeChanges(std::function<void()> wait) {
    before_changes_ = std::move(wait);
  }
  // The native paths where the lines changed something (to be looked at
  // again), as found before and after.
  std::vector<std::string> WhereChanged() const {
    std::vector<std::string> natives = natives_;
    // Checked, each name was found at or below a place kept in natives_,
    // which is looked at again whole.
    if (check_ != nullptr) return natives;
    for (const std::string& name : changed_) {
      if (std::optional<std::string> native = dir_.Resolve(name)) {
        natives.push_back(std::move(*native));
      }
    }
    return natives;
  }

  bool wrote_outside() const { return wrote_outside_; }
  std::vector<LaunchJournal::Read> TakeReads() { return std::move(reads_); }
  // Reads of the launch this one goes on from, still as they were.
  void Keep(const std::vector<LaunchJournal::Read>& reads) {
    for (const LaunchJournal::Read& r : reads) {
      if (seen_.emplace(r.tree, r.name).second) reads_.push_back(r);
    }
  }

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

  // name, as scripts mostly write it (".\\gamedata\\...\\NAME"), lies in a
  // folder that the check counts as the program's: the line changes what
  // is found below the folder found for the rest of the name.
  bool InPlaceOfMine(std::string_view name) const {
    if (!PlainlyInside(name)) return false;
    const size_t last = name.find_last_of("\\/");
    if (last == std::string_view::npos) return false;
    std::optional<std::string> folder = dir_.Resolve(name.substr(0, last));
    return folder && check_->Covers(*folder);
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
  bool collect_ = false;
  GameDataCheck* check_ = nullptr;
  std::function<void()> before_changes_;
  std::vector<std::string> changed_;
  std::vector<std::string> natives_;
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

// Writes a record of the launch in place of the one there. Where the system
// refuses to replace it (Wine now and then, just after it was written; or a
// reader that holds it open for a moment), it goes first, and the write is
// tried again for a while: without its record the next launch takes all of
// gamedata for the player's.
void ReplaceRecord(const std::string& native, const std::string& text) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    int error = 0;
    if (ReplaceFileContent(native, text, false, &error)) return;
    RemoveFile(native);
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
  }
}

// extracted: the facts of each package as it was extracted.
void WriteJournal(const GameFolder& dir, LaunchJournal journal,
                  const std::optional<LaunchJournal>& last,
                  const std::map<std::string, FileFacts>& extracted) {
  std::optional<std::string> native = dir.Resolve(kJournalFile);
  if (!native) return;
  SortWork(&journal.work);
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
  ReplaceRecord(*native, FormatJournal(journal));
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
                  std::map<std::string, FileFacts> extracted,
                  std::optional<GameDataState> known = std::nullopt) {
  GameDataState state = known ? std::move(*known) : ReadGameData(dir);
  journal.gamedata_exists = state.exists;
  struct Work {
    GameFolder dir;
    LaunchJournal journal;
    std::optional<LaunchJournal> last;
    std::map<std::string, FileFacts> extracted;
    GameDataState state;
  };
  auto work =
      std::make_shared<Work>(Work{dir, std::move(journal), std::move(last),
                                  std::move(extracted), std::move(state)});
  PendingRecord::Instance().Begin();
  FinishInBackground([work] {
    try {
      if (work->state.looked && work->last) {
        work->state.Whole(&work->last->gamedata);
      }
      work->journal.gamedata_plain = work->state.plain;
      work->journal.gamedata = std::move(work->state.files);
      WriteJournal(work->dir, std::move(work->journal), work->last,
                   work->extracted);
    } catch (...) {
      // No record: the next launch rebuilds.
    }
    PendingRecord::Instance().End();
  });
}

// The record of an unfinished launch with what gamedata holds, written
// after a package now and then, so that a launch killed part-way leaves a
// record of what it made so far (files made after the last one count as
// the player's and are saved). Each costs a walk of gamedata: one is
// written only when 20 times the cost of the last has passed since.
class Checkpoints {
 public:
  explicit Checkpoints(const GameFolder& dir) : dir_(dir) {}

  void AfterPackage(const LaunchJournal& journal) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (written_ && start - last_end_ < 20 * last_cost_) return;
    std::optional<std::string> native = dir_.Resolve(kJournalFile);
    if (!native) return;
    LaunchJournal record;
    record.fresh_start = journal.fresh_start;
    record.work_was_empty = journal.work_was_empty;
    record.marked_only = journal.marked_only;
    record.entries = journal.entries;
    record.finished = false;
    GameDataState state = ReadGameData(dir_);
    record.gamedata_exists = state.exists;
    record.gamedata_plain = state.plain;
    record.gamedata = std::move(state.files);
    int error = 0;
    ReplaceFileContent(*native, FormatJournal(record), false, &error);
    written_ = true;
    last_end_ = Clock::now();
    last_cost_ = last_end_ - start;
  }

 private:
  const GameFolder& dir_;
  bool written_ = false;
  std::chrono::steady_clock::time_point last_end_;
  std::chrono::steady_clock::duration last_cost_{};
};

// Runs its work when it goes, however the launch ends; a failure there
// leaves no record (the next launch then saves all of gamedata).
class UnfinishedRecord {
 public:
  explicit UnfinishedRecord(std::function<void()> work)
      : work_(std::move(work)) {}
  ~UnfinishedRecord() {
    try {
      work_();
    } catch (...) {
    }
  }
  UnfinishedRecord(const UnfinishedRecord&) = delete;
  UnfinishedRecord& operator=(const UnfinishedRecord&) = delete;

 private:
  std::function<void()> work_;
};

void RemoveJournal(const GameFolder& dir) {
  for (std::string_view name : {kJournalFile, kChangesFile}) {
    if (std::optional<std::string> native = dir.Resolve(name)) {
      RemoveFile(*native);
    }
  }
}

// Raised where a script that was not the one read ahead uses a file of the
// work folder that has moved out of it.
struct MovedTooSoon {};

// Raised where mods added on top meet what AppendPlan did not count on: a
// script other than the one read ahead, or a member it counted on missing.
struct NotAsPlanned {};

// What the scripts of names from first on will use of the work folder, or
// nullopt (see WorkFileUses::Plan; also where a package lies outside
// .\mods\, the work folder or gamedata is a link, or the scripts hold more
// than is read ahead). package: the one of the entry before first.
std::optional<WorkFileUses> PlanWorkFileUses(
    const GameFolder& dir, const std::vector<std::string>& names, size_t first,
    std::string package, const AppendPlan* plan) {
  for (std::string_view folder : {kWorkFolder, kGameData}) {
    std::optional<std::string> native = dir.Resolve(folder);
    EntryInfo info;
    if (!native || InspectKind(*native, false, &info) != 0 ||
        info.kind == EntryKind::kLink) {
      return std::nullopt;
    }
  }
  TIniFile ini(dir, std::string(kModList));
  std::vector<std::string> packages;
  for (size_t k = first; k < names.size(); ++k) {
    const std::string& name = names[k];
    const std::string file_name = ini.ReadString(name, kFileNameKey, package);
    if (file_name.find_first_of("\\/") != std::string::npos ||
        file_name == "..") {
      return std::nullopt;
    }
    package = ModPackagePath(file_name);
    std::optional<std::string> native = dir.Resolve(package);
    if (!native) return std::nullopt;
    packages.push_back(std::move(*native));
  }
  // Scripts far larger than mods write are not read ahead: the launch keeps
  // a few megabytes for this, whatever the packages hold. Read side by side.
  std::vector<std::optional<std::string>> scripts(packages.size());
  std::atomic<size_t> next{0};
  auto read_some = [&] {
    for (size_t i; (i = next.fetch_add(1)) < packages.size();) {
      scripts[i] =
          ReadMemberByBaseName(packages[i], "main.patch", kReadAheadBytes);
    }
  };
  if (plan != nullptr && plan->scripts().size() == packages.size()) {
    // The plan read them already.
    std::copy(plan->scripts().begin(), plan->scripts().end(), scripts.begin());
    next = packages.size();
  }
  {
    HelperThreads helpers(
        std::min<unsigned>(UsableCores(),
                           static_cast<unsigned>(packages.size())),
        read_some);
    read_some();
  }
  uint64_t bytes_left = kReadAheadBytes;
  size_t lines_left = kReadAheadLines;
  for (const std::optional<std::string>& script : scripts) {
    if (!script || script->size() > bytes_left) return std::nullopt;
    const size_t lines = CountLines(*script);
    if (lines > lines_left) return std::nullopt;
    bytes_left -= script->size();
    lines_left -= lines;
  }
  return WorkFileUses::Plan(scripts);
}

// The packages of names from first on, a launch going on from an earlier one
// that ran those before first (package: that of the entry before first).
struct RunFrom {
  bool on_top = false;  // of gamedata as it is, else rebuilt from nothing
  size_t first = 0;
  std::string package;
  const AppendPlan* plan = nullptr;
};

// Runs the packages of names in order (see ApplyMods); on top of gamedata as
// it is, only those from from.first on. False when asked to stop.
bool RunScripts(const GameFolder& dir, const std::vector<std::string>& names,
                const RunFrom& from, PatchEngine& engine, LaunchPosition& at,
                const std::function<void()>& ask, bool& stop, LaunchStep& step,
                TIniFile& ini, TStringList& script,
                std::map<std::string, FileFacts>& extracted,
                std::unique_ptr<ExtractionAhead>& ahead, bool fast,
                std::optional<WorkFileUses>& uses, ChangeRecorder& changes,
                const std::function<void()>& after_package) {
  if (from.on_top) {
    // What is there stays.
  } else if (fast) {
    std::optional<std::string> gamedata = dir.Resolve(kGameData);
    if (gamedata && !IsWithinNative(dir.root(), *gamedata)) {
      DiscardTree(*gamedata);
    }
  } else {
    ShellDeleteFolder(dir, kGameData);
  }
  // A section without ModFName takes the path built for the entry before.
  std::string package = from.package;
  for (size_t k = from.first; k < names.size(); ++k) {
    const std::string& name = names[k];
    if (stop) return false;
    ++step.index;
    step.name = name;
    step.line = 0;
    ask();
    if (stop) return false;
    at.name = name;
    at.line = 0;
    package = ModPackagePath(ini.ReadString(name, kFileNameKey, package));
    const FileFacts facts = PackageFacts(dir, package);
    changes.BeginMod(name, package, facts);
    // Only this package's own script may run: one left over that cannot be
    // removed is not loaded in its place.
    if (!RemoveLeftOver(dir, kScript)) {
      const int error = errno;
      throw CannotOpenFile(dir.DisplayPath(kScript), error);
    }
    if (fast) extracted.emplace(package, facts);
    // The next package is decoded while this one is unzipped and its script
    // runs.
    std::unique_ptr<ExtractionAhead> current = std::move(ahead);
    if (fast && k + 1 < names.size()) {
      ahead = UnzipAhead(dir, ModPackagePath(ini.ReadString(
                                  names[k + 1], kFileNameKey, package)));
    }
    // Where the scripts were read ahead, the files decoded ahead get their
    // names in .\temp while the lines run, each line waiting for those it
    // names.
    std::unique_ptr<PendingNames> naming;
    const std::string script_name = FoldedName(LastElement(kScript));
    if (uses) {
      std::vector<std::string> order = uses->EntriesInOrder(k - from.first);
      order.insert(order.begin(), script_name);
      naming =
          UnzipNamingLater(dir, package, current.get(), ahead.get(), order);
    } else {
      unzip(dir, package, current.get(), ahead.get());
    }
    current.reset();
    if (naming && changes.ReadsWorkFiles()) naming->WaitAll();
    if (from.plan != nullptr && from.plan->CountsOn(k - from.first)) {
      if (naming) naming->WaitAll();
      std::optional<std::string> work = dir.Resolve(kWorkFolder);
      if (!work || !from.plan->Extracted(k - from.first, *work)) {
        throw NotAsPlanned();
      }
    }
    changes.Extracted();
    if (naming) naming->WaitFor({script_name});
    if (!FileExists(dir, kScript)) RaiseNoScript(dir, package);
    {
      std::optional<std::string> native = dir.Resolve(kScript);
      if (!native) throw CannotOpenFile(dir.DisplayPath(kScript), ENOENT);
      script.SetText(ReadScript(*native, package + "\\main.patch"));
    }
    if (from.plan != nullptr && !from.plan->Matches(k - from.first, script)) {
      throw NotAsPlanned();
    }
    if (uses && !uses->Matches(k - from.first, script)) {
      if (uses->UsesGivenOut(script)) throw MovedTooSoon();
      uses.reset();
      SetWorkFileUses(nullptr);
    }
    if (naming && !uses) {
      naming->WaitAll();
      naming.reset();
    }
    // A file that could not be named is the extraction's failure (line 0),
    // whichever line waits for it.
    auto wait_for_line = [&](size_t i) {
      const std::vector<std::string>* entries = nullptr;
      const std::vector<std::string>* patterns = nullptr;
      try {
        if (uses->LineEntries(k - from.first, i, &entries, &patterns)) {
          naming->WaitFor(*entries, *patterns);
        } else {
          naming->WaitAll();
          naming.reset();
        }
      } catch (const Error&) {
        at.line = 0;
        step.line = 0;
        changes.AtLine(0);
        throw;
      }
    };
    const int count = script.Count();
    for (int i = 0; i < count; ++i) {
      if (naming) wait_for_line(static_cast<size_t>(i));
      at.line = i + 1;
      step.line = i + 1;
      changes.AtLine(i + 1);
      ask();
      if (uses) uses->Running(k - from.first, static_cast<size_t>(i));
      engine.CMD(script.Get(i));
    }
    if (naming) wait_for_line(static_cast<size_t>(count));
    after_package();
  }
  return !stop;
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
      if (std::optional<ChangeRecord> record = work->Build()) {
        ReplaceRecord(path, FormatChanges(*record));
      }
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

// The record of changes of the launch that last describes, when it is whole
// and finished: its text and mods.
struct EarlierChanges {
  std::string text;
  std::vector<ChangeRecord::Mod> mods;
};
std::optional<EarlierChanges> ReadChangesOf(const GameFolder& dir,
                                            const LaunchJournal& last) {
  std::optional<std::string> native = dir.Resolve(kChangesFile);
  EarlierChanges earlier;
  int error = 0;
  if (!native || !ReadWholeFile(*native, &earlier.text, &error)) {
    return std::nullopt;
  }
  std::optional<std::vector<ChangeRecord::Mod>> mods =
      FinishedChangesMods(earlier.text);
  if (!mods || mods->size() != last.entries.size()) return std::nullopt;
  for (size_t i = 0; i < mods->size(); ++i) {
    if ((*mods)[i].name != last.entries[i].name ||
        (*mods)[i].package != last.entries[i].package) {
      return std::nullopt;
    }
  }
  earlier.mods = std::move(*mods);
  return earlier;
}

// The engine's state for the journal, unless its text buffer is larger
// than a record of the launch should hold.
std::optional<EngineState> KeptState(const PatchEngine& engine) {
  constexpr size_t kMostKept = 4 << 20;
  EngineState state = engine.Snapshot();
  size_t bytes = 0;
  for (const std::string& line : state.text.lines) bytes += line.size() + 2;
  if (bytes > kMostKept) return std::nullopt;
  return state;
}

// What the work folder holds now, then the names moved out of it at their
// last use, then (going on from an earlier launch) what that one left: the
// entries a script of a mod added later would meet in a launch of all, the
// first of each name counting (SortWork).
std::vector<LaunchJournal::WorkEntry> WorkLeft(
    const GameFolder& dir, const std::set<std::string>* given_out,
    const std::vector<LaunchJournal::WorkEntry>* earlier) {
  std::vector<LaunchJournal::WorkEntry> entries;
  if (std::optional<std::string> work = dir.Resolve(kWorkFolder)) {
    for (ListedEntry& e : ListFolderKinds(*work)) {
      entries.push_back(
          {std::move(e.name), e.kind == EntryKind::kFolder, e.read_only});
    }
  }
  if (given_out != nullptr) {
    for (const std::string& name : *given_out) {
      entries.push_back({name, false, false});
    }
  }
  if (earlier != nullptr) {
    entries.insert(entries.end(), earlier->begin(), earlier->end());
  }
  return entries;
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
  // Nothing but the scripts changes the game folder while they run.
  std::optional<SteadyFolders> steady;
  if (fast) steady.emplace();
  std::optional<LaunchJournal> last;
  std::string last_text;  // its bytes
  LaunchJournal journal;
  const bool work_empty = WorkFolderEmpty(dir);
  // The next package, decoded while this one's script runs.
  std::unique_ptr<ExtractionAhead> ahead;
  Recorder recorder(dir);
  // On top of the last launch: whether gamedata is as it left it, found out
  // beside the added scripts; and the last record marked unfinished before
  // anything changes.
  std::unique_ptr<GameDataCheck> check;
  BesideThread marking;
  // Mods added at the end since the last launch, run on top of its gamedata.
  RunFrom from;
  std::optional<AppendPlan> append;
  std::optional<EarlierChanges> earlier_changes;
  // The facts of the last launch's packages as WhyRebuild read them.
  std::map<std::string, FileFacts> packages_now;
  if (fast) {
    bool found = false;
    last = ReadJournal(dir, &found, &last_text);
    size_t added = 0;
    bool check_later = false;
    std::optional<std::string> why =
        options.full
            ? std::optional<std::string>("a full rebuild was asked for")
            : WhyRebuild(dir, names, engine, last, found, options.marked_only,
                         work_empty, &added, &check_later, &packages_now);
    if (!why && check_later) {
      if (std::optional<std::string> native = dir.Resolve(kGameData)) {
        check = std::make_unique<GameDataCheck>(*native, last->gamedata);
      } else {
        why = "gamedata was changed";
      }
    }
    if (!why && added > 0) {
      std::vector<LaunchJournal::Entry> entries =
          LaunchPackagePaths(dir, names);
      const std::vector<LaunchJournal::Entry> tail(
          entries.begin() + static_cast<ptrdiff_t>(last->entries.size()),
          entries.end());
      std::string not_on_top;
      append = AppendPlan::Make(dir, *last, tail, &not_on_top);
      if (!append) {
        append.reset();
        check.reset();
        why = "the list of mods changed: " + not_on_top;
      }
    }
    if (!why && !append && options.need_changes && !ChangesWhole(dir)) {
      why = "no record of changes";
    }
    if (!why && !append) {
      said.rebuilt = false;
      return true;
    }
    journal.fresh_start = engine.fresh();
    journal.work_was_empty = work_empty;
    journal.marked_only = options.marked_only;
    journal.entries = LaunchPackagePaths(dir, names);
    if (append) {
      // gamedata is as the last launch left it: nothing to save. Its
      // record stays, marked unfinished: a launch killed on top leaves it,
      // and the next one saves what was made since as not the program's.
      from.on_top = true;
      from.first = last->entries.size();
      from.package =
          last->entries.empty() ? std::string() : last->entries.back().package;
      from.plan = &*append;
      said.appended = static_cast<int>(names.size() - from.first);
      // Beside the extraction; done before the first name changes. The
      // record of changes it goes on from is read first (and must be whole,
      // finished and of the same mods, or the launch starts again whole).
      marking.Start([&dir, &last, &earlier_changes,
                     record = options.record_changes,
                     text = std::move(last_text)] {
        try {
          if (record) earlier_changes = ReadChangesOf(dir, *last);
          RemoveJournal(dir);
          if (std::optional<std::string> native = dir.Resolve(kJournalFile)) {
            int error = 0;
            ReplaceFileContent(*native, UnfinishedJournal(text), false, &error);
          }
        } catch (...) {
          // No record: the next launch saves all of gamedata.
        }
      });
      recorder.BeforeChanges([&marking] { marking.Wait(); });
      engine.Resume(*last->engine);
      recorder.Keep(last->reads);
      recorder.CollectChanges();
      recorder.CheckChanges(check.get());
    } else {
      said.reason = *why;
      std::optional<SaveWork> save = PlanSave(dir, last);
      if (save && options.confirm_save && !options.confirm_save(save->plan)) {
        said.rebuilt = false;
        return false;
      }
      // The journal goes before anything of gamedata moves: a launch killed
      // before its first record leaves none.
      RemoveJournal(dir);
      if (save) {
        said.saved = save->plan.folder;
        SaveUserFiles(dir, std::move(*save));
      }
      RemoveJournal(dir);
    }
  } else {
    RemoveJournal(dir);
  }
  // The records go first: a launch that does not finish leaves no journal
  // (on top of an earlier one: that one's, as unfinished), and a record of
  // changes only as far as it came.
  std::unique_ptr<ChangeRecorder> changes;
  if (append && options.record_changes) {
    std::vector<ChangeRecord::Mod> before;
    for (const LaunchJournal::Entry& e : last->entries) {
      before.push_back({e.name, e.package, 0, 0});
    }
    changes = std::make_unique<ChangeRecorder>(dir, std::move(before));
  } else {
    changes = std::make_unique<ChangeRecorder>(dir);
  }
  // Once the record it goes on from is read, where it is.
  auto earlier_read = [&] {
    marking.Wait();
    if (earlier_changes) {
      changes->GoOnFrom(std::move(earlier_changes->text),
                        std::move(earlier_changes->mods));
      earlier_changes.reset();
    }
  };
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

  // Copies out of the work folder that are the last use of a file move it,
  // where every script can be read ahead and stays within .\temp and
  // .\gamedata.
  std::optional<WorkFileUses> uses;
  if (links && work_empty && (engine.fresh() || append)) {
    uses = PlanWorkFileUses(dir, names, from.first, from.package,
                            append ? &*append : nullptr);
    if (uses) {
      SetWorkFileUses(
          [&uses](const std::string& name) { return uses->UsedLater(name); });
    }
  }

  bool stop = false;
  LaunchStep step;
  step.count = static_cast<int>(names.size() - from.first);
  // Asks the caller whether to go on; once asked to stop, stays stopped.
  auto ask = [&] {
    if (progress && !progress(step)) stop = true;
  };
  TStringList script;
  TIniFile ini(dir, std::string(kModList));
  std::map<std::string, FileFacts> extracted;
  // The packages run before, as they are now (their hashes were checked).
  auto keep_earlier = [&] {
    if (!append) return;
    for (const LaunchJournal::Entry& e : last->entries) {
      auto it = packages_now.find(e.package);
      extracted.emplace(e.package, it != packages_now.end()
                                       ? it->second
                                       : PackageFacts(dir, e.package));
    }
  };
  keep_earlier();
  Checkpoints checkpoints(dir);
  // What gamedata holds is recorded however the launch ends (failed or
  // stopped: as unfinished), so the next one knows those files for the
  // program's own.
  bool recorded = false;
  // known: what gamedata holds, when found out already.
  auto record = [&](bool done,
                    std::optional<GameDataState> known = std::nullopt) {
    if (!fast || recorded) return;
    recorded = true;
    marking.Wait();
    if (check) check->Finish();
    journal.finished = done;
    journal.wrote_outside = recorder.wrote_outside();
    journal.reads = recorder.TakeReads();
    if (!known && from.on_top) {
      known = GameDataAfter(dir, *last, recorder.WhereChanged());
    }
    if (done) {
      journal.engine = KeptState(engine);
      if (journal.engine) {
        journal.work = WorkLeft(dir, uses ? &uses->given_out() : nullptr,
                                append ? &last->work : nullptr);
      }
    }
    RecordLaunch(dir, std::move(journal), std::move(last), std::move(extracted),
                 std::move(known));
  };
  UnfinishedRecord unfinished([&] { record(false); });
  auto after_package = [&] {
    // On top of an earlier launch, its record (unfinished) stands for the
    // checkpoint.
    if (fast && !append) checkpoints.AfterPackage(journal);
  };
  bool finished = false;
  try {
    for (;;) {
      // Why mods added on top give way to a rebuild, where they do.
      std::string append_reason = "the list of mods changed";
      bool not_as_left = false;
      try {
        finished = RunScripts(dir, names, from, engine, at, ask, stop, step,
                              ini, script, extracted, ahead, fast, uses,
                              *changes, after_package);
        if (finished && append && options.record_changes) {
          marking.Wait();
          if (!earlier_changes) {
            append_reason =
                "the list of mods changed: no whole record of changes";
            throw NotAsPlanned();
          }
        }
        if (finished && check && !check->Finish()) throw NotAsLeft();
        break;
      } catch (const MovedTooSoon&) {
        // A script that was not the one read ahead uses a file that has
        // moved: the launch starts again, copying.
      } catch (const NotAsPlanned&) {
        // Running the added mods on top would not give what running all
        // gives: the launch starts again from nothing.
      } catch (const NotAsLeft&) {
        not_as_left = true;
      }
      marking.Wait();
      // Going on from the last launch, gamedata may hold files the player
      // changed since, not all looked at yet: they are saved before it is
      // rebuilt. What the added mods made so far counts as the program's.
      if (check && (!check->Finish() || not_as_left)) {
        GameDataState made = GameDataAfter(dir, *last, recorder.WhereChanged());
        made.Whole(&last->gamedata);
        recorder.CheckChanges(nullptr);
        check.reset();
        std::optional<LaunchJournal> left(LaunchJournal{});
        left->gamedata = made.files;
        std::optional<SaveWork> save = PlanSave(dir, left);
        if (save && options.confirm_save && !options.confirm_save(save->plan)) {
          record(false, std::move(made));
          said.appended = 0;
          said.rebuilt = false;
          return false;
        }
        RemoveJournal(dir);
        if (save) {
          said.saved = save->plan.folder;
          try {
            SaveUserFiles(dir, std::move(*save));
          } catch (...) {
            // No record: the next launch saves all of gamedata.
            recorded = true;
            throw;
          }
        }
        append_reason = "gamedata was changed";
      }
      ahead.reset();
      uses.reset();
      SetWorkFileUses(nullptr);
      engine.Restart();
      if (append) {
        // The packages before the added ones run again: gamedata is rebuilt
        // whole.
        from = RunFrom();
        said.appended = 0;
        said.reason = append_reason;
        append.reset();
        recorder.CheckChanges(nullptr);
        check.reset();
      }
      changes = std::make_unique<ChangeRecorder>(dir);
      engine.set_changes(options.record_changes ? changes.get() : nullptr);
      extracted.clear();
      step.index = 0;
      step.count = static_cast<int>(names.size());
      if (std::optional<std::string> work = dir.Resolve(kWorkFolder)) {
        for (const std::string& entry : ListFolder(*work)) {
          RemoveTree(JoinNative(*work, entry));
        }
      }
    }
  } catch (const std::exception& e) {
    changes->Failed(e.what());
    earlier_read();
    if (options.record_changes) RecordChanges(dir, std::move(changes));
    throw;
  }
  earlier_read();
  if (!finished) {
    changes->Stopped();
    if (options.record_changes) RecordChanges(dir, std::move(changes));
    return false;
  }
  if (options.record_changes) RecordChanges(dir, std::move(changes));
  record(true);
  return true;
}

std::vector<std::string> LaunchNames(const std::vector<ModEntry>& entries,
                                     bool marked_only) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const ModEntry& e : entries) {
    if (!marked_only || e.marked) names.push_back(e.name);
  }
  return names;
}

bool StartGame(const GameFolder& dir) {
  if (!FileExists(dir, kGameProgram)) return false;
  std::optional<std::string> program = dir.Resolve(kGameProgram);
  std::optional<std::string> folder = dir.Resolve(kGameFolder);
  if (program && folder) StartDetached(*program, *folder);
  return true;
}

}  // namespace mirvald
