// The texts of the program's titles and of the error box.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

// The program's name towards the system; the caption of every message box
// and error box.
inline constexpr std::string_view kApplicationTitle =
    "M.I.R.V.A.L.D. Mod Manager";
// The main window's own caption.
inline constexpr std::string_view kWindowCaption =
    "M.I.R.V.A.L.D. Mod Manager v.1.0";

// A failure's message as the error box shows it: a full stop is added when
// the last byte sorts after '.' (as an unsigned byte), so ")" or "!" stay
// as they are and a letter, a digit or any non-ASCII byte gets one.
std::string ErrorBoxText(std::string_view message);

}  // namespace mirvald
