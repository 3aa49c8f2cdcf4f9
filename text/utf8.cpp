/*
 * Validates and reads UTF-8 sequences. Utf8SequenceLength picks a length from the lead byte and
 * checks each continuation byte. It then decodes with Utf8CodePoint to reject overlong forms,
 * surrogates and values past U+10FFFF.
 */
#include "text/utf8.h"

namespace qv {
namespace {

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

}  // namespace

unsigned Utf8CodePoint(std::string_view text, size_t at, size_t n) {
  if (n == 1) return Byte(text, at);
  // The lead keeps 7 - n payload bits. For n = 3 the mask is 0x0F, so 0xE4 0xB8 0xAD builds 0x4,
  // then 0x138, then 0x4E2D.
  unsigned value = Byte(text, at) & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) value = (value << 6) | (Byte(text, at + i) & 0x3F);
  return value;
}

size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const unsigned char lead = Byte(text, at);
  if (lead < 0x80) return 1;
  size_t n;
  // 0xC0 and 0xC1 are excluded because they can only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((Byte(text, at + i) & 0xC0) != 0x80) return 0;
  }
  const unsigned value = Utf8CodePoint(text, at, n);
  if ((n == 3 && value < 0x800) || (n == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace qv
