// The shell's folder operations: delete, copy and move of files and whole
// folders, wildcards in the last element, and the question before replacing
// a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

class GameFolder;

enum class ReplaceAnswer { kReplace, kReplaceAll, kSkip, kCancel };

// What the shell asks or shows while it copies or moves. The window answers
// with dialogs; the command-line tool replaces and says so.
class ShellPrompt {
 public:
  virtual ~ShellPrompt() = default;
  // An existing file is about to be replaced by a copy or move.
  virtual ReplaceAnswer AskReplace(const std::string& target_native) = 0;
  // Called now and then during a copy or move: bytes done of total so far
  // known. Returns false to cancel the rest of the operation.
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

// Deletes a folder with everything in it, or a file; a wildcard ('*', '?')
// in the last element deletes the matching entries of that folder. Never
// asks; nothing goes to a recycle bin; a missing path changes nothing.
void ShellDeleteFolder(const GameFolder& dir, std::string_view path);

// Copy and move with the files-only flag set:
// - a folder A to B: when B does not exist, B becomes A (missing parents
//   created); when B is an existing folder, A goes inside it as B\A,
//   merged with what is there;
// - a wildcard in the source's last element (A\*, A\*.txt) takes the
//   matching entries of A into the folder B (created when missing); folders
//   among the matches are left alone (files only);
// - a file to an existing folder goes inside it; otherwise it takes the
//   target name (missing parents created);
// - an existing file is replaced only as prompt answers; kCancel stops the
//   whole operation;
// - a missing source changes nothing.
void ShellCopyFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt);
void ShellMoveFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt);

}  // namespace mirvald
