/*
 * Tests IsConnectToEntry against entries that must pass and entries that must each break one rule.
 * The rules covered are missing fields, bad ports, bare IPv6 colons, blanks, commas, a bracketed
 * host and a trailing newline.
 */
#include "web/connect_override.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

TEST(ConnectOverrideTest, EntriesHaveFourFields) {
  for (const char* good : {"a.example:443:127.0.0.1:8443", "::127.0.0.1:", "a:80:[::1]:8080",
                           ":443:b.example:443", "a:65535:b:1"}) {
    EXPECT_TRUE(IsConnectToEntry(good)) << good;
  }
  for (const char* bad :
       {"", "a:443", "a:443:127.0.0.1", "a:443::8443", "a:x:127.0.0.1:1", "a:1:b:70000", "a:0:b:1",
        "a:1:::1:2", "a:1:b c:2", "a:1:b,c:2", "a:1:b:2,c:1:d:2", "[a]:1:b:2", "a:1:b:2\n"}) {
    EXPECT_FALSE(IsConnectToEntry(bad)) << bad;
  }
}

}  // namespace
}  // namespace qv
