/*
 * Maps code page 936 in both directions using the tables from cp936_table.inc. DecodeSingle and
 * DecodePair index those tables directly. Encode reads a reverse table that EncodeTable builds
 * once, on first use, by walking every pair and then every high single byte.
 */
#include "text/cp936.h"

#include <cstdint>
#include <vector>

namespace qv::cp936 {
namespace {

#include "text/cp936_table.inc"

constexpr int kFirstLead = 0x81;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFE;

// The decoding tables read backwards: bytes by code point, the lead byte in
// the high half (0 for a single byte), 0 where GBK has no character.
const std::vector<std::uint16_t>& EncodeTable() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> t(0x10000, 0);
    for (int lead = kFirstLead; lead <= 0xFE; ++lead) {
      for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        const char16_t u = kCp936Double[lead - kFirstLead][trail - kFirstTrail];
        // An entry that is already set is never overwritten. So a code point that several pairs
        // decode to keeps the pair with the lowest lead and trail, and pairs win over the single
        // bytes filled in below.
        if (u != 0 && t[u] == 0) t[u] = static_cast<std::uint16_t>(lead << 8 | trail);
      }
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char16_t u = kCp936Single[b - 0x80];
      if (u != 0 && t[u] == 0) t[u] = static_cast<std::uint16_t>(b);
    }
    return t;
  }();
  return table;
}

}  // namespace

char16_t DecodeSingle(unsigned char b) {
  return b < 0x80 ? char16_t{b} : static_cast<char16_t>(kCp936Single[b - 0x80]);
}

char16_t DecodePair(unsigned char lead, unsigned char trail) {
  if (lead < kFirstLead || lead > 0xFE || trail < kFirstTrail || trail > kLastTrail) return 0;
  return static_cast<char16_t>(kCp936Double[lead - kFirstLead][trail - kFirstTrail]);
}

size_t Encode(char32_t cp, char out[2]) {
  // Below 0x80 Encode reports no character rather than writing the byte. The reverse table only
  // spans 16 bits, so anything from 0x10000 up has no GBK form here.
  if (cp < 0x80 || cp > 0xFFFF) return 0;
  const std::uint16_t bytes = EncodeTable()[cp];
  if (bytes == 0) return 0;
  // A pair's lead is at least 0x81, so any value below 0x100 must be a single byte. For example,
  // 0x8140 writes 0x81 then 0x40.
  if (bytes < 0x100) {
    out[0] = static_cast<char>(bytes);
    return 1;
  }
  out[0] = static_cast<char>(bytes >> 8);
  out[1] = static_cast<char>(bytes & 0xFF);
  return 2;
}

}  // namespace qv::cp936
