// Converting between GBK, UTF-8 and UTF-16, never failing, on the shared
// code page 936 table (cp936.h), the same in every build.
//
// A sequence that is not valid in the source encoding becomes U+FFFD, one per
// invalid byte (one per invalid unit for UTF-16); a valid character that the
// target cannot hold becomes one replacement too. In GBK, which has no
// U+FFFD, both become "?".
//
// Thread-safe.
#ifndef QV_TEXT_CONVERT_ENCODING_H_
#define QV_TEXT_CONVERT_ENCODING_H_

#include <string>
#include <string_view>

namespace qv {

enum class Encoding { kGbk, kUtf8, kUtf16Le };

// The bytes of `in`, read in `from`, written in `to`.
std::string ConvertEncoding(std::string_view in, Encoding from, Encoding to);

// The UTF-8 form of GBK text `in` (the bytes ConvertEncoding gives) written
// straight to out, which has room for GbkToUtf8Room(in.size()) bytes; returns
// how many it wrote. For a caller that keeps a large page decoded: nothing
// is copied through a buffer, and the room not written is not touched.
size_t GbkToUtf8Into(std::string_view in, char* out);
constexpr size_t GbkToUtf8Room(size_t gbkBytes) { return 3 * gbkBytes + 24; }

// UTF-8 as GBK, where a valid character that GBK cannot hold is written as
// its UTF-8 bytes percent-encoded ("%F0%9F%98%80" for U+1F600), the form a
// browser puts it into an address in; invalid bytes still become "?".
// *escaped (when not null) says whether any character was so written.
std::string Utf8ToGbkPercentEncoding(std::string_view in, bool* escaped);

// Number of UTF-16 units that `in`, read as GBK, decodes to.
size_t GbkUtf16Units(std::string_view in);

}  // namespace qv

#endif  // QV_TEXT_CONVERT_ENCODING_H_
