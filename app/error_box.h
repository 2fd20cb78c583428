// The texts of the program's titles and of the error box.
#pragma once

#include <string>
#include <string_view>

#include "mirvald_version.h"
#include "platform/error.h"

namespace mirvald {

// The program's name towards the system; the caption of every message box
// and error box.
inline constexpr std::string_view kApplicationTitle =
    "M.I.R.V.A.L.D. Mod Manager";
// The main window's own caption: the title and "v." with the version's
// major and minor numbers.
inline std::string WindowCaption() {
  return std::string(kApplicationTitle) + " v." + std::string(kShortVersion);
}

}  // namespace mirvald
