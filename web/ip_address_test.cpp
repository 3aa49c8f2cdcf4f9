/*
 * Tests address parsing and the private-range check: a table of texts, each tagged as a name, a
 * public address or a private one and checked through both entry points, then byte-exact decoding
 * of an IPv4 text and of an IPv6 text with a dotted tail.
 */
#include "web/ip_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv {
namespace {

TEST(IpAddressTest, ClassifiesAddressesAndNames) {
  enum Kind { kName, kPublic, kPrivate };
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      // IPv4: each range at its edges.
      {"127.0.0.1", kPrivate},
      {"127.255.255.254", kPrivate},
      {"0.0.0.0", kPrivate},
      {"10.1.2.3", kPrivate},
      {"9.255.255.255", kPublic},
      {"11.0.0.0", kPublic},
      {"169.254.169.254", kPrivate},
      {"169.253.0.1", kPublic},
      {"172.16.0.1", kPrivate},
      {"172.31.255.255", kPrivate},
      {"172.32.0.1", kPublic},
      {"172.15.0.1", kPublic},
      {"192.168.1.1", kPrivate},
      {"192.169.0.1", kPublic},
      {"100.64.0.1", kPrivate},
      {"100.127.255.255", kPrivate},
      {"100.128.0.1", kPublic},
      {"93.184.216.34", kPublic},
      // IPv6, with or without brackets and zones.
      {"::1", kPrivate},
      {"[::1]", kPrivate},
      {"::", kPrivate},
      {"0:0:0:0:0:0:0:1", kPrivate},
      {"fe80::1%eth0", kPrivate},
      {"[fe80::abcd]", kPrivate},
      {"febf::1", kPrivate},
      {"fec0::1", kPrivate},
      {"fc00::1", kPrivate},
      {"fdff:ffff::1", kPrivate},
      {"fe00::1", kPublic},
      {"fb00::1", kPublic},
      {"::2", kPublic},
      {"2001:db8::1", kPublic},
      {"2606:2800:220:1:248:1893:25c8:1946", kPublic},
      {"::ffff:127.0.0.1", kPrivate},
      {"::ffff:7f00:1", kPrivate},
      {"::ffff:8.8.8.8", kPublic},
      // Not addresses: names, and numbers that are not dotted quads.
      {"img.quorvel.example", kName},
      {"localhost", kName},
      {"", kName},
      {"127.0.0", kName},
      {"127.0.0.1.", kName},
      {"127.000.0.1", kName},
      {"256.0.0.1", kName},
      {"2130706433", kName},
      {"1::2::3", kName},
      {"1:2:3:4:5:6:7:8:9", kName},
      {"1:2:3:4:5:6:7", kName},
      {"12345::1", kName},
      {"::g", kName},
      {"fe80::1%", kName},
      {"[::1", kName},
  };
  // SCOPED_TRACE puts the failing text into each message; IsPrivateAddress runs only on texts that
  // parse, while IsPrivateAddressText must also be false for names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<IpAddress> address = ParseIpAddress(c.text);
    EXPECT_EQ(address.has_value(), c.kind != kName);
    if (address) {
      EXPECT_EQ(IsPrivateAddress(*address), c.kind == kPrivate);
    }
    EXPECT_EQ(IsPrivateAddressText(c.text), c.kind == kPrivate);
  }
}

TEST(IpAddressTest, ReadsEveryByte) {
  const std::optional<IpAddress> v4 = ParseIpAddress("1.20.255.0");
  ASSERT_TRUE(v4.has_value());
  EXPECT_FALSE(v4->v6);
  EXPECT_EQ((std::array<std::uint8_t, 4>{v4->bytes[0], v4->bytes[1], v4->bytes[2], v4->bytes[3]}),
            (std::array<std::uint8_t, 4>{1, 20, 255, 0}));
  // Here "::" stands for three zero groups: the two groups before it, 789a and the two groups of
  // the dotted tail make five.
  const std::optional<IpAddress> v6 = ParseIpAddress("12:3456::789a:1.2.3.4");
  ASSERT_TRUE(v6.has_value());
  EXPECT_TRUE(v6->v6);
  EXPECT_EQ(v6->bytes, (std::array<std::uint8_t, 16>{0x00, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0, 0, 0x78,
                                                     0x9a, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace qv
