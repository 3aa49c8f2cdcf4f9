// Walking UTF-8 text one character at a time.
#ifndef QV_TEXT_UTF8_H_
#define QV_TEXT_UTF8_H_

#include <cstddef>
#include <string_view>

namespace qv {

// The length of the valid UTF-8 sequence starting at text[at], or 0 when
// none starts there (overlong forms, surrogates, values above U+10FFFF and
// cut-off sequences included). REQUIRES: at < text.size().
size_t Utf8SequenceLength(std::string_view text, size_t at);

// The code point of the valid sequence of length n at text[at].
unsigned Utf8CodePoint(std::string_view text, size_t at, size_t n);

}  // namespace qv

#endif  // QV_TEXT_UTF8_H_
