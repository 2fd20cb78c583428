// The shell's folder operations: delete, copy and move of files and whole
// folders, wildcards in the last element, and the question before replacing
// a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

class FileTrace;
class GameFolder;

enum class ReplaceAnswer { kReplace, kReplaceAll, kSkip, kCancel };

// What the shell asks or shows while it copies or moves. The window answers
// with dialogs; the command-line tool replaces and says so.
class ShellPrompt {
 public:
  virtual ~ShellPrompt() = default;
  // An existing file is about to be replaced by a copy or move.
  virtual ReplaceAnswer AskReplace(const std::string& target_native) = 0;
  // Called during a copy or move: once before the first entry, after each
  // entry, and every 8 MiB within larger files. done and total count the
  // bytes of the files concerned; total is known from the first call (the
  // source is listed before anything changes) and done never exceeds it.
  // A move that is one rename of a whole folder lists nothing and calls
  // Progress(0, 0) once. Returns false to cancel the rest of the operation;
  // what was done stays, and a file being copied is not left half-written.
  virtual bool Progress(uint64_t done, uint64_t total) = 0;
};

// Replaces every file without asking and reports nothing.
class SilentShellPrompt : public ShellPrompt {
 public:
  ReplaceAnswer AskReplace(const std::string&) override {
    return ReplaceAnswer::kReplaceAll;
  }
  bool Progress(uint64_t, uint64_t) override { return true; }
};

// Wildcards ('*' any run, '?' one character) in the last element match
// names without regard to case; a pattern ending in ".*" also matches names
// without that extension, so "*.*" matches every name, as on Windows.

// Deletes a folder with everything in it, or a file; a wildcard in the last
// element deletes the matching entries of that folder (folders included).
// Never asks; nothing goes to a recycle bin; a missing path changes
// nothing. Symbolic links are removed, never followed. Entries that cannot
// be removed are passed over. The game folder itself and the folders that
// hold it are never removed (they are in use, as on Windows); the path ".\*"
// empties it. trace, when given, is told of each entry removed (and, for
// the two below, of each one made).
void ShellDeleteFolder(const GameFolder& dir, std::string_view path,
                       FileTrace* trace = nullptr);

// Copy and move with the files-only flag set:
// - a folder A to B: when B does not exist, B becomes A (missing parents
//   created); when B is an existing folder, A goes inside it as B\A,
//   merged with what is there;
// - a wildcard in the source's last element (A\*, A\*.txt) takes the
//   matching entries of A into the folder B (created when missing); folders
//   among the matches are left alone (files only);
// - a file to an existing folder goes inside it; otherwise it takes the
//   target name (missing parents created);
// - an existing file is replaced only as prompt answers (kReplaceAll stops
//   the questions for the rest of the operation, kSkip keeps that file and,
//   for a move, leaves it in the source); kCancel stops the whole
//   operation, leaving what was done;
// - a missing source changes nothing; so does a folder onto itself or into
//   its own tree, a folder onto an existing file, and a file where a folder
//   stands in the merge;
// - symbolic links are copied as links, never followed;
// - a move is a rename wherever the target does not exist yet (a whole
//   folder in one step); merged folders left empty by a move are removed;
//   across file systems it copies and then removes; the game folder and the
//   folders holding it never move.
// Entries that cannot be copied are passed over.
void ShellCopyFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt,
                     FileTrace* trace = nullptr);
void ShellMoveFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt,
                     FileTrace* trace = nullptr);

}  // namespace mirvald
