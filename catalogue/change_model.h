// The record of changes put together from what a launch's lines did, told
// in order: which name holds what, which events made it, what undid what.
// Runs after the launch (ChangeRecorder keeps the lines' reports until then).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/change_record.h"
#include "patch/ltx_patcher.h"
#include "platform/file_facts.h"
#include "platform/game_folder.h"

namespace mirvald {

class ChangeModel {
 public:
  // work: the native work folder. record: the mods and the failure, kept;
  // with events, the record of a launch that this one goes on from (its
  // files are taken as the state the events that follow start from).
  ChangeModel(const GameFolder& dir, std::string work, ChangeRecord record);

  // The events that follow are the mod's (an index into the record's mods)
  // and the line's.
  void At(uint32_t mod, uint32_t line) {
    mod_ = mod;
    line_ = line;
  }
  // Native paths. facts: for a file in the work folder, as the event left
  // it (nullptr elsewhere).
  void Placed(const std::string& from, const std::string& to, bool moved,
              const FileFacts* facts);
  void Removed(const std::string& path);
  void LtxChanged(const std::string& native, std::string_view section,
                  std::string_view key, const LtxChange& change,
                  const FileFacts* facts);
  void TextSaved(const std::string& native, const FileFacts* facts);
  // A package's extraction left the work-folder file native so.
  void Extracted(const std::string& native, const FileFacts& facts);

  // Every name outside the work folder, as the events left it; what is
  // there is looked at again (a file that went without a word is not there).
  ChangeRecord Finish() &&;

 private:
  struct Node {
    uint32_t path = 0;
    std::vector<uint32_t> events;
    uint32_t live = 0;
    bool present = false;
    // Of a file in the work folder, as the last event left it: an
    // extraction puts another file there (timestamps may not tell).
    FileFacts facts;
    std::vector<uint32_t> keys;  // LTX events of the live ones not undone
  };

  void TakeUp();
  uint32_t PathId(const std::string& native);
  uint32_t NodeAt(const std::string& native);
  bool InWork(const std::string& native) const;
  bool InGamedata(const std::string& native) const;
  // Adds e at node n: it starts what is there when nothing was.
  uint32_t Edit(uint32_t n, ChangeRecord::Event e);
  uint32_t Add(ChangeRecord::Event e);
  void Gone(Node& node, ChangeRecord::Kind kind, std::optional<uint32_t> to);
  void Identify(Node& node, const FileFacts* facts);

  const GameFolder& dir_;
  std::string work_;
  ChangeRecord record_;
  std::vector<std::string> natives_;
  std::unordered_map<std::string, uint32_t> path_ids_;
  std::map<std::string, uint32_t> nodes_by_path_;
  std::vector<Node> nodes_;
  // Of each LTX event: its section and key, folded.
  std::unordered_map<uint32_t, std::pair<std::string, std::string>> folded_;
  uint32_t mod_ = 0;
  uint32_t line_ = 0;
};

}  // namespace mirvald
