// Patch scripts run in a scratch game folder: no memory error, no failure
// other than the engine's own errors, nothing written beside the folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "fuzz/fuzz_support.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace {

class CountedWarnings : public mirvald::PatchWarnings {
 public:
  void Warn(std::string_view message) override { size += message.size(); }
  size_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  game.Reset();
  game.Write("gamedata/config/a.ltx", "; top\r\ntop = 1\r\n[s]\r\nk = 10\r\n");
  game.Write("gamedata/t.txt", "alpha\r\nbeta\r\ngamma\r\n");
  game.Write("temp/a.txt", "A");
  game.Write("temp/d/b.txt", "B");
  game.Write("fsgame.ltx", "$game_data$ = gamedata\\\r\n");
  GameFolder dir(game.root());
  SilentShellPrompt prompt;
  PatchEngine engine(dir, prompt);
  CountedWarnings warnings;
  engine.set_warnings(&warnings);
  const std::vector<std::string> lines = SplitLines(fuzz::Bytes(data, size));
  for (const std::string& line : lines) {
    try {
      engine.CMD(line);
    } catch (const Error&) {
      // A launch stops here; the fuzzing goes on with the next line.
    }
  }
  game.CheckNothingOutside();
  return 0;
}
