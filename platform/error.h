// The one failure type of the core: an exception carrying the message that
// the user sees in the error box (or on standard error in the tool).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace mirvald {

class Error : public std::runtime_error {
 public:
  // reason: why it happened, in the user's terms, for a second line after
  // the message (empty: the message says it all).
  explicit Error(const std::string& message, std::string reason = {})
      : std::runtime_error(message),
        message_(message),
        reason_(std::move(reason)) {}

  // The whole message; unlike what(), it keeps bytes after a NUL.
  const std::string& message() const { return message_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string message_;
  std::string reason_;
};

// Replaces each "%s" / "%d" of pattern, in order, by the next argument.
std::string Format(std::string_view pattern,
                   std::initializer_list<std::string_view> args);

// A failure's message as the error box shows it: a full stop is added when
// the last byte sorts after '.' (as an unsigned byte), so ")" or "!" stay as
// they are and a letter, a digit or any non-ASCII byte gets one.
std::string ErrorBoxText(std::string_view message);

// What the error box shows for a failure: ErrorBoxText of its message, then
// its reason (when it has one) on a line of its own.
std::string ErrorBoxText(const Error& error);

// The system's description of an errno value ("No such file or directory").
std::string SystemReason(int error_number);

// Error("Cannot open file "%s". %s") and Error("Cannot create file "%s". %s")
// with a path and the system's reason for error_number.
Error CannotOpenFile(std::string_view path, int error_number);
Error CannotCreateFile(std::string_view path, int error_number);

}  // namespace mirvald
