// What the harnesses share: a scratch game folder for the fuzzing process,
// emptied for each input, with a file beside it that nothing may touch; and
// a check that stops the run with a message when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace mirvald::fuzz {

class ScratchGame {
 public:
  ScratchGame();
  ~ScratchGame();
  ScratchGame(const ScratchGame&) = delete;
  ScratchGame& operator=(const ScratchGame&) = delete;

  // The game folder (native path), empty again.
  const std::string& Reset();
  const std::string& root() const { return root_; }
  // Writes bytes into rel ('/'-separated) below the game folder.
  void Write(std::string_view rel, std::string_view bytes) const;
  // Every file below the game folder with its bytes ("NAME/" for a folder).
  std::map<std::string, std::string> Tree(std::string_view rel = "") const;
  // Aborts when anything beside the game folder changed.
  void CheckNothingOutside() const;

 private:
  std::string base_;
  std::string root_;
};

// Aborts with the message when ok is false: libFuzzer keeps the input.
void Check(bool ok, std::string_view message);

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace mirvald::fuzz
