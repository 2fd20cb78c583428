// Keeps account, during a launch, of what each mod's script lines change,
// for the record of changes (change_record.h). Told by the patch engine as
// the lines run; everything stays in memory until Build.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/change_record.h"
#include "patch/patch_engine.h"
#include "platform/game_folder.h"

namespace mirvald {

struct FileFacts;

class ChangeRecorder : public ChangeObserver {
 public:
  explicit ChangeRecorder(const GameFolder& dir);

  // The next entry of the list: its package is extracted next, then its
  // script runs line by line (AtLine before each).
  void BeginMod(std::string name, std::string package, const FileFacts& facts);
  void AtLine(int line) { line_ = static_cast<uint32_t>(line); }
  // The package has been extracted into the work folder (over files that
  // lines made there, maybe).
  void Extracted();
  // The launch ends early at the current mod and line.
  void Failed(std::string message);

  void Placed(const std::string& from, const std::string& to, bool moved,
              bool folder) override;
  void Removed(const std::string& path) override;
  void LtxChanged(std::string_view file, std::string_view section,
                  std::string_view key, const LtxChange& change) override;
  void TextSaved(std::string_view file) override;

  // The record of every name outside the work folder: what is there is
  // looked at again (a file that went without a word is not there). May run
  // on another thread once the launch is over.
  ChangeRecord Build() const;

 private:
  struct Node {
    uint32_t path = 0;
    std::vector<uint32_t> events;
    uint32_t live = 0;
    bool present = false;
    // Of a file in the work folder, as the last event left it.
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool watched = false;        // in work_nodes_
    std::vector<uint32_t> keys;  // LTX events of the live ones not undone
  };

  uint32_t PathId(const std::string& native);
  uint32_t NodeAt(const std::string& native);
  bool InWork(const std::string& native) const;
  bool InGamedata(const std::string& native) const;
  void PlaceFile(const std::string& from, const std::string& to, bool moved);
  // Adds e at node n: it starts what is there when nothing was.
  uint32_t Edit(uint32_t n, ChangeRecord::Event e);
  uint32_t Add(ChangeRecord::Event e);
  void Gone(Node& node, ChangeRecord::Kind kind, std::optional<uint32_t> to);
  void Identify(Node& node, const std::string& native);

  GameFolder dir_;
  std::string work_;
  ChangeRecord record_;  // mods, events and the failure
  std::vector<std::string> natives_;
  std::unordered_map<std::string, uint32_t> path_ids_;
  std::map<std::string, uint32_t> nodes_by_path_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> work_nodes_;
  // Of each LTX event: its section and key, folded.
  std::unordered_map<uint32_t, std::pair<std::string, std::string>> folded_;
  uint32_t mod_ = 0;
  uint32_t line_ = 0;
};

}  // namespace mirvald
