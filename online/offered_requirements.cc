/*
 * Walks the Requires values of a catalogue file depth first and returns sections in post-order, so
 * a section is listed only after the offered ones it needs itself. Installed mods and section
 * names are read once up front, and the lambdas compare both by folded ModFName.
 */
#include "online/offered_requirements.h"

#include <algorithm>
#include <functional>

#include "catalogue/catalogue_keys.h"
#include "catalogue/requirements.h"
#include "formats/ini_file.h"
#include "formats/mod_relations.h"
#include "platform/game_folder.h"
#include "platform/text.h"

namespace mirvald {

std::vector<std::string> OfferedRequirements(const GameFolder& dir,
                                             std::string_view catalogue,
                                             std::string_view section) {
  const std::vector<InstalledMod> installed = ReadInstalledMods(dir);
  TIniFile ini(dir, std::string(catalogue));
  const std::vector<std::string> sections = ini.ReadSections();
  auto offering = [&](std::string_view file_name) -> const std::string* {
    for (const std::string& s : sections) {
      if (FoldedName(TrimBlanks(ini.ReadString(s, kFileNameKey, ""))) ==
          FoldedName(file_name)) {
        return &s;
      }
    }
    return nullptr;
  };
  // An empty required version accepts any installed version; otherwise the installed one must
  // compare equal or higher.
  auto met = [&](const Requirement& r) {
    for (const InstalledMod& m : installed) {
      if (FoldedName(m.file_name) == FoldedName(r.file_name) &&
          (r.version.empty() || CompareVersions(m.version, r.version) >= 0)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> order;
  std::vector<std::string> visiting = {std::string(section)};
  std::function<void(std::string_view)> visit = [&](std::string_view s) {
    for (const Requirement& r :
         RequiresFromValue(ini.ReadString(s, kRequiresKey, ""))) {
      if (met(r)) continue;
      const std::string* offered = offering(r.file_name);
      if (offered == nullptr) continue;
      auto seen = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), *offered) != names.end();
      };
      // Skipping sections already on the current path ends cycles: if A requires B and B requires
      // A, starting from A lists B, skips A inside it and returns just B. Checking `order` keeps
      // shared requirements from being listed twice.
      if (seen(order) || seen(visiting)) continue;
      visiting.push_back(*offered);
      visit(*offered);
      visiting.pop_back();
      order.push_back(*offered);
    }
  };
  visit(section);
  return order;
}

}  // namespace mirvald
