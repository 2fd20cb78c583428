// Whether the program runs under Wine, for the few tests of a mechanism that
// Wine does not provide.
#pragma once

namespace mirvald::testing {

bool RunningUnderWine();

}  // namespace mirvald::testing
