/*
 * Turns an errno value into text, or "Error" when strerror_s fails.
 */
#include <string.h>

#include "platform/error.h"

namespace mirvald {

std::string SystemReason(int error_number) {
  char buffer[256];
  if (strerror_s(buffer, sizeof buffer, error_number) != 0) return "Error";
  return buffer;
}

}  // namespace mirvald
