// LTX and profile-file text: reading, and changes that read back. The
// input is section NUL key NUL value NUL text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ini_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  std::string_view in = fuzz::Bytes(data, size);
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const size_t nul = in.find('\0');
    part = in.substr(0, nul);
    in =
        nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  }
  const auto [section, key, value] = parts;
  const IniText text{std::string(in)};
  text.Sections();
  text.SectionHasKeys(section);
  text.Read(section, key);
  if (IniText::CanWrite(section, key, value)) {
    const std::optional<std::string> written =
        text.WithValue(section, key, value);
    const IniText after{written ? *written : text.text()};
    // A value without blanks or quotes at its ends reads back as written.
    const bool plain = TrimBlanks(value) == value &&
                       (value.size() < 2 ||
                        !((value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front()));
    if (plain && !TrimBlanks(key).empty()) {
      fuzz::Check(after.Read(section, key) == value,
                  "a written value does not read back");
    }
  }
  if (std::optional<std::string> t = text.WithoutKey(section, key)) {
    fuzz::Check(t->size() < text.text().size(), "deleting a key grew the text");
  }
  if (std::optional<std::string> t = text.WithoutSection(section)) {
    fuzz::Check(t->size() < text.text().size(),
                "deleting a section grew the text");
  }
  return 0;
}
