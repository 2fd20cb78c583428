#include "patch/ltx_patcher.h"

#include <cstdint>
#include <optional>
#include <string>

#include "formats/convert.h"
#include "formats/ini_file.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/text.h"

namespace mirvald {
namespace {

void RequireSelection(std::string_view file) {
  if (file.empty()) throw Error(std::string(kNoLtxFile));
}

// Wrapping 32-bit arithmetic, done in unsigned and 64-bit types so that no
// overflow is undefined.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

// Keeps the low 32 bits: 65536 * 65537 is 4295032832, which leaves 65536.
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

// A key's value, nullopt when there is none (no value holds a line break).
std::optional<std::string> Value(TIniFile& ini, std::string_view section,
                                 std::string_view key) {
  std::string value = ini.ReadString(section, key, "\n");
  if (value == "\n") return std::nullopt;
  return value;
}

// Fills change, when given, once the command has done its work.
class Outcome {
 public:
  Outcome(TIniFile& ini, std::string_view section, std::string_view key,
          LtxChange* change)
      : ini_(ini), section_(section), key_(key), change_(change) {
    if (change_ != nullptr) change_->before = Value(ini_, section_, key_);
  }
  void Done() {
    if (change_ != nullptr) change_->after = Value(ini_, section_, key_);
  }

 private:
  TIniFile& ini_;
  std::string_view section_, key_;
  LtxChange* change_;
};

}  // namespace

void LTXSetValue(const GameFolder& dir, std::string_view file,
                 std::string_view section, std::string_view key,
                 std::string_view value, PatchWarnings* warnings,
                 LtxChange* change) {
  RequireSelection(file);
  TIniFile ini(dir, std::string(file));
  Outcome outcome(ini, section, key, change);
  if (value.empty() || !IsOperator(value[0])) {
    ini.WriteString(section, key, value);
    outcome.Done();
    return;
  }
  const std::string now = ini.ReadString(section, key, "");
  const std::optional<int32_t> read = TryStrToInt(now);
  const int32_t current = read.value_or(0);
  const int32_t operand = StrToInt(value.substr(1));
  // A value that is there but no integer (a fraction such as 25.000000)
  // counts as 0, and the author hears of it.
  if (!read && !now.empty() && warnings != nullptr &&
      (value[0] != '^' || operand >= 1)) {
    warnings->Warn(now + " is not an integer; counted as 0");
  }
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
        outcome.Done();
        return;
      }
      result = Multiply(current, current);
      break;
  }
  ini.WriteString(section, key, IntToStr(result));
  outcome.Done();
}

void LTXDeleteSection(const GameFolder& dir, std::string_view file,
                      std::string_view section, LtxChange* change) {
  RequireSelection(file);
  TIniFile ini(dir, std::string(file));
  if (change != nullptr) {
    change->before.reset();
    change->after.reset();
    // The lines before the first header are there when they hold a key.
    if (TrimBlanks(section).empty() && ini.SectionExists(section)) {
      change->before = "";
    }
    for (const std::string& name : ini.ReadSections()) {
      if (EqualsNoCase(name, TrimBlanks(section))) change->before = "";
    }
  }
  ini.EraseSection(section);
}

void LTXDeleteKey(const GameFolder& dir, std::string_view file,
                  std::string_view section, std::string_view key,
                  LtxChange* change) {
  RequireSelection(file);
  TIniFile ini(dir, std::string(file));
  Outcome outcome(ini, section, key, change);
  ini.DeleteKey(section, key);
  outcome.Done();
}

}  // namespace mirvald
