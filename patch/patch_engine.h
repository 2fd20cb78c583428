// The patch-script dispatcher and the state that lasts for a whole run.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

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

std::span<const CommandInfo> CommandTable();

// Carries out patch-script lines. Holds the LTX selection and the text
// buffer; one object lasts for the whole run of the program.
class PatchEngine {
 public:
  PatchEngine(const GameFolder& dir, ShellPrompt& prompt);
  ~PatchEngine();
  PatchEngine(const PatchEngine&) = delete;
  PatchEngine& operator=(const PatchEngine&) = delete;

  // Carries out one line, or does nothing; failures raise Error.
  void CMD(std::string_view line);

  const std::string& ltx_file() const;
  const std::string& ltx_section() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mirvald
