#include "catalogue/launch_journal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

#include "catalogue/record_fields.h"
#include "platform/content_hash.h"
#include "platform/game_folder.h"
#include "platform/helper_threads.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"

namespace mirvald {
namespace {

constexpr std::string_view kHeader = "mirvald launch journal 1";

char KindLetter(EntryKind kind) {
  switch (kind) {
    case EntryKind::kMissing:
      return 'm';
    case EntryKind::kFile:
      return 'f';
    case EntryKind::kFolder:
      return 'd';
    case EntryKind::kLink:
      return 'l';
    case EntryKind::kOther:
      return 'o';
  }
  return 'o';
}

bool KindOf(std::string_view s, EntryKind* kind) {
  if (s.size() != 1) return false;
  for (EntryKind k : {EntryKind::kMissing, EntryKind::kFile, EntryKind::kFolder,
                      EntryKind::kLink, EntryKind::kOther}) {
    if (KindLetter(k) == s[0]) {
      *kind = k;
      return true;
    }
  }
  return false;
}

std::string FactsText(const FileFacts& f) {
  return std::string(1, KindLetter(f.kind)) + ' ' + std::to_string(f.size) +
         ' ' + std::to_string(f.modified_ns) + ' ' + std::to_string(f.device) +
         ' ' + std::to_string(f.id) + ' ' + (f.read_only ? '1' : '0');
}

template <typename T>
bool Number(std::string_view s, T* value) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc() && end == s.data() + s.size();
}

// Six fields from `at` on: kind, size, time, device, id, read-only.
bool ParseFacts(const std::vector<std::string_view>& f, size_t at,
                FileFacts* facts) {
  if (f.size() != at + 6) return false;
  return KindOf(f[at], &facts->kind) && Number(f[at + 1], &facts->size) &&
         Number(f[at + 2], &facts->modified_ns) &&
         Number(f[at + 3], &facts->device) && Number(f[at + 4], &facts->id) &&
         (f[at + 5] == "0" || f[at + 5] == "1") &&
         ((facts->read_only = f[at + 5] == "1"), true);
}

bool Flag(std::string_view s, bool* value) {
  if (s != "0" && s != "1") return false;
  *value = s == "1";
  return true;
}

}  // namespace

std::string FormatJournal(const LaunchJournal& j) {
  std::string text(kHeader);
  text += '\n';
  auto flag = [](bool b) { return b ? " 1" : " 0"; };
  text += std::string("flags") + flag(j.fresh_start) + flag(j.work_was_empty) +
          flag(j.wrote_outside) + flag(j.gamedata_exists) +
          flag(j.gamedata_plain) + '\n';
  text += j.marked_only ? "mode marked\n" : "mode all\n";
  if (!j.finished) text += "unfinished\n";
  for (const auto& e : j.entries) {
    text +=
        "entry " + EscapeField(e.name) + ' ' + EscapeField(e.package) + '\n';
  }
  for (const auto& p : j.packages) {
    text += "package " + EscapeField(p.path) + ' ' + HashText(p.hash) + ' ' +
            FactsText(p.facts) + '\n';
  }
  for (const auto& r : j.reads) {
    text += std::string("read ") + (r.tree ? 't' : 'f') + ' ' +
            EscapeField(r.name) + ' ' + HashText(r.fingerprint) + '\n';
  }
  for (const auto& f : j.gamedata) {
    text += "file " + EscapeField(f.path) + ' ' + FactsText(f.facts) + '\n';
  }
  if (j.engine) {
    const EngineState& e = *j.engine;
    text += "engine " + EscapeField(e.ltx_file) + ' ' +
            EscapeField(e.ltx_section) + flag(e.ltx_section_chosen) +
            flag(e.text.loaded) + flag(e.text.lines_hold_no_breaks) + ' ' +
            EscapeField(e.text.file_name) + ' ' +
            std::to_string(e.text.lines.size()) + '\n';
    for (const std::string& line : e.text.lines) {
      text += "text " + EscapeField(line) + '\n';
    }
    for (const auto& w : j.work) {
      text += std::string("work ") + (w.folder ? 'd' : 'f') +
              flag(w.read_only) + ' ' + EscapeField(w.name) + '\n';
    }
  }
  return Sealed(std::move(text));
}

std::optional<LaunchJournal> ParseJournal(std::string_view text) {
  // The seal: the last line holds the hash of everything before it.
  std::optional<std::string_view> unsealed = Unsealed(text);
  if (!unsealed) return std::nullopt;
  std::string_view body = *unsealed;
  LaunchJournal j;
  bool header = false, flags = false;
  uint64_t text_lines = 0;  // still to come after "engine"
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    std::vector<std::string_view> f = SplitFields(line);
    if (text_lines > 0) {
      std::string text;
      if (f[0] != "text" || f.size() != 2 || !UnescapeField(f[1], &text))
        return std::nullopt;
      j.engine->text.lines.push_back(std::move(text));
      --text_lines;
      continue;
    }
    if (f[0] == "flags" && f.size() == 6 && !flags) {
      if (!Flag(f[1], &j.fresh_start) || !Flag(f[2], &j.work_was_empty) ||
          !Flag(f[3], &j.wrote_outside) || !Flag(f[4], &j.gamedata_exists) ||
          !Flag(f[5], &j.gamedata_plain)) {
        return std::nullopt;
      }
      flags = true;
    } else if (f[0] == "mode" && f.size() == 2 &&
               (f[1] == "all" || f[1] == "marked")) {
      j.marked_only = f[1] == "marked";
    } else if (f[0] == "unfinished" && f.size() == 1) {
      j.finished = false;
    } else if (f[0] == "entry" && f.size() == 3) {
      LaunchJournal::Entry e;
      if (!UnescapeField(f[1], &e.name) || !UnescapeField(f[2], &e.package))
        return std::nullopt;
      j.entries.push_back(std::move(e));
    } else if (f[0] == "package" && f.size() == 9) {
      LaunchJournal::Package p;
      if (!UnescapeField(f[1], &p.path) || !HexField(f[2], &p.hash) ||
          !ParseFacts(f, 3, &p.facts)) {
        return std::nullopt;
      }
      j.packages.push_back(std::move(p));
    } else if (f[0] == "read" && f.size() == 4 &&
               (f[1] == "t" || f[1] == "f")) {
      LaunchJournal::Read r;
      r.tree = f[1] == "t";
      if (!UnescapeField(f[2], &r.name) || !HexField(f[3], &r.fingerprint))
        return std::nullopt;
      j.reads.push_back(std::move(r));
    } else if (f[0] == "file" && f.size() == 8) {
      LaunchJournal::File file;
      if (!UnescapeField(f[1], &file.path) || !ParseFacts(f, 2, &file.facts))
        return std::nullopt;
      j.gamedata.push_back(std::move(file));
    } else if (f[0] == "engine" && f.size() == 8 && !j.engine) {
      EngineState e;
      if (!UnescapeField(f[1], &e.ltx_file) ||
          !UnescapeField(f[2], &e.ltx_section) ||
          !Flag(f[3], &e.ltx_section_chosen) || !Flag(f[4], &e.text.loaded) ||
          !Flag(f[5], &e.text.lines_hold_no_breaks) ||
          !UnescapeField(f[6], &e.text.file_name) ||
          !NumberField(f[7], &text_lines)) {
        return std::nullopt;
      }
      j.engine = std::move(e);
    } else if (f[0] == "work" && f.size() == 4 && j.engine &&
               (f[1] == "f" || f[1] == "d")) {
      LaunchJournal::WorkEntry w;
      w.folder = f[1] == "d";
      if (!Flag(f[2], &w.read_only) || !UnescapeField(f[3], &w.name))
        return std::nullopt;
      j.work.push_back(std::move(w));
    } else {
      return std::nullopt;
    }
  }
  if (!header || !flags || text_lines > 0) return std::nullopt;
  return j;
}

uint64_t Fingerprint(const GameFolder& dir, std::string_view name, bool tree) {
  std::string text;
  auto add_facts = [&text](const std::string& path, bool follow) {
    FileFacts f;
    int error = ReadFacts(path, follow, &f);
    text += FactsText(f) + ' ' + std::to_string(error) + '\n';
  };
  const SplitName split = SplitLast(name);
  if (tree && HasWildcard(split.last)) {
    std::optional<std::string> folder =
        split.folder.empty() ? std::optional<std::string>(dir.root())
                             : dir.Resolve(split.folder);
    text += "wildcard\n";
    if (folder) {
      text += *folder + '\n';
      add_facts(*folder, true);
      for (const std::string& entry : ListFolder(*folder)) {
        text += entry + '\n';
        add_facts(JoinNative(*folder, entry), false);
        add_facts(JoinNative(*folder, entry), true);
      }
    }
    return HashBytes(text);
  }
  std::optional<std::string> native = dir.Resolve(name);
  if (!native) return HashBytes("none");
  text += *native + '\n';
  add_facts(*native, false);
  add_facts(*native, true);
  if (tree && IsFolder(*native)) {
    WalkTree(*native, [&](const std::string& relative, const FileFacts& f) {
      text += relative + ' ' + FactsText(f) + '\n';
    });
  }
  return HashBytes(text);
}

std::vector<LaunchJournal::File> SnapshotTree(const std::string& native,
                                              bool* plain) {
  std::vector<LaunchJournal::File> files;
  *plain = true;
  if (!IsFolder(native)) return files;
  // The folders at the top are walked side by side, then put together in
  // the order one walk would give.
  const std::vector<std::string> top = ListFolder(native);
  struct Part {
    LaunchJournal::File entry;
    std::vector<LaunchJournal::File> below;
    bool readable = true;
  };
  std::vector<Part> parts(top.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < top.size();) {
      Part& part = parts[i];
      const std::string path = JoinNative(native, top[i]);
      part.entry.path = top[i];
      if (ReadFacts(path, false, &part.entry.facts) != 0) {
        part.readable = false;
        continue;
      }
      if (part.entry.facts.kind != EntryKind::kFolder) continue;
      part.readable =
          WalkTree(path, [&](const std::string& relative, const FileFacts& f) {
            part.below.push_back({top[i] + "/" + relative, f});
          });
    }
  };
  {
    HelperThreads helpers(
        std::min<unsigned>(UsableCores(), static_cast<unsigned>(top.size())),
        work);
    work();
  }
  for (Part& part : parts) {
    if (!part.readable) *plain = false;
    if (part.entry.facts.kind == EntryKind::kMissing) continue;
    files.push_back(std::move(part.entry));
    for (LaunchJournal::File& f : part.below) files.push_back(std::move(f));
  }
  for (const LaunchJournal::File& f : files) {
    if (f.facts.kind != EntryKind::kFile && f.facts.kind != EntryKind::kFolder)
      *plain = false;
  }
  return files;
}

}  // namespace mirvald
