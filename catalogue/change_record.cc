/*
 * Turns a ChangeRecord into sealed lines of text and back. FormatChanges writes the state, mods,
 * paths, events and files in that order, because ParseChanges checks each index against the
 * entries read so far. Parsing is strict: the seal is tested first, and then one bad field or
 * misplaced line refuses the whole text, so a caller never gets part of a record.
 * FinishedChangesMods takes the same text but stops after the mods.
 */
#include "catalogue/change_record.h"

#include <utility>

#include "catalogue/record_fields.h"

namespace mirvald {
namespace {

// Both parsers compare the first line with this text exactly, so changing it makes them refuse the
// records already written.
constexpr std::string_view kHeader = "mirvald changes 1";
// An LTX value that is not there; EscapeField never writes "%-".
constexpr std::string_view kAbsent = "%-";

std::string Number(uint64_t n) { return std::to_string(n); }

// Keeps a missing value apart from an empty one: the first becomes "%-", the second goes through
// EscapeField.
std::string Value(const std::optional<std::string>& value) {
  return value ? EscapeField(*value) : std::string(kAbsent);
}

bool ParseValue(std::string_view field, std::optional<std::string>* value) {
  // The mark must be tested before unescaping, as it stands for no text at all.
  if (field == kAbsent) {
    value->reset();
    return true;
  }
  std::string text;
  if (!UnescapeField(field, &text)) return false;
  *value = std::move(text);
  return true;
}

// limit is a count, so the highest index accepted is limit - 1: with two paths "1" passes and "2"
// does not. A limit of 0 refuses every index.
bool Index(std::string_view field, size_t limit, uint32_t* value) {
  uint64_t n = 0;
  if (!NumberField(field, &n) || n >= limit) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool KindOf(std::string_view s, ChangeRecord::Kind* kind) {
  using K = ChangeRecord::Kind;
  if (s.size() != 1) return false;
  // A kind missing from this list would be written by FormatChanges but refused here, so a new one
  // must be added in both places.
  for (K k : {K::kPackage, K::kCopy, K::kMove, K::kLtx, K::kText, K::kDelete,
              K::kMovedAway}) {
    if (static_cast<char>(k) == s[0]) {
      *kind = k;
      return true;
    }
  }
  return false;
}

bool OpOf(std::string_view s, ChangeRecord::LtxOp* op) {
  using O = ChangeRecord::LtxOp;
  if (s.size() != 1) return false;
  for (O o : {O::kSet, O::kDeleteKey, O::kDeleteSection}) {
    if (static_cast<char>(o) == s[0]) {
      *op = o;
      return true;
    }
  }
  return false;
}

// Comma-separated indexes below limit, or "-" for none.
bool ParseList(std::string_view list, size_t limit,
               std::vector<uint32_t>* out) {
  // Indexes are appended, so out should come in empty; after a failure it may hold the ones read
  // before the bad element.
  if (list == "-") return true;
  while (true) {
    const size_t comma = list.find(',');
    uint32_t id = 0;
    // Without a comma, substr takes the rest of the list, which makes this the last element.
    if (!Index(list.substr(0, comma), limit, &id)) return false;
    out->push_back(id);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

std::string List(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return "-";
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ids[i]);
  }
  return text;
}

bool ParseEvent(const std::vector<std::string_view>& f, const ChangeRecord& r,
                ChangeRecord::Event* e) {
  // The count includes the word "event" in f[0]: 9 fields for most kinds, and 5 more for an LTX
  // event.
  if (f.size() != 9 && f.size() != 14) return false;
  uint64_t line = 0;
  // The limits are the sizes of the lists in r as read so far, so a mod or path must be listed
  // before an event names it. The line is checked against UINT32_MAX before it is narrowed below.
  if (!Index(f[1], r.mods.size(), &e->mod) || !NumberField(f[2], &line) ||
      line > UINT32_MAX || !KindOf(f[3], &e->kind) ||
      !Index(f[4], r.paths.size(), &e->at) || (f[6] != "0" && f[6] != "1")) {
    return false;
  }
  e->line = static_cast<uint32_t>(line);
  e->replaced = f[6] == "1";
  if (f[5] != "-") {
    uint32_t other = 0;
    if (!Index(f[5], r.paths.size(), &other)) return false;
    e->other = other;
  }
  // Only earlier events can have been undone.
  if (!ParseList(f[7], r.events.size(), &e->ended)) return false;
  if (f[8] != "-") {
    uint32_t package = 0;
    if (!Index(f[8], r.mods.size(), &package)) return false;
    e->package = package;
  }
  const bool ltx = e->kind == ChangeRecord::Kind::kLtx;
  // The kind and the number of fields must agree both ways: an LTX event without its values is
  // refused, and so is another kind that carries them.
  if (ltx != (f.size() == 14)) return false;
  if (!ltx) return true;
  return OpOf(f[9], &e->op) && UnescapeField(f[10], &e->section) &&
         UnescapeField(f[11], &e->key) && ParseValue(f[12], &e->before) &&
         ParseValue(f[13], &e->after);
}

bool ParseFile(const std::vector<std::string_view>& f, const ChangeRecord& r,
               ChangeRecord::File* file) {
  if (f.size() != 5 || (f[2] != "0" && f[2] != "1")) return false;
  if (!Index(f[1], r.paths.size(), &file->path)) return false;
  file->present = f[2] == "1";
  // Field 4 is read before field 3 because live is checked against the number of events. Equality
  // is allowed and means that no event is live, as in "file 2 0 1 4" for a deleted file.
  if (!ParseList(f[4], r.events.size(), &file->events)) return false;
  uint64_t live = 0;
  if (!NumberField(f[3], &live) || live > file->events.size()) return false;
  file->live = static_cast<uint32_t>(live);
  return true;
}

}  // namespace

std::string FormatChanges(const ChangeRecord& r) {
  std::string text(kHeader);
  text += '\n';
  // finished is looked at first, then stopped. A stopped record keeps only the mod, so failed_line
  // and failure do not survive a round trip in that case.
  if (r.finished) {
    text += "state done\n";
  } else if (r.stopped) {
    text += "state stopped " + Number(r.failed_mod) + '\n';
  } else {
    text += "state failed " + Number(r.failed_mod) + ' ' +
            Number(r.failed_line) + ' ' + EscapeField(r.failure) + '\n';
  }
  for (const ChangeRecord::Mod& m : r.mods) {
    // The time is signed and may be negative, so it bypasses Number, which takes a uint64_t.
    text += "mod " + EscapeField(m.name) + ' ' + EscapeField(m.package) + ' ' +
            Number(m.size) + ' ' + std::to_string(m.modified_ns) + '\n';
  }
  for (const std::string& p : r.paths) text += "path " + EscapeField(p) + '\n';
  for (const ChangeRecord::Event& e : r.events) {
    text += "event " + Number(e.mod) + ' ' + Number(e.line) + ' ' +
            static_cast<char>(e.kind) + ' ' + Number(e.at) + ' ' +
            (e.other ? Number(*e.other) : std::string("-")) + ' ' +
            (e.replaced ? '1' : '0') + ' ' + List(e.ended) + ' ' +
            (e.package ? Number(*e.package) : std::string("-"));
    if (e.kind == ChangeRecord::Kind::kLtx) {
      text += std::string(" ") + static_cast<char>(e.op) + ' ' +
              EscapeField(e.section) + ' ' + EscapeField(e.key) + ' ' +
              Value(e.before) + ' ' + Value(e.after);
    }
    text += '\n';
  }
  for (const ChangeRecord::File& f : r.files) {
    text += "file " + Number(f.path) + ' ' + (f.present ? '1' : '0') + ' ' +
            Number(f.live) + ' ' + List(f.events) + '\n';
  }
  // The seal covers the lines above it, so it has to be added last.
  return Sealed(std::move(text));
}

std::optional<ChangeRecord> ParseChanges(std::string_view text) {
  std::optional<std::string_view> body = Unsealed(text);
  if (!body) return std::nullopt;
  ChangeRecord r;
  bool header = false, state = false;
  size_t start = 0;
  while (start < body->size()) {
    const size_t end = body->find('\n', start);
    const std::string_view line = body->substr(start, end - start);
    start = end + 1;
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    const std::vector<std::string_view> f = SplitFields(line);
    // The default record is already finished, so nothing else is set. A second state line matches
    // none of the state branches and is refused at the end of the chain.
    if (f[0] == "state" && !state && f.size() == 2 && f[1] == "done") {
      state = true;
    } else if (f[0] == "state" && !state && f.size() == 3 &&
               f[1] == "stopped") {
      uint64_t mod = 0;
      if (!NumberField(f[2], &mod) || mod > UINT32_MAX) return std::nullopt;
      r.finished = false;
      r.stopped = true;
      r.failed_mod = static_cast<uint32_t>(mod);
      state = true;
    } else if (f[0] == "state" && !state && f.size() == 5 && f[1] == "failed") {
      uint64_t mod = 0, at = 0;
      if (!NumberField(f[2], &mod) || !NumberField(f[3], &at) ||
          mod > UINT32_MAX || at > UINT32_MAX ||
          !UnescapeField(f[4], &r.failure)) {
        return std::nullopt;
      }
      r.finished = false;
      r.failed_mod = static_cast<uint32_t>(mod);
      r.failed_line = static_cast<uint32_t>(at);
      state = true;
    } else if (f[0] == "mod" && f.size() == 5 && r.paths.empty()) {
      ChangeRecord::Mod m;
      if (!UnescapeField(f[1], &m.name) || !UnescapeField(f[2], &m.package) ||
          !NumberField(f[3], &m.size) || !NumberField(f[4], &m.modified_ns)) {
        return std::nullopt;
      }
      r.mods.push_back(std::move(m));
    } else if (f[0] == "path" && f.size() == 2 && r.events.empty()) {
      std::string p;
      if (!UnescapeField(f[1], &p)) return std::nullopt;
      r.paths.push_back(std::move(p));
    } else if (f[0] == "event" && r.files.empty()) {
      ChangeRecord::Event e;
      if (!ParseEvent(f, r, &e)) return std::nullopt;
      r.events.push_back(std::move(e));
    } else if (f[0] == "file") {
      ChangeRecord::File file;
      if (!ParseFile(f, r, &file)) return std::nullopt;
      r.files.push_back(std::move(file));
    } else {
      return std::nullopt;
    }
  }
  if (!header || !state) return std::nullopt;
  // The state line is written before the mods, so its mod index can be checked only here. A launch
  // that ended early with no mod listed is refused too, as 0 is not below 0.
  if (!r.finished && r.failed_mod >= r.mods.size()) return std::nullopt;
  return r;
}

std::optional<std::vector<ChangeRecord::Mod>> FinishedChangesMods(
    std::string_view text) {
  // The seal is still checked over the whole text; what this saves is parsing the paths, events
  // and files.
  std::optional<std::string_view> body = Unsealed(text);
  if (!body) return std::nullopt;
  std::vector<ChangeRecord::Mod> mods;
  size_t start = 0;
  for (int n = 0; start < body->size(); ++n) {
    const size_t end = body->find('\n', start);
    const std::string_view line = body->substr(start, end - start);
    start = end + 1;
    if (n == 0) {
      if (line != kHeader) return std::nullopt;
      continue;
    }
    if (n == 1) {
      if (line != "state done") return std::nullopt;
      continue;
    }
    const std::vector<std::string_view> f = SplitFields(line);
    // The first line of another type ends the mods. A finished launch of no mods gives an empty
    // vector, which is not the same as nullopt.
    if (f[0] != "mod") break;
    ChangeRecord::Mod m;
    if (f.size() != 5 || !UnescapeField(f[1], &m.name) ||
        !UnescapeField(f[2], &m.package) || !NumberField(f[3], &m.size) ||
        !NumberField(f[4], &m.modified_ns)) {
      return std::nullopt;
    }
    mods.push_back(std::move(m));
  }
  return mods;
}

}  // namespace mirvald
