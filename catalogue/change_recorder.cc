/*
 * Logs what mods' script lines do to files and replays that log into a ChangeModel once the launch
 * is over. BeginMod and AtLine set the current mod and line, the observer methods and Extracted
 * append entries through Note, and Build feeds those entries to the model in the order they came.
 * Names lie end to end in text_, and entries point into text_, facts_ and ltx_ by offset or index,
 * so those stores may only be appended to. Going on from an earlier launch puts its mods first in
 * record_, so new mods are numbered after them.
 */
#include "catalogue/change_recorder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/change_model.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"

namespace mirvald {

ChangeRecorder::ChangeRecorder(const GameFolder& dir) : dir_(dir) {
  // An empty work_ means the work folder did not resolve; Note then reads no facts and work_files_
  // stays empty.
  work_ = dir_.Resolve(kWorkFolder).value_or(std::string());
}

ChangeRecorder::ChangeRecorder(const GameFolder& dir, std::string earlier,
                               std::vector<ChangeRecord::Mod> mods)
    : ChangeRecorder(dir) {
  earlier_ = std::move(earlier);
  record_.mods = std::move(mods);
}

ChangeRecorder::ChangeRecorder(const GameFolder& dir,
                               std::vector<ChangeRecord::Mod> mods)
    : ChangeRecorder(dir) {
  record_.mods = std::move(mods);
  // Until GoOnFrom replaces these mods, their number is what counts: BeginMod numbers the new mods
  // from it.
  awaiting_earlier_ = true;
}

void ChangeRecorder::GoOnFrom(std::string earlier,
                              std::vector<ChangeRecord::Mod> mods) {
  // A longer list than the one given at the start would overrun record_.mods. Refusing it leaves
  // awaiting_earlier_ set, so Build goes on giving nullopt.
  if (!awaiting_earlier_ || mods.size() > record_.mods.size()) return;
  // Replaced in place, so no index shifts: with 3 mods given at the start and 2 begun since, 0 to
  // 2 are overwritten and log entries for 3 and 4 still fit.
  std::move(mods.begin(), mods.end(), record_.mods.begin());
  earlier_ = std::move(earlier);
  awaiting_earlier_ = false;
}

void ChangeRecorder::BeginMod(std::string name, std::string package,
                              const FileFacts& facts) {
  ChangeRecord::Mod mod;
  mod.name = std::move(name);
  mod.package = std::move(package);
  if (facts.kind == EntryKind::kFile) {
    mod.size = facts.size;
    mod.modified_ns = facts.modified_ns;
  }
  // Taken before push_back, so it is the new mod's own index: 2 after two mods.
  mod_ = static_cast<uint32_t>(record_.mods.size());
  line_ = 0;
  record_.mods.push_back(std::move(mod));
}

void ChangeRecorder::Extracted() {
  for (const std::string& file : work_files_) {
    // Note does not insert into work_files_ for kExtracted, so the set is not touched while this
    // loop walks it.
    Note(Op::kExtracted, file, {}, &file);
  }
}

void ChangeRecorder::Failed(std::string message) {
  record_.finished = false;
  record_.failed_mod = mod_;
  record_.failed_line = line_;
  record_.failure = std::move(message);
}

void ChangeRecorder::Stopped() {
  record_.finished = false;
  record_.stopped = true;
  record_.failed_mod = mod_;
}

void ChangeRecorder::Note(Op op, std::string_view a, std::string_view b,
                          const std::string* facts_of) {
  // Each offset is the length of text_ before its name is appended: "ab" and "cd" on an empty
  // text_ give a = 0, a_size = 2, b = 2, b_size = 2.
  Entry e{op,
          mod_,
          line_,
          static_cast<uint32_t>(text_.size()),
          static_cast<uint32_t>(a.size()),
          0,
          0};
  text_ += a;
  e.b = static_cast<uint32_t>(text_.size());
  e.b_size = static_cast<uint32_t>(b.size());
  text_ += b;
  // The facts of what a line left in the work folder, where an extraction
  // may replace it.
  if (facts_of != nullptr && !work_.empty() &&
      facts_of->size() > work_.size() && IsWithinNative(*facts_of, work_)) {
    FileFacts facts;
    ReadFacts(*facts_of, false, &facts);
    e.facts = static_cast<int32_t>(facts_.size());
    facts_.push_back(facts);
    if (op != Op::kExtracted) work_files_.insert(*facts_of);
  }
  log_.push_back(e);
}

void ChangeRecorder::Placed(const std::string& from, const std::string& to,
                            bool moved, bool folder) {
  const Op op = moved ? Op::kMove : Op::kCopy;
  if (!folder) {
    Note(op, from, to, &to);
    return;
  }
  // Every file of the tree now at to, as if placed one by one.
  std::vector<std::string> files;
  // Walks the target, since after a move the source is gone. Folders get no entry, so an empty one
  // leaves no trace in the log.
  WalkTree(to, [&](const std::string& relative, const FileFacts& facts) {
    if (facts.kind != EntryKind::kFolder) files.push_back(relative);
  });
  for (const std::string& relative : files) {
    const std::string target = JoinNativeElements(to, relative);
    Note(op, JoinNativeElements(from, relative), target, &target);
  }
}

void ChangeRecorder::Removed(const std::string& path) {
  Note(Op::kRemove, path);
}

void ChangeRecorder::LtxChanged(std::string_view file, std::string_view section,
                                std::string_view key, const LtxChange& change) {
  std::optional<std::string> native = dir_.Resolve(file);
  if (!native) return;
  ltx_.push_back({std::string(section), std::string(key), change});
  Note(Op::kLtx, *native, {}, &*native);
  // Relies on Note having appended exactly one entry, which is the one to link to the change just
  // stored.
  log_.back().ltx = static_cast<int32_t>(ltx_.size() - 1);
}

void ChangeRecorder::TextSaved(std::string_view file) {
  std::optional<std::string> native = dir_.Resolve(file);
  if (!native) return;
  Note(Op::kText, *native, {}, &*native);
}

std::optional<ChangeRecord> ChangeRecorder::Build() const {
  if (awaiting_earlier_) return std::nullopt;
  ChangeRecord start = record_;
  if (!earlier_.empty()) {
    std::optional<ChangeRecord> earlier = ParseChanges(earlier_);
    // Earlier events refer to mods by index; a record with more mods than this list could point
    // past its end.
    if (!earlier || earlier->mods.size() > record_.mods.size()) {
      return std::nullopt;
    }
    // Its events and files, this launch's mods and end.
    earlier->mods = record_.mods;
    earlier->finished = record_.finished;
    earlier->stopped = record_.stopped;
    earlier->failed_mod = record_.failed_mod;
    earlier->failed_line = record_.failed_line;
    earlier->failure = record_.failure;
    start = std::move(*earlier);
  }
  ChangeModel model(dir_, work_, std::move(start));
  for (const Entry& e : log_) {
    const std::string a = text_.substr(e.a, e.a_size);
    // Stays valid through the loop, as Build adds nothing to facts_.
    const FileFacts* facts = e.facts >= 0 ? &facts_[e.facts] : nullptr;
    model.At(e.mod, e.line);
    switch (e.op) {
      case Op::kCopy:
      case Op::kMove:
        model.Placed(a, text_.substr(e.b, e.b_size), e.op == Op::kMove, facts);
        break;
      case Op::kRemove:
        model.Removed(a);
        break;
      case Op::kLtx: {
        const Ltx& l = ltx_[e.ltx];
        model.LtxChanged(a, l.section, l.key, l.change, facts);
        break;
      }
      case Op::kText:
        model.TextSaved(a, facts);
        break;
      case Op::kExtracted:
        if (facts != nullptr) model.Extracted(a, *facts);
        break;
    }
  }
  return std::move(model).Finish();
}

}  // namespace mirvald
