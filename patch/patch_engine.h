// The patch-script dispatcher and the state that lasts for a whole run.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_trace.h"
#include "patch/ltx_patcher.h"
#include "patch/other_patcher.h"

namespace mirvald {

class GameFolder;
class ShellPrompt;

enum class CommandFamily { kFile, kLtx, kText };

// One row of the command table that the dispatcher, the About text and the
// tool's help all read.
struct CommandInfo {
  std::string_view name;
  CommandFamily family;
  std::span<const std::string_view> fields;  // names of fields 1..n
  std::string_view about;                    // short explanation (Russian)
};

// The commands: file and folder commands first, then the LTX commands, then
// the text-file commands.
std::span<const CommandInfo> CommandTable();

// The command's field (1..3) is a path in the game folder (a file or a
// folder that the command reads or changes). False for unknown commands.
bool IsPathField(std::string_view command, int field);

// A script line has room for this many fields (the name and ten arguments);
// fields after them are ignored.
inline constexpr int kMaxFields = 11;

// Where the engine reports what it noticed but does not fail for: a line
// that goes on as the script says, yet probably not as its author meant.
// The caller knows which script and line is running and says so (the tool
// prints "SCRIPT:LINE: warning: MESSAGE" on stderr).
class PatchWarnings {
 public:
  virtual ~PatchWarnings() = default;
  // message: one line of English text, without the script and line.
  virtual void Warn(std::string_view message) = 0;
};

// Told which names a line is about to read or change, as the script wrote
// them, before the line runs (also when it then fails or changes nothing):
// a file read (CopyFile's source, Load), a tree read (CopyDir's source: a
// folder with everything in it, or the matches of a wildcard), a name
// changed (every target, every source that a move or delete takes away,
// the selected LTX file of the LTX edits, the loaded file of the text
// edits).
class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void ReadsFile(std::string_view name) = 0;
  virtual void ReadsTree(std::string_view name) = 0;
  virtual void Changes(std::string_view name) = 0;
};

// Told what the lines changed: the file and folder commands' files as they
// are made and removed (FileTrace), the LTX and text edits once their line
// has done its work without failing. Names as the script wrote them.
class ChangeObserver : public FileTrace {
 public:
  // key empty: the section was erased (change.before set when it was
  // there).
  virtual void LtxChanged(std::string_view file, std::string_view section,
                          std::string_view key, const LtxChange& change) = 0;
  // The text buffer was written to file.
  virtual void TextSaved(std::string_view file) = 0;
};

// What lasts in the engine from one script to the next: the LTX selection
// and the text buffer.
struct EngineState {
  std::string ltx_file;
  std::string ltx_section;
  bool ltx_section_chosen = false;  // also the empty name, once chosen
  TextBufferState text;
  bool operator==(const EngineState&) const = default;
};

// Carries out patch-script lines. Holds the LTX selection and the text
// buffer; one object lasts for the whole run of the program.
class PatchEngine {
 public:
  // Both must outlive the engine. prompt answers the copy and move commands'
  // questions before replacing a file.
  PatchEngine(const GameFolder& dir, ShellPrompt& prompt);
  ~PatchEngine();
  PatchEngine(const PatchEngine&) = delete;
  PatchEngine& operator=(const PatchEngine&) = delete;

  // Warnings of the lines from now on go to sink (which must outlive the
  // engine, or be replaced first); null, the default, drops them.
  void set_warnings(PatchWarnings* sink);

  // Carries out one line, or does nothing when the line names no command;
  // failures raise Error with the user-visible message. The line is taken as
  // given: callers split scripts into lines first.
  void CMD(std::string_view line);

  // The LTX selection: the file of the last LTXLoad and the section of the
  // last LTXSelectSection or LTXSelectSectionAt, verbatim (empty until set;
  // the empty section, once chosen, is the lines before the first header).
  const std::string& ltx_file() const;
  const std::string& ltx_section() const;

  // The text buffer's file, as the last successful Load wrote it (empty
  // before the first one).
  const std::string& text_file() const;

  // Nothing selected and nothing loaded yet: the state of a new engine.
  bool fresh() const;

  // Back to the state of a new engine (the warnings sink and the observer
  // stay).
  void Restart();

  // The selection and buffer now; Resume takes them up again, as if the
  // lines that made them had run on this engine.
  EngineState Snapshot() const;
  void Resume(const EngineState& state);

  // The fields of line that its command takes as names of files or folders
  // (none when the line names no command); *loads says whether the command
  // loads the file it names for the lines after it (LTXLoad, Load).
  static std::vector<std::string> PathFields(std::string_view line,
                                             bool* loads);

  // Tells observer (null: nobody) about every line from now on; it must
  // outlive its use.
  void set_observer(AccessObserver* observer);

  // Tells changes (null: nobody) what every line from now on changes; it
  // must outlive its use.
  void set_changes(ChangeObserver* changes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mirvald
