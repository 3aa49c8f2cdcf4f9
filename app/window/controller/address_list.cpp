/*
 * Turns the text of the address box into addresses and checks them. SplitAddresses walks the UTF-8
 * text one character at a time, Decode giving each character's length and value and IsWhiteSpace
 * deciding whether it ends a piece; bytes that are not well-formed UTF-8 decode to U+FFFD, which
 * is no blank, so they stay inside their piece. AddressProblems then runs CheckPageAddress on each
 * piece and gathers one message for all of them.
 */
#include "app/window/controller/address_list.h"

#include <cstddef>
#include <cstdint>

#include "app/workflow/page_address.h"

namespace qv {
namespace {

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The length in bytes of the UTF-8 sequence at text[at] and the character it
// encodes; a byte that starts no well-formed sequence is one byte of its own
// that is no blank.
size_t Decode(std::string_view text, size_t at, char32_t* c) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  // 0xC0 and 0xC1 are left out because they can only start overlong forms, so C0 A0 is not read as
  // a space.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  }
  if (length == 0 || at + length > text.size()) {
    *c = 0xFFFD;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      *c = 0xFFFD;
      return 1;
    }
    // Six payload bits per continuation byte: U+3000 is E3 80 80, giving 0x3, then 0xC0, then
    // 0x3000.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  *c = value;
  return length;
}

}  // namespace

std::vector<std::string> SplitAddresses(std::string_view text) {
  std::vector<std::string> addresses;
  size_t start = 0;  // of the current piece
  size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    const size_t length = Decode(text, at, &c);
    if (IsWhiteSpace(c)) {
      // The check at > start drops the empty pieces between two blanks in a row and before a
      // leading blank.
      if (at > start) addresses.emplace_back(text.substr(start, at - start));
      // Skips the whole blank, so a three-byte U+3000 leaves none of its bytes in the next piece.
      start = at + length;
    }
    at += length;
  }
  // The last piece has no blank after it.
  if (text.size() > start) addresses.emplace_back(text.substr(start));
  return addresses;
}

std::string AddressProblems(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return "请输入qv网址";
  std::string bad;
  for (const std::string& address : addresses) {
    // Every invalid address gets its own line, not just the first.
    if (CheckPageAddress(address) != AddressProblem::kNone) bad += "网址无效：" + address + "\n";
  }
  if (bad.empty()) return {};
  return bad + "请输入以 http:// 或 https:// 开头的商品网址。";
}

}  // namespace qv
