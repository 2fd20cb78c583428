// A temporary game folder with one patch engine on it, for the engine's
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {

// Answers every replace question with "replace" and keeps the questions.
class RecordingPrompt : public ShellPrompt {
 public:
  ReplaceAnswer AskReplace(const std::string& target_native) override {
    asked.push_back(target_native);
    return ReplaceAnswer::kReplace;
  }
  bool Progress(uint64_t, uint64_t) override { return true; }

  std::vector<std::string> asked;
};

// Keeps every warning the engine reports, in order.
class KeptWarnings : public PatchWarnings {
 public:
  void Warn(std::string_view message) override {
    messages.emplace_back(message);
  }
  std::vector<std::string> messages;
};

// Runs one line: the empty text when it ran, otherwise the message it raised.
inline std::string RunLine(PatchEngine& engine, std::string_view line) {
  try {
    engine.CMD(line);
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

class EngineTest : public ::testing::Test {
 protected:
  std::string Run(std::string_view line) { return RunLine(engine_, line); }

  // Runs the lines in order up to the first failure; returns its message.
  std::string RunAll(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
      std::string message = Run(line);
      if (!message.empty()) return message;
    }
    return "";
  }

  TempDir tmp_;
  GameFolder dir_{tmp_.str()};
  RecordingPrompt prompt_;
  PatchEngine engine_{dir_, prompt_};
};

}  // namespace mirvald::testing
