// The text-file commands: a text buffer (a file's lines and its name) that
// Load fills and seven editing commands change, each edit writing the whole
// buffer back to the file with CR LF after every line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class GameFolder;
class TStringList;

// Raised by the editing commands while no file has been loaded.
inline constexpr std::string_view kNoTextFile = "No text file loaded (Load)";

// What the buffer holds between commands, to be taken up again later.
struct TextBufferState {
  bool loaded = false;
  std::string file_name;
  std::vector<std::string> lines;
  bool lines_hold_no_breaks = true;
  bool operator==(const TextBufferState&) const = default;
};

class OtherPatcher {
 public:
  explicit OtherPatcher(const GameFolder& dir);
  ~OtherPatcher();
  OtherPatcher(const OtherPatcher&) = delete;
  OtherPatcher& operator=(const OtherPatcher&) = delete;

  // Reads an existing file into the buffer and makes name the current file
  // name. A name that is not an existing file changes nothing. A file that
  // cannot be read raises "Cannot open file "%s". %s" and keeps the previous
  // buffer and name. NUL bytes are kept as data.
  void Load(std::string_view name);

  // Editing commands, with 0-based indexes. An index out of range raises
  // "List index out of bounds (%d)" and changes nothing. After the change
  // the buffer is saved; a failed save raises "Cannot create file "%s". %s"
  // and the buffer keeps the change. Before any successful Load they raise
  // kNoTextFile.
  void DelStrNum(int index);
  void SetStrNum(int index, std::string_view text);
  void InsertStrNum(int index, std::string_view text);
  void MoveStrNum(int index1, int index2);  // exchanges; index1 tested first

  // Search commands on the whole text (the lines each followed by CR LF):
  // the first occurrence, bytes compared exactly. An empty or missing search
  // text changes nothing, and the buffer is saved all the same.
  void DelStr(std::string_view text);
  void SetStr(std::string_view text, std::string_view replacement);
  // Inserts text before the anchor when where is exactly "b", otherwise
  // after it.
  void InsertStr(std::string_view text, std::string_view anchor,
                 std::string_view where);

  const std::string& file_name() const { return file_name_; }
  bool loaded() const { return lines_ != nullptr; }

  TextBufferState Snapshot() const;
  // The buffer as state left it.
  void Resume(const TextBufferState& state);

 private:
  enum class Edit { kDelete, kReplace, kInsertBefore, kInsertAfter };

  TStringList& Lines();
  void EditFirstOccurrence(std::string_view search, std::string_view text,
                           Edit edit);
  void Save();

  const GameFolder& dir_;
  std::unique_ptr<TStringList> lines_;
  std::string file_name_;
  // False once a line may hold CR or LF (only a caller that hands CMD a
  // line with a break can cause it); the search commands then work on the
  // whole text as joined and split again.
  bool lines_hold_no_breaks_ = true;
};

}  // namespace mirvald
