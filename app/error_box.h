// The texts of the program's titles and of the error box.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace mirvald {

// The program's name towards the system; the caption of every message box
// and error box.
inline constexpr std::string_view kApplicationTitle =
    "M.I.R.V.A.L.D. Mod Manager";
// The main window's own caption.
inline constexpr std::string_view kWindowCaption =
    "M.I.R.V.A.L.D. Mod Manager v.1.0";

}  // namespace mirvald
