// The LTX commands: key-by-key changes of game configuration files through
// the profile file. Each operation opens the file, changes it and writes it
// back before returning; nothing is kept between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

class GameFolder;
class PatchWarnings;

// What an LTX command changed, for a caller that records it: the value of
// the key before and after (nullopt: no such key), or for a section erased,
// whether it was there.
struct LtxChange {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// Raised when an LTX command runs with no file selected, or no section
// selected ever (the dispatcher's check: the empty section name is the
// lines before the first header).
inline constexpr std::string_view kNoLtxFile = "No LTX file selected (LTXLoad)";
inline constexpr std::string_view kNoLtxSection =
    "No LTX section selected (LTXSelectSection)";

// Sets key in section of file to value. A value whose first character is
// '*', '/', '+' or '-' is computed instead: the key's current value (as an
// integer, 0 when missing or not an integer) with the operand after the
// operator, in wrapping 32-bit arithmetic, written as decimal. '^' with an
// operand of 1 or more writes the square of the current value; with an
// operand below 1 the value is written as given. The current value is read
// before the operand is converted; a current value that is there but not
// an integer counts as 0, and warnings (when given) hears "VALUE is not an
// integer; counted as 0". Raises "'%s' is not a valid integer value" for a
// bad operand, "Division by zero", "Unable to write to %s", and kNoLtxFile
// for an empty file name; nothing is written then. The empty section name
// is the lines before the first header. change, when given, gets the key's
// value before and after.
void LTXSetValue(const GameFolder& dir, std::string_view file,
                 std::string_view section, std::string_view key,
                 std::string_view value, PatchWarnings* warnings = nullptr,
                 LtxChange* change = nullptr);

// Removes the section with all its keys. Raises "Unable to write to %s" and
// kNoLtxFile. change->before, when given, is set (to "") when the section
// was there.
void LTXDeleteSection(const GameFolder& dir, std::string_view file,
                      std::string_view section, LtxChange* change = nullptr);

// Removes the key from the section; a key that is not there changes nothing.
// Raises only kNoLtxFile. change, when given, gets the value before and
// after (nullopt after a deletion that happened).
void LTXDeleteKey(const GameFolder& dir, std::string_view file,
                  std::string_view section, std::string_view key,
                  LtxChange* change = nullptr);

}  // namespace mirvald
