/*
 * Converts a GBK address to UTF-8, then percent-encodes each byte of 0x80 or more and each blank,
 * passing every other byte through.
 */
#include "web/url_encoding.h"

#include "text/codepage.h"

namespace qv::curlnet {

std::string EncodeUrl(std::string_view gbkUrl) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = GbkToUtf8(gbkUrl);
  std::string out;
  out.reserve(utf8.size());
  for (unsigned char c : utf8) {
    if (c >= 0x80 || c == ' ') {
      out += '%';
      // High four bits, then low four, as upper-case hex: byte 0xE4 becomes %E4 and a blank %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace qv::curlnet
