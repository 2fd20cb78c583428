// Names as scripts write them, resolved in a game folder: a name either
// names nothing or a path inside the folder, and one that climbs above the
// folder names nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  static bool laid = false;
  if (!laid) {
    game.Write("gamedata/Config/A.ltx", "[s]\r\n");
    game.Write("bin/XR_3DA.exe", "MZ");
    game.Write("Мод/файл.txt", "x");
    laid = true;
  }
  const std::string_view name = fuzz::Bytes(data, size);
  GameFolder dir(game.root());
  const std::optional<std::string> native = dir.Resolve(name);
  if (native) {
    fuzz::Check(IsWithinNative(*native, game.root()),
                "a name resolves outside the game folder");
  }
  if (GameFolder::LeavesFolder(name)) {
    fuzz::Check(!native, "a name above the game folder names something");
  }
  dir.DisplayPath(name);
  FoldedName(name);
  Utf16ToUtf8(Utf8ToUtf16(name));
  DisplayUtf8(name);
  return 0;
}
