/*
 * Formats a printf pattern into a std::string: one va_list measures the length, and a copy made
 * beforehand writes the text.
 */
#include "app/cli/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qv {

std::string Format(const char* pattern, ...) {
  std::va_list args;
  va_start(args, pattern);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text;
  // A length of zero or an encoding error yields an empty string.
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), pattern, again);
    text.resize(static_cast<std::size_t>(size));
  }
  va_end(again);
  return text;
}

}  // namespace qv
