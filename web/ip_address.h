// Numeric IP addresses, and which of them lead into the machine itself or
// its local networks: the addresses a shop's redirect may not send a
// request to (curl_transfer.h).
//
// Plain text work, the same on every platform; nothing here fails.
#ifndef QV_WEB_IP_ADDRESS_H_
#define QV_WEB_IP_ADDRESS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

struct IpAddress {
  bool v6 = false;
  // An IPv4 address in the first four bytes, an IPv6 one in all sixteen.
  std::array<std::uint8_t, 16> bytes{};
};

// The address text names: dotted decimal IPv4 ("192.168.0.1", four
// numbers of 0 to 255), or IPv6 ("::1", "fe80::1%eth0", "::ffff:10.0.0.1"),
// with or without brackets. Nullopt for anything else, a host name too.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// Whether the address is one of the machine or of a local network:
// unspecified (0.0.0.0/8, ::), loopback (127.0.0.0/8, ::1), link-local
// (169.254.0.0/16, fe80::/10), private (10.0.0.0/8, 172.16.0.0/12,
// 192.168.0.0/16, 100.64.0.0/10 shared, fc00::/7 unique local, fec0::/10
// site-local), or an IPv4-mapped IPv6 address of one of those.
bool IsPrivateAddress(const IpAddress& address);

// Whether text parses as an address that IsPrivateAddress.
bool IsPrivateAddressText(std::string_view text);

}  // namespace qv

#endif  // QV_WEB_IP_ADDRESS_H_
