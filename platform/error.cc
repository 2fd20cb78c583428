/*
 * Builds the messages that failures carry and the text the error box shows for them. The two file
 * errors go through FileError, which fills a pattern with the path and SystemReason, while
 * ErrorBoxText works on a finished message.
 */
#include "platform/error.h"

namespace mirvald {

std::string Format(std::string_view pattern,
                   std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // With no arguments left, a placeholder is copied as it stands. Inserted text is not scanned
    // again, so a path holding "%s" does not take the reason's place.
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
        next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Where char is signed, a non-ASCII byte would otherwise compare as negative.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >
                           static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

std::string ErrorBoxText(const Error& error) {
  std::string text = ErrorBoxText(error.message());
  if (!error.reason().empty()) text += "\n" + error.reason();
  return text;
}

Error FileError(std::string_view pattern, std::string_view path,
                int error_number) {
  return Error(Format(pattern, {path, SystemReason(error_number)}));
}

Error CannotOpenFile(std::string_view path, int error_number) {
  return FileError("Cannot open file \"%s\". %s", path, error_number);
}

Error CannotCreateFile(std::string_view path, int error_number) {
  return FileError("Cannot create file \"%s\". %s", path, error_number);
}

}  // namespace mirvald
