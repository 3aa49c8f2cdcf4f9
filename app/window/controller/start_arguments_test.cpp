/*
 * Checks how the window's command line is read and applied, through ParseStartArguments,
 * IsConnectToEntry, ApplyStartArguments and TrustAuthoritiesIn. Tables of argument lists are
 * parsed and each field of the result is compared: addresses, screenshot paths, help, version,
 * error, --cacert, --http1.1 and --connect-to. Applying parsed arguments then fills a
 * SessionSettings, or changes none of it when the authorities file cannot be used. The file checks
 * run against real files written into a temporary folder.
 */
#include "app/window/controller/start_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "web/connect_override.h"
#include "web/session.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

// Options may sit before, between or after the addresses, and take their value either as the next
// argument or after '='.
TEST(StartArgumentsTest, OptionsAndAddresses) {
  const std::string a = "https://item.quorvel.example/1.html";
  const std::string b = "https://item.quorvel.example/2.html";
  // Each row gives the arguments, the fields expected back and the row's name for SCOPED_TRACE; an
  // empty error means parsing succeeded.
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
  // In "unknown option" the error names only the first unknown option, -x, not the later
  // --screenshotx, and the --help after it still sets help. Everything after "--" is an address,
  // even when it starts with '-'.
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
  // A value given after '=' and one given as the next argument are read the same way, and a
  // missing value is an error naming the option.
  EXPECT_EQ(ParseStartArguments({"--cacert", "shop.pem", a}).caCertificates, "shop.pem");
  EXPECT_EQ(ParseStartArguments({"--cacert=shop.pem"}).caCertificates, "shop.pem");
  EXPECT_EQ(ParseStartArguments({"--cacert"}).error, "--cacert needs a value");
  EXPECT_TRUE(ParseStartArguments({a, "--http1.1"}).http11);
  EXPECT_FALSE(ParseStartArguments({a}).http11);
  // --http1.1 takes no value, so the '=' spelling is an unknown option and not a flag.
  EXPECT_EQ(ParseStartArguments({"--http1.1=yes"}).error, "unknown option: --http1.1=yes");
}

// --connect-to as qvpics-cli takes it: one HOST:PORT:ADDR:PORT entry per
// option, either spelling, as often as needed, among the addresses.
TEST(StartArgumentsTest, ConnectToEntries) {
  const std::string a = "https://item.quorvel.example/1.html";
  const std::string b = "https://item.quorvel.example/2.html";
  // Three entries, in both spellings and mixed with two addresses, must come back in command-line
  // order with the addresses unchanged.
  const StartArguments parsed =
      ParseStartArguments({a, "--connect-to", "item.quorvel.example:443:127.0.0.1:8443",
                           "--connect-to=::[::1]:", b, "--connect-to", ":80:127.0.0.1:8080"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.connectTo,
            (Args{"item.quorvel.example:443:127.0.0.1:8443", "::[::1]:", ":80:127.0.0.1:8080"}));
  EXPECT_EQ(parsed.addresses, (Args{a, b}));
  EXPECT_TRUE(ParseStartArguments({a}).connectTo.empty());

  // A malformed entry is refused with a message that names it; the entries
  // before it stay, the bad one is not kept.
  struct Row {
    Args args;
    std::string error;
  };
  // Refused here: too few fields, a port above 65535, an unbracketed IPv6 address, two entries
  // joined by a comma, and an empty value in either spelling.
  const Row rows[] = {
      {{"--connect-to", "a:1"}, "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:1'"},
      {{"--connect-to=a:443:127.0.0.1"},
       "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:443:127.0.0.1'"},
      {{"--connect-to", "a:99999:127.0.0.1:1"},
       "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:99999:127.0.0.1:1'"},
      {{"--connect-to", "a:1:::1:2"}, "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:1:::1:2'"},
      // Several entries in one option, as qvpics-cli refuses them too.
      {{"--connect-to", "a:1:b:2,c:1:d:2"},
       "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:1:b:2,c:1:d:2'"},
      {{"--connect-to"}, "--connect-to needs a value"},
      {{"--connect-to="}, "--connect-to needs a value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    // A good entry and an address come first, so each row also shows that what was parsed before
    // the bad entry is kept.
    Args args = {"--connect-to", "x:80:127.0.0.1:1", a};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const StartArguments bad = ParseStartArguments(args);
    EXPECT_EQ(bad.error, row.error);
    // Only the earlier entry remains, and the address list holds only the address before the bad
    // option.
    EXPECT_EQ(bad.connectTo, Args{"x:80:127.0.0.1:1"});
    EXPECT_EQ(bad.addresses, Args{a});
  }
  // The window and qvpics-cli check an entry alike.
  for (const char* entry : {"a:80:[::1]:8080", "a:80:::1:8080", "a:0:b:1", "a:1:b c:2"}) {
    EXPECT_EQ(ParseStartArguments({"--connect-to", entry}).error.empty(), IsConnectToEntry(entry))
        << entry;
  }
}

// Applying the arguments puts --connect-to's entries, --cacert's
// authorities and --http1.1 into the session settings; a file it cannot use
// stops it before anything is changed.
TEST(StartArgumentsTest, ApplyLeadsHostsAndTrustsAuthorities) {
  const testing::TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const std::string pem = tmp.Native("shop.pem"), none = tmp.Native("none.pem");
  // A short body between the BEGIN and END CERTIFICATE lines is enough to pass the check in these
  // tests.
  ASSERT_TRUE(testing::WriteWholeFile(
      pem, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"));
  const Args entries = {"item.quorvel.example:443:127.0.0.1:8443", ":80:127.0.0.1:8080"};

  // Both entries parse, but the unreadable --cacert makes apply return its message before any
  // override is copied in.
  SessionSettings refused;
  EXPECT_EQ(ApplyStartArguments(ParseStartArguments({"--connect-to", entries[0], "--connect-to",
                                                     entries[1], "--cacert", none}),
                                &refused),
            "cannot read " + none);
  EXPECT_TRUE(refused.connectOverrides.empty());

  // With only an address, the settings keep their defaults: no overrides, no extra authorities,
  // and HTTP/2 still offered.
  SessionSettings plain;
  EXPECT_EQ(
      ApplyStartArguments(ParseStartArguments({"https://item.quorvel.example/1.html"}), &plain),
      "");
  EXPECT_TRUE(plain.connectOverrides.empty());
  EXPECT_EQ(plain.trust.extraAuthorities, "");
  EXPECT_TRUE(plain.offerHttp2);

  // --connect-to in both spellings, mixed with --cacert and --http1.1, lands in connectOverrides
  // in order; the readable file is trusted with checks kept on, and HTTP/2 is no longer offered.
  SessionSettings all;
  EXPECT_EQ(ApplyStartArguments(ParseStartArguments({"--connect-to", entries[0], "--cacert", pem,
                                                     "--connect-to=" + entries[1], "--http1.1"}),
                                &all),
            "");
  EXPECT_EQ(all.connectOverrides, entries);
  EXPECT_EQ(all.trust.extraAuthorities, pem);
  EXPECT_TRUE(all.trust.checkCertificates);
  EXPECT_FALSE(all.offerHttp2);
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
  // One TlsTrust goes through all three files: the two failures leave it untouched, and only the
  // readable file with a certificate sets it.
  TlsTrust trust;
  EXPECT_EQ(TrustAuthoritiesIn(none, &trust), "cannot read " + none);
  EXPECT_EQ(TrustAuthoritiesIn(text, &trust), text + " holds no certificate (PEM)");
  EXPECT_EQ(trust.extraAuthorities, "");
  EXPECT_EQ(TrustAuthoritiesIn(pem, &trust), "");
  EXPECT_EQ(trust.extraAuthorities, pem);
  EXPECT_TRUE(trust.checkCertificates);
}

}  // namespace
}  // namespace qv
