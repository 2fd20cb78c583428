// The launch record (mirvald.journal) as a torn or altered file gives it:
// either no record or one that reads back as it is written. The input is
// also read as the lines under a good seal, so that the reading of the
// lines is reached: read whole and in pieces (every line beginning one),
// it gives the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/launch_journal.h"
#include "catalogue/record_fields.h"
#include "fuzz/fuzz_support.h"

namespace {

using mirvald::LaunchJournal;

void ReadsBack(const std::optional<LaunchJournal>& journal) {
  using namespace mirvald;
  if (!journal) return;
  const std::string text = FormatJournal(*journal);
  const std::optional<LaunchJournal> again = ParseJournal(text);
  fuzz::Check(again.has_value(), "a written record does not read back");
  fuzz::Check(FormatJournal(*again) == text,
              "a record changes when read and written again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  const std::string_view bytes = fuzz::Bytes(data, size);
  ReadsBack(ParseJournal(bytes));

  std::string body(bytes);
  if (!body.empty() && body.back() != '\n') body += '\n';
  const std::string sealed = Sealed(body);
  const std::optional<LaunchJournal> whole = ParseJournalInPieces(sealed, 1);
  const std::optional<LaunchJournal> pieces =
      ParseJournalInPieces(sealed, sealed.size());
  fuzz::Check(whole.has_value() == pieces.has_value(),
              "the lines read in pieces are taken or refused otherwise");
  if (whole) {
    fuzz::Check(FormatJournal(*whole) == FormatJournal(*pieces),
                "the lines read in pieces give another record");
  }
  ReadsBack(whole);
  return 0;
}
