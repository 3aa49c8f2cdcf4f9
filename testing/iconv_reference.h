// Test-only: the conversions of convert_encoding.h made by glibc's iconv,
// as the text tests' reference on Linux: the shared code page 936 table and
// the converters on it must give exactly what iconv gives. Not built on
// Windows (no iconv there); programs that include it link qv_text.
#ifndef QV_TESTING_ICONV_REFERENCE_H_
#define QV_TESTING_ICONV_REFERENCE_H_

#include <string>
#include <string_view>

#include "text/convert_encoding.h"

namespace qv::testing {

// The bytes of `in`, read in `from`, written in `to` by iconv, with the
// replacements convert_encoding.h describes.
std::string IconvConvert(std::string_view in, Encoding from, Encoding to);

}  // namespace qv::testing

#endif  // QV_TESTING_ICONV_REFERENCE_H_
