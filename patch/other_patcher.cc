/*
 * Keeps one text file in memory as a list of lines and writes it back after each edit. The edits
 * all reach the list through Lines, which raises while nothing is loaded, and end in Save. An edit
 * by number that puts a CR or LF inside a line clears lines_hold_no_breaks_, and
 * EditFirstOccurrence then works on the joined text instead of on single lines.
 */
#include "patch/other_patcher.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "formats/file_ops.h"
#include "formats/string_list.h"
#include "platform/error.h"

namespace mirvald {
namespace {

bool HoldsBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

OtherPatcher::OtherPatcher(const GameFolder& dir) : dir_(dir) {}

OtherPatcher::~OtherPatcher() = default;

void OtherPatcher::Load(std::string_view name) {
  // After a name that is not there, later edits still go to the file loaded before.
  if (!FileExists(dir_, name)) return;
  // Read into a fresh list first: a file that cannot be read leaves the
  // previous buffer and name current.
  auto fresh = std::make_unique<TStringList>();
  fresh->LoadFromFile(dir_, name);
  lines_ = std::move(fresh);
  file_name_ = std::string(name);
  lines_hold_no_breaks_ = true;
}

TStringList& OtherPatcher::Lines() {
  if (lines_ == nullptr) throw Error(std::string(kNoTextFile));
  return *lines_;
}

TextBufferState OtherPatcher::Snapshot() const {
  TextBufferState state;
  state.loaded = lines_ != nullptr;
  state.file_name = file_name_;
  if (lines_ != nullptr) state.lines = lines_->lines();
  state.lines_hold_no_breaks = lines_hold_no_breaks_;
  return state;
}

void OtherPatcher::Resume(const TextBufferState& state) {
  lines_.reset();
  if (state.loaded) {
    lines_ = std::make_unique<TStringList>();
    // Lines are added one at a time, not joined and split, so a line that holds a break stays one
    // line and agrees with the flag restored below.
    for (const std::string& line : state.lines) lines_->Add(line);
  }
  file_name_ = state.file_name;
  lines_hold_no_breaks_ = state.lines_hold_no_breaks;
}

// Needs a loaded buffer; the callers make sure of that by going through Lines first.
void OtherPatcher::Save() { lines_->SaveToFile(dir_, file_name_); }

void OtherPatcher::DelStrNum(int index) {
  Lines().Delete(index);
  Save();
}

void OtherPatcher::SetStrNum(int index, std::string_view text) {
  TStringList& lines = Lines();
  // Delete comes first because it raises on a bad index while the list is still whole.
  lines.Delete(index);
  lines.Insert(index, std::string(text));
  if (HoldsBreak(text)) lines_hold_no_breaks_ = false;
  Save();
}

void OtherPatcher::InsertStrNum(int index, std::string_view text) {
  Lines().Insert(index, std::string(text));
  if (HoldsBreak(text)) lines_hold_no_breaks_ = false;
  Save();
}

void OtherPatcher::MoveStrNum(int index1, int index2) {
  Lines().Exchange(index1, index2);
  Save();
}

void OtherPatcher::DelStr(std::string_view text) {
  EditFirstOccurrence(text, {}, Edit::kDelete);
}

void OtherPatcher::SetStr(std::string_view text, std::string_view replacement) {
  EditFirstOccurrence(text, replacement, Edit::kReplace);
}

void OtherPatcher::InsertStr(std::string_view text, std::string_view anchor,
                             std::string_view where) {
  EditFirstOccurrence(anchor, text,
                      where == "b" ? Edit::kInsertBefore : Edit::kInsertAfter);
}

void OtherPatcher::EditFirstOccurrence(std::string_view search,
                                       std::string_view text, Edit edit) {
  TStringList& lines = Lines();
  // Rebuilds subject around the match at offset at. With subject "abcd", search "bc" and text "X",
  // kReplace gives "aXd", kInsertBefore "aXbcd" and kInsertAfter "abcXd".
  auto edited = [&](std::string_view subject, size_t at) {
    std::string out(subject.substr(0, at));
    switch (edit) {
      case Edit::kDelete:
        break;
      case Edit::kReplace:
        out.append(text);
        break;
      case Edit::kInsertBefore:
        out.append(text);
        out.append(search);
        break;
      case Edit::kInsertAfter:
        out.append(search);
        out.append(text);
        break;
    }
    out.append(subject.substr(at + search.size()));
    return out;
  };
  if (!search.empty()) {
    // A break in text also rules out the short way: put in place, it would stay inside one line,
    // while SetText below splits the result into lines again, which is why the flag can return to
    // true there.
    if (lines_hold_no_breaks_ && !HoldsBreak(search) && !HoldsBreak(text)) {
      // The whole text joins the lines with CR LF, so an occurrence of a text
      // without breaks lies inside one line, and the edit leaves every other
      // line as it was: change that one line in place.
      const std::boyer_moore_horspool_searcher searcher(search.begin(),
                                                        search.end());
      for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines.Get(i);
        auto found = std::search(line.begin(), line.end(), searcher);
        if (found == line.end()) continue;
        // Built before Delete, because line refers to the element that Delete removes.
        std::string changed =
            edited(line, static_cast<size_t>(found - line.begin()));
        lines.Delete(i);
        lines.Insert(i, std::move(changed));
        break;
      }
    } else {
      std::string whole = lines.Text();
      size_t at = whole.find(search);
      if (at != std::string::npos) {
        lines.SetText(edited(whole, at));
        lines_hold_no_breaks_ = true;
      }
    }
  }
  Save();
}

}  // namespace mirvald
