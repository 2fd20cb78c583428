// An online catalogue as a server sends it, read as the download page
// reads it: its sections, what each offers and the checks it asks for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "fuzz/fuzz_support.h"
#include "online/online_catalogue.h"
#include "platform/error.h"
#include "platform/game_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  game.Reset();
  game.Write("temp/modlist_inet.ini", fuzz::Bytes(data, size));
  GameFolder dir(game.root());
  const std::string catalogue = ".\\temp\\modlist_inet.ini";
  TIniFile ini(dir, catalogue);
  const std::vector<std::string> sections = ini.ReadSections();
  for (size_t i = 0; i < sections.size() && i < 64; ++i) {
    const std::string& s = sections[i];
    OfferedPackage offered = ReadOfferedPackage(dir, catalogue, s);
    for (const char* key : {"ModFName", "ModType", "ModAuthor", "ModVer",
                            "GameVer", "Description", "ModPict"}) {
      ini.ReadString(s, key, "");
    }
    PercentEncode(offered.url);
    PackageUrlPath(ini.ReadString(s, "ModFName", ""));
  }
  return 0;
}
