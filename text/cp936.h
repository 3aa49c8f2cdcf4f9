// Code page 936 (GBK) as one table that every build shares: the mapping of
// glibc's iconv "CP936", kept in cp936_table.inc (tools/cp936/make_table.py
// makes it; the text tests compare it with iconv on Linux). The Windows
// converters differ from it on user-defined codes and in their best-fit and
// error handling, so neither build asks its system.
//
// Thread-safe: the tables are constant once built.
#ifndef QV_TEXT_CP936_H_
#define QV_TEXT_CP936_H_

#include <cstddef>

namespace qv::cp936 {

// The character of the single byte b (0x80 to 0xFF), or 0 when it is none
// (then it may be a lead byte).
char16_t DecodeSingle(unsigned char b);

// The character of the two bytes lead, trail, or 0 when they are none.
char16_t DecodePair(unsigned char lead, unsigned char trail);

// Writes the bytes of the character cp (0x80 or above) to out and returns
// how many there are (1 or 2), or 0 when GBK has no such character.
size_t Encode(char32_t cp, char out[2]);

}  // namespace qv::cp936

#endif  // QV_TEXT_CP936_H_
