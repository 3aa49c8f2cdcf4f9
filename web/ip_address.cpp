/*
 * Parses numeric IPv4 and IPv6 text into bytes and tells local addresses from public ones.
 * ParseIpAddress tries dotted IPv4 first, then strips brackets and any zone and hands the rest to
 * ParseIpv6, which splits it at the first "::" and reads the hex groups on each side through
 * ParseGroups.
 */
#include "web/ip_address.h"

#include <vector>

namespace qv {
namespace {

// Four dotted decimal numbers of 0 to 255, without leading zeros (which
// some readers take for octal) into out[0..3].
bool ParseIpv4(std::string_view text, std::uint8_t* out) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    int value = 0;
    // Stops after four digits, so value stays below 10000 and a longer number fails as digits > 3.
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    // Rejects an empty part, a value over 255 and a leading zero such as "01"; a lone "0" passes.
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    out[part] = static_cast<std::uint8_t>(value);
    text.remove_prefix(digits);
  }
  return text.empty();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16-bit groups of one side of "::" (possibly empty), the last of which
// may be a dotted IPv4 address (two groups) when allowTail.
bool ParseGroups(std::string_view text, bool allowTail, std::vector<std::uint16_t>* groups) {
  if (text.empty()) return true;
  for (;;) {
    const std::size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    // Only the last group may be dotted; an earlier dotted group reaches the hex loop and fails on
    // '.'.
    if (colon == std::string_view::npos && allowTail && group.find('.') != std::string_view::npos) {
      std::uint8_t v4[4];
      if (!ParseIpv4(group, v4)) return false;
      groups->push_back(static_cast<std::uint16_t>(v4[0] << 8 | v4[1]));
      groups->push_back(static_cast<std::uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    unsigned value = 0;
    for (char c : group) {
      const int h = HexValue(c);
      if (h < 0) return false;
      value = value << 4 | static_cast<unsigned>(h);
    }
    groups->push_back(static_cast<std::uint16_t>(value));
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

bool ParseIpv6(std::string_view text, std::uint8_t* out) {
  std::vector<std::uint16_t> head, tail;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!ParseGroups(text, true, &head) || head.size() != 8) return false;
  } else {
    // Without "::" exactly eight groups are needed; with it at most seven, since the gap stands
    // for at least one zero group.
    if (!ParseGroups(text.substr(0, gap), false, &head) ||
        !ParseGroups(text.substr(gap + 2), true, &tail) || head.size() + tail.size() > 7) {
      return false;
    }
  }
  std::vector<std::uint16_t> groups = head;
  // For "fe80::1" head and tail hold one group each, so six zero groups are padded between them.
  groups.resize(8 - tail.size(), 0);
  groups.insert(groups.end(), tail.begin(), tail.end());
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return true;
}

bool IsPrivateIpv4(const std::uint8_t* a) {
  // 172.31 passes since 31 & 0xF0 is 16, while 172.32 does not; 100.127 & 0xC0 is 64, while
  // 100.128 gives 128.
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 100 && (a[1] & 0xC0) == 64);
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  IpAddress address;
  if (ParseIpv4(text, address.bytes.data())) return address;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // A zone ("%eth0") says which link, not which address.
  const std::size_t zone = text.find('%');
  if (zone != std::string_view::npos) {
    if (zone + 1 == text.size()) return std::nullopt;
    text = text.substr(0, zone);
  }
  if (text.find(':') == std::string_view::npos || !ParseIpv6(text, address.bytes.data())) {
    return std::nullopt;
  }
  address.v6 = true;
  return address;
}

bool IsPrivateAddress(const IpAddress& address) {
  const std::array<std::uint8_t, 16>& b = address.bytes;
  if (!address.v6) return IsPrivateIpv4(b.data());
  bool zeroTo10 = true;  // the first ten bytes are zero
  for (int i = 0; i < 10; ++i) zeroTo10 = zeroTo10 && b[i] == 0;
  // An IPv4-mapped ::ffff:a.b.c.d address is judged by its last four bytes.
  if (zeroTo10 && b[10] == 0xFF && b[11] == 0xFF) return IsPrivateIpv4(b.data() + 12);
  if (zeroTo10 && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 &&
      b[15] <= 1) {
    return true;  // :: and ::1
  }
  // The top seven bits give fc00::/7; 0xFE with the second byte's top bit set covers fe80::/10 and
  // fec0::/10 together, so febf::1 counts and fe00::1 does not.
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0x80) == 0x80);
}

bool IsPrivateAddressText(std::string_view text) {
  const std::optional<IpAddress> address = ParseIpAddress(text);
  return address.has_value() && IsPrivateAddress(*address);
}

}  // namespace qv
