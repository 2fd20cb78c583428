#include "patch/ltx_patcher.h"

#include <cstdint>
#include <string>

#include "formats/convert.h"
#include "formats/ini_file.h"
#include "platform/error.h"

namespace mirvald {
namespace {

void RequireSelection(std::string_view file, std::string_view section) {
  if (file.empty()) throw Error(std::string(kNoLtxFile));
  if (section.empty()) throw Error(std::string(kNoLtxSection));
}

// Wrapping 32-bit arithmetic, done in unsigned and 64-bit types so that no
// overflow is undefined.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

int32_t Multiply(int32_t a, int32_t b) {
  return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncates toward zero; the one quotient that does not fit,
// -2147483648 / -1, wraps to -2147483648.
int32_t Divide(int32_t a, int32_t b) {
  if (b == 0) throw Error("Division by zero");
  return Wrap(static_cast<uint32_t>(static_cast<int64_t>(a) / b));
}

bool IsOperator(char c) {
  return c == '*' || c == '/' || c == '+' || c == '-' || c == '^';
}

}  // namespace

void LTXSetValue(const GameFolder& dir, std::string_view file,
                 std::string_view section, std::string_view key,
                 std::string_view value) {
  RequireSelection(file, section);
  TIniFile ini(dir, std::string(file));
  if (value.empty() || !IsOperator(value[0])) {
    ini.WriteString(section, key, value);
    return;
  }
  const int32_t current = ini.ReadInteger(section, key, 0);
  const int32_t operand = StrToInt(value.substr(1));
  int32_t result = 0;
  switch (value[0]) {
    case '*':
      result = Multiply(current, operand);
      break;
    case '/':
      result = Divide(current, operand);
      break;
    case '+':
      result =
          Wrap(static_cast<uint32_t>(current) + static_cast<uint32_t>(operand));
      break;
    case '-':
      result =
          Wrap(static_cast<uint32_t>(current) - static_cast<uint32_t>(operand));
      break;
    case '^':
      if (operand < 1) {
        ini.WriteString(section, key, value);
        return;
      }
      result = Multiply(current, current);
      break;
  }
  ini.WriteString(section, key, IntToStr(result));
}

void LTXDeleteSection(const GameFolder& dir, std::string_view file,
                      std::string_view section) {
  RequireSelection(file, section);
  TIniFile ini(dir, std::string(file));
  ini.EraseSection(section);
}

void LTXDeleteKey(const GameFolder& dir, std::string_view file,
                  std::string_view section, std::string_view key) {
  RequireSelection(file, section);
  TIniFile ini(dir, std::string(file));
  ini.DeleteKey(section, key);
}

}  // namespace mirvald
