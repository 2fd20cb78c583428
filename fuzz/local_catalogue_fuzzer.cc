// The local catalogue modlist.ini as the list and a launch read it, and a
// mark stored into it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/ini_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/error.h"
#include "platform/game_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  game.Reset();
  game.Write("modlist.ini", fuzz::Bytes(data, size));
  GameFolder dir(game.root());
  try {
    const std::vector<ModEntry> entries = RefreshModList(dir);
    TIniFile ini(dir, ".\\modlist.ini");
    for (size_t i = 0; i < entries.size() && i < 64; ++i) {
      ini.ReadString(entries[i].name, "ModFName", "");
      ini.ReadString(entries[i].name, "Description", "");
    }
    if (!entries.empty()) {
      StoreMark(dir, entries[0].name, !entries[0].marked);
      const std::vector<ModEntry> after = RefreshModList(dir);
      fuzz::Check(after.size() == entries.size(),
                  "storing a mark changed the list");
    }
  } catch (const Error&) {
    // A catalogue that cannot be written is reported, not a fault.
  }
  game.CheckNothingOutside();
  return 0;
}
