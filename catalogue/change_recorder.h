// Keeps, during a launch, what each mod's script lines changed, for the
// record of changes (change_record.h). Told by the patch engine as the lines
// run; it only notes each report, so the lines run at the speed they would
// without it: the record is put together afterwards (Build, in the
// background).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/change_record.h"
#include "patch/patch_engine.h"
#include "platform/file_facts.h"
#include "platform/game_folder.h"

namespace mirvald {

class ChangeRecorder : public ChangeObserver {
 public:
  explicit ChangeRecorder(const GameFolder& dir);
  // Going on from the record of a finished launch (its text, whole and
  // sealed, and its mods): the mods that follow are added after its own,
  // their changes on top of its.
  ChangeRecorder(const GameFolder& dir, std::string earlier,
                 std::vector<ChangeRecord::Mod> mods);
  // Going on from the record of a finished launch of mods, whose text and
  // mods as recorded come later (GoOnFrom): until they do, Build gives none.
  ChangeRecorder(const GameFolder& dir, std::vector<ChangeRecord::Mod> mods);
  // That record's text (whole and sealed) and its mods, as many as given
  // at the start.
  void GoOnFrom(std::string earlier, std::vector<ChangeRecord::Mod> mods);

  // The next entry of the list: its package is extracted next (Extracted
  // after it), then its script runs line by line (AtLine before each).
  void BeginMod(std::string name, std::string package, const FileFacts& facts);
  void Extracted();
  // Whether Extracted reads the facts of files (those that lines made or
  // changed in the work folder).
  bool ReadsWorkFiles() const { return !work_files_.empty(); }
  void AtLine(int line) { line_ = static_cast<uint32_t>(line); }
  // The launch ends early at the current mod and line, or is stopped after
  // the current mod.
  void Failed(std::string message);
  void Stopped();

  void Placed(const std::string& from, const std::string& to, bool moved,
              bool folder) override;
  void Removed(const std::string& path) override;
  void LtxChanged(std::string_view file, std::string_view section,
                  std::string_view key, const LtxChange& change) override;
  void TextSaved(std::string_view file) override;

  // The record of every name outside the work folder. May run on another
  // thread once the launch is over. nullopt where the earlier record it
  // goes on from cannot be read after all.
  std::optional<ChangeRecord> Build() const;

 private:
  enum class Op : uint8_t { kCopy, kMove, kRemove, kLtx, kText, kExtracted };
  // One report; its names are kept in text_.
  struct Entry {
    Op op;
    uint32_t mod, line;
    uint32_t a, a_size, b, b_size;
    int32_t facts = -1;  // into facts_
    int32_t ltx = -1;    // into ltx_
  };
  struct Ltx {
    std::string section, key;
    LtxChange change;
  };

  void Note(Op op, std::string_view a, std::string_view b = {},
            const std::string* facts_of = nullptr);

  GameFolder dir_;
  std::string work_;
  ChangeRecord record_;  // the mods and the failure
  std::string earlier_;  // the text of the record this one goes on from
  bool awaiting_earlier_ = false;  // that text is still to come
  std::string text_;
  std::vector<Entry> log_;
  std::vector<FileFacts> facts_;
  std::vector<Ltx> ltx_;
  // Files of the work folder that lines made or changed, for Extracted.
  std::unordered_set<std::string> work_files_;
  uint32_t mod_ = 0;
  uint32_t line_ = 0;
};

}  // namespace mirvald
