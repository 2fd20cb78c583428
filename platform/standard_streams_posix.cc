#include "platform/standard_streams.h"

namespace mirvald {

// POSIX streams carry bytes as written already.
void PrepareStandardStreams() {}

}  // namespace mirvald
