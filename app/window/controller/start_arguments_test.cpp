#include "app/window/controller/start_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "web/tls_trust.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

TEST(StartArgumentsTest, OptionsAndAddresses) {
  const std::string a = "https://item.quorvel.example/1.html";
  const std::string b = "https://item.quorvel.example/2.html";
  struct Row {
    const char* name;
    Args args;
    Args addresses;
    std::string screenshot;
    std::string screenshots;
    bool help;
    bool version;
    std::string error;
  };
  const Row rows[] = {
      {"nothing", {}, {}, "", "", false, false, ""},
      {"two addresses", {a, b}, {a, b}, "", "", false, false, ""},
      {"screenshot between",
       {a, "--screenshot", "s.png", b},
       {a, b},
       "s.png",
       "",
       false,
       false,
       ""},
      {"screenshot=", {"--screenshot=s.png"}, {}, "s.png", "", false, false, ""},
      {"screenshots", {"--screenshots", "docs", a}, {a}, "", "docs", false, false, ""},
      {"screenshots=", {"--screenshots=d"}, {}, "", "d", false, false, ""},
      {"screenshot without value",
       {"--screenshot"},
       {},
       "",
       "",
       false,
       false,
       "--screenshot needs a value"},
      {"screenshots= without value",
       {"--screenshots="},
       {},
       "",
       "",
       false,
       false,
       "--screenshots needs a value"},
      {"help and version", {"-h", "--version"}, {}, "", "", true, true, ""},
      {"unknown option",
       {a, "-x", "--help", "--screenshotx"},
       {a},
       "",
       "",
       true,
       false,
       "unknown option: -x"},
      {"after --", {"--", "--help", "-x"}, {"--help", "-x"}, "", "", false, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const StartArguments parsed = ParseStartArguments(row.args);
    EXPECT_EQ(parsed.addresses, row.addresses);
    EXPECT_EQ(parsed.screenshot, row.screenshot);
    EXPECT_EQ(parsed.screenshots, row.screenshots);
    EXPECT_EQ(parsed.help, row.help);
    EXPECT_EQ(parsed.version, row.version);
    EXPECT_EQ(parsed.error, row.error);
  }
  EXPECT_EQ(ParseStartArguments({"--cacert", "shop.pem", a}).caCertificates, "shop.pem");
  EXPECT_EQ(ParseStartArguments({"--cacert=shop.pem"}).caCertificates, "shop.pem");
  EXPECT_EQ(ParseStartArguments({"--cacert"}).error, "--cacert needs a value");
}

// A file of authorities is trusted only when it can be read and holds a
// certificate.
TEST(StartArgumentsTest, AuthoritiesFileIsCheckedThenTrusted) {
  const testing::TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const std::string none = tmp.Native("none.pem"), text = tmp.Native("text.pem");
  const std::string pem = tmp.Native("shop.pem");
  ASSERT_TRUE(testing::WriteWholeFile(text, "no certificate here\n"));
  ASSERT_TRUE(testing::WriteWholeFile(
      pem, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"));
  SetTlsTrust({});
  EXPECT_EQ(TrustAuthoritiesIn(none), "cannot read " + none);
  EXPECT_EQ(TrustAuthoritiesIn(text), text + " holds no certificate (PEM)");
  EXPECT_EQ(CurrentTlsTrust().extraAuthorities, "");
  EXPECT_EQ(TrustAuthoritiesIn(pem), "");
  EXPECT_EQ(CurrentTlsTrust().extraAuthorities, pem);
  EXPECT_TRUE(CurrentTlsTrust().checkCertificates);
  SetTlsTrust({});
}

}  // namespace
}  // namespace qv
