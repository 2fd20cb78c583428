/*
 * The answer is constant here, so shared tests can ask anywhere.
 */
#include "testsupport/wine.h"

namespace mirvald::testing {

bool RunningUnderWine() { return false; }

}  // namespace mirvald::testing
