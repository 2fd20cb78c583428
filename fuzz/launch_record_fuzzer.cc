// The launch record (mirvald.journal) as a torn or altered file gives it:
// either no record or one that reads back as it is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/launch_journal.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  const std::optional<LaunchJournal> journal =
      ParseJournal(fuzz::Bytes(data, size));
  if (!journal) return 0;
  const std::string text = FormatJournal(*journal);
  const std::optional<LaunchJournal> again = ParseJournal(text);
  fuzz::Check(again.has_value(), "a written record does not read back");
  fuzz::Check(FormatJournal(*again) == text,
              "a record changes when read and written again");
  return 0;
}
