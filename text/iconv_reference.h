// The conversions of convert_encoding.h made by glibc's iconv, as the text
// tests' reference on Linux: the shared code page 936 table and the
// converters on it must give exactly what iconv gives.
#ifndef QV_TEXT_ICONV_REFERENCE_H_
#define QV_TEXT_ICONV_REFERENCE_H_

#include <string>
#include <string_view>

#include "text/convert_encoding.h"

namespace qv {

// The bytes of `in`, read in `from`, written in `to` by iconv, with the
// replacements convert_encoding.h describes.
std::string IconvConvert(std::string_view in, Encoding from, Encoding to);

}  // namespace qv

#endif  // QV_TEXT_ICONV_REFERENCE_H_
