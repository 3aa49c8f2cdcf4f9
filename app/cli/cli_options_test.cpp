#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"

namespace qv {
namespace {

constexpr char kA[] = "https://item.quorvel.example/1.html";
constexpr char kB[] = "http://item.quorvel.example/2.html";

TEST(CliOptionsTest, ReadsFolderAndAddressesInEveryForm) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> addresses;
    int jobs = 0;
    int retries = 2;
    bool skipExisting = false;
    bool http11 = false;
  };
  const Row rows[] = {
      {"one address", {kA}, "", {kA}},
      {"-j N", {"-j", "1", kA}, "", {kA}, 1},
      {"-jN and --retries=N", {"-j12", "--retries=0", kA}, "", {kA}, 12, 0},
      {"--jobs N --retries N", {kA, "--jobs", "64", "--retries", "10"}, "", {kA}, 64, 10},
      {"--http1.1", {"--http1.1", kA}, "", {kA}, 0, 2, false, true},
      {"--jobs=N --skip-existing", {"--jobs=3", "--skip-existing", kA}, "", {kA}, 3, 2, true},
      {"two, kept in order", {kB, kA}, "", {kB, kA}},
      {"-o DIR", {"-o", "out", kA}, "out", {kA}},
      {"-oDIR", {"-oout", kA}, "out", {kA}},
      {"--output DIR", {"--output", "out dir", kA}, "out dir", {kA}},
      {"--output=DIR", {"--output=/tmp/x", kA}, "/tmp/x", {kA}},
      {"option after the addresses", {kA, "-o", "out", kB}, "out", {kA, kB}},
      {"folder named like an option", {"-o", "-h", kA}, "-h", {kA}},
      {"blanks around are trimmed", {std::string(" ") + kA + "\n"}, "", {kA}},
      {"-- ends the options", {"--", kA}, "", {kA}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CliOptions options;
    std::string error = "stale";
    ASSERT_EQ(ParseCommandLine(row.args, &options, &error), CliAction::kDownload) << error;
    EXPECT_EQ(options.outputFolder, row.folder);
    EXPECT_EQ(options.addresses, row.addresses);
    EXPECT_EQ(options.jobs, row.jobs);
    EXPECT_EQ(options.retries, row.retries);
    EXPECT_EQ(options.skipExisting, row.skipExisting);
    EXPECT_EQ(options.http11, row.http11);
    EXPECT_EQ(error, "");
  }
}

TEST(CliOptionsTest, HelpAndVersionWinOverTheRest) {
  struct Row {
    std::vector<std::string> args;
    CliAction want;
  };
  const Row rows[] = {
      {{"--help"}, CliAction::kHelp},
      {{"-h"}, CliAction::kHelp},
      {{"--version"}, CliAction::kVersion},
      {{"-V"}, CliAction::kVersion},
      {{"not an address", "--help"}, CliAction::kHelp},
      {{"--version", "--help"}, CliAction::kVersion},
      {{"-o", "x", "-V", kA}, CliAction::kVersion},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    CliOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(row.args, &options, &error), row.want);
  }
  EXPECT_EQ(VersionText(), std::string("qvpics-cli ") + kProgramVersion + "\n");
  EXPECT_TRUE(HelpText().starts_with("Usage: qvpics-cli [OPTION]... URL...\n"));
}

TEST(CliOptionsTest, UsageErrorsSayWhatIsWrongInOneLine) {
  struct Row {
    std::vector<std::string> args;
    std::string errorStart;
  };
  const Row rows[] = {
      {{}, "no product page address given"},
      {{"-o", "out"}, "no product page address given"},
      {{"--"}, "no product page address given"},
      {{kA, "-o"}, "option -o needs a folder"},
      {{kA, "--output"}, "option --output needs a folder"},
      {{"-o", "a", "-o", "b", kA}, "the output folder is given twice"},
      {{kA, "-j"}, "option -j needs a number"},
      {{"--retries", kA},
       "--retries takes a number from 0 to 10, not 'https://item.quorvel.example/1.html'"},
      {{"-j0", kA}, "--jobs takes a number from 1 to 64, not '0'"},
      {{"--jobs=65", kA}, "--jobs takes a number from 1 to 64, not '65'"},
      {{"-j", "-1", kA}, "--jobs takes a number from 1 to 64, not '-1'"},
      {{"--retries=x", kA}, "--retries takes a number from 0 to 10, not 'x'"},
      {{"--output=", kA}, "the output folder is empty"},
      {{"-x", kA}, "unknown option '-x'"},
      {{"--outputs", kA}, "unknown option '--outputs'"},
      // getopt names the first unknown letter of a group.
      {{"-\x1b[2J", kA}, "unknown option '-\\x1B'"},
      {{"--bogus=1", kA}, "unknown option '--bogus'"},
      {{kA, "-i"}, "option -i needs a file"},
      {{kA, "--input-file"}, "option --input-file needs a file"},
      {{kA, "-qT"}, "option -T needs a number"},
      {{"-T0", kA}, "--timeout takes a number from 1 to 3600, not '0'"},
      {{"--timeout=3601", kA}, "--timeout takes a number from 1 to 3600, not '3601'"},
      {{"--connect-to=a:1", kA}, "--connect-to takes HOST:PORT:ADDR:PORT, not 'a:1'"},
      {{kA, "--proxy"}, "option --proxy needs an address"},
      {{"--proxy=", kA}, "the proxy address is empty"},
      {{"--proxy", "http://a b", kA},
       "the proxy address holds a blank or a control character: 'http://a b'"},
      {{"--proxy=ftp://p.example:21", kA},
       "the proxy's scheme is not http, https, socks4, socks4a, socks5 or socks5h: "
       "'ftp://p.example:21'"},
      {{"--proxy=://p.example", kA},
       "the proxy's scheme is not http, https, socks4, socks4a, socks5 or socks5h: "
       "'://p.example'"},
      {{"--proxy=http://", kA}, "the proxy address names no host: 'http://'"},
      {{"--proxy=:3128", kA}, "the proxy address names no host: ':3128'"},
      {{"--proxy=user@", kA}, "the proxy address names no host: 'user@'"},
      {{"--proxy=p.example:", kA},
       "the proxy's port is not a number from 1 to 65535: 'p.example:'"},
      {{"--proxy=p.example:0", kA},
       "the proxy's port is not a number from 1 to 65535: 'p.example:0'"},
      {{"--proxy=p.example:65536", kA},
       "the proxy's port is not a number from 1 to 65535: 'p.example:65536'"},
      {{"--proxy=http://p.example:x", kA},
       "the proxy's port is not a number from 1 to 65535: 'http://p.example:x'"},
      {{"--proxy=http://p.example/path", kA},
       "the proxy's host is not a host name or IPv6 address: 'http://p.example/path'"},
      {{"--proxy=p.example?x", kA},
       "the proxy's host is not a host name or IPv6 address: 'p.example?x'"},
      {{"--proxy=p..example", kA},
       "the proxy's host is not a host name or IPv6 address: 'p..example'"},
      {{"--proxy=[::1", kA}, "the proxy's host is not a host name or IPv6 address: '[::1'"},

      {{kA, ""}, "empty address: ''"},
      {{kA, "  "}, "empty address: '  '"},
      {{"ftp://x/", kA}, "the address does not start with http:// or https://: 'ftp://x/'"},
      {{"-", kA}, "the address does not start with http:// or https://: '-'"},
      {{kA, "https:///1.html"}, "no host after the scheme: 'https:///1.html'"},
      {{"https://a/\nb"},
       "the address holds a blank, a control character or invalid UTF-8: "
       "'https://a/\\x0Ab'"},
      {{"--", "-o"}, "the address does not start with http:// or https://: '-o'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errorStart);
    CliOptions options;
    options.addresses = {"stale"};
    std::string error;
    EXPECT_EQ(ParseCommandLine(row.args, &options, &error), CliAction::kUsageError);
    EXPECT_EQ(error, row.errorStart + " (see qvpics-cli --help)");
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(options.addresses.empty());
  }
}

TEST(CliOptionsTest, ReadsTheOtherOptions) {
  CliOptions o;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"-qT", "30", "--connect-to", "a:443:127.0.0.1:8443",
                              "--connect-to=::[::1]:", "--proxy=http://127.0.0.1:3128", kA},
                             &o, &error),
            CliAction::kDownload)
      << error;
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.timeoutSeconds, 30);
  EXPECT_EQ(o.connectTo, (std::vector<std::string>{"a:443:127.0.0.1:8443", "::[::1]:"}));
  EXPECT_EQ(o.proxy, "http://127.0.0.1:3128");
  EXPECT_EQ(o.addresses, std::vector<std::string>{kA});

  // Long names may be shortened; an input file alone is enough.
  ASSERT_EQ(ParseCommandLine({"-v", "--qui", "-i", "list.txt", "--input-file=-", "--json", "-n"},
                             &o, &error),
            CliAction::kDownload)
      << error;
  // The last of -q and -v counts.
  EXPECT_TRUE(o.quiet);
  EXPECT_FALSE(o.verbose);
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.dryRun);
  EXPECT_EQ(o.inputFiles, (std::vector<std::string>{"list.txt", "-"}));
  EXPECT_TRUE(o.addresses.empty());
  EXPECT_EQ(o.timeoutSeconds, 15);
}

TEST(CliOptionsTest, TakesEveryProxyFormLibcurlTakes) {
  for (const char* proxy :
       {"p.example", "p.example:3128", "http://p.example:3128", "HTTPS://p.example:443/",
        "socks4://10.0.0.1:1080", "socks4a://p.example", "socks5://[::1]:1080",
        "socks5h://p.example:1", "http://user:secret@p.example:8080", "127.0.0.1:65535"}) {
    CliOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine({"--proxy", proxy, kA}, &options, &error), CliAction::kDownload)
        << proxy << ": " << error;
    EXPECT_EQ(options.proxy, proxy);
  }
}

TEST(CliOptionsTest, AddressListsSkipBlanksAndComments) {
  std::vector<std::string> addresses = {kA};
  std::string error;
  ASSERT_TRUE(
      ReadAddressList(std::string("# products\r\n\n  ") + kB + "  \r\n\t\n#" + kA + "\n" + kA,
                      "list.txt", &addresses, &error))
      << error;
  EXPECT_EQ(addresses, (std::vector<std::string>{kA, kB, kA}));
  EXPECT_TRUE(ReadAddressList("", "empty.txt", &addresses, &error));
  EXPECT_EQ(addresses.size(), 3u);

  // The byte order mark Notepad writes first, alone or before the first
  // address; only at the very start.
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF") + kB + "\n", std::string("\xEF\xBB\xBF# list\r\n") + kB}) {
    std::vector<std::string> read;
    EXPECT_TRUE(ReadAddressList(text, "bom.txt", &read, &error)) << error;
    EXPECT_EQ(read, std::vector<std::string>{kB});
  }
  std::vector<std::string> none;
  EXPECT_FALSE(
      ReadAddressList(std::string(kA) + "\n\xEF\xBB\xBF" + kB + "\n", "late.txt", &none, &error));
  EXPECT_EQ(error.substr(0, 11), "late.txt:2:");
  EXPECT_TRUE(none.empty());

  // A bad line names its file and number, and nothing of the list is kept.
  EXPECT_FALSE(ReadAddressList(std::string(kA) + "\n\nftp://x/\n", "-", &addresses, &error));
  EXPECT_EQ(error, "-:3: the address does not start with http:// or https://: 'ftp://x/'");
  EXPECT_EQ(addresses.size(), 3u);
}

// The list read in pieces, however it is cut, gives what the whole text
// gives: a byte order mark, a CRLF or an address may be split anywhere.
TEST(CliOptionsTest, AddressListReadInPiecesIsReadAlike) {
  const std::string text =
      std::string("\xEF\xBB\xBF# products\r\n\n  ") + kB + "  \r\n#" + kA + "\n" + kA + "\r\n" + kB;
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    AddressListReader reader("list.txt");
    std::string error;
    for (std::size_t at = 0; at < text.size(); at += size) {
      ASSERT_TRUE(reader.Add(std::string_view(text).substr(at, size), &error)) << error;
    }
    std::vector<std::string> addresses = {kA};
    ASSERT_TRUE(reader.Finish(&addresses, &error)) << error;
    EXPECT_EQ(addresses, (std::vector<std::string>{kA, kB, kA, kB}));
  }
}

// No line may pass the bound, its line end not counted, and a line without
// a line end is refused once it has passed it, before more is read.
TEST(CliOptionsTest, AddressListLinesHaveABound) {
  const std::string atBound = "#" + std::string(kMaxAddressLineBytes - 1, 'x');
  struct Case {
    std::string text;
    const char* error;  // null: read
  } cases[] = {
      {atBound + "\n" + kA, nullptr},
      {atBound + "\r\n" + kA, nullptr},
      {atBound, nullptr},
      {std::string(kA) + "\n" + atBound + "x\n" + kB, "list.txt:2: line longer than 65536 bytes"},
      {std::string(kA) + "\n" + atBound + "x\r\n", "list.txt:2: line longer than 65536 bytes"},
      {atBound + "x", "list.txt:1: line longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "... " + std::to_string(c.text.size()) + " bytes");
    std::vector<std::string> addresses;
    std::string error;
    EXPECT_EQ(ReadAddressList(c.text, "list.txt", &addresses, &error), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
      EXPECT_TRUE(addresses.empty());
    }
  }

  // Endless bytes without a line end fail within the bound and one piece.
  AddressListReader reader("zero");
  std::string error;
  const std::string piece(4096, '\0');
  std::size_t taken = 0;
  while (reader.Add(piece, &error)) {
    taken += piece.size();
    ASSERT_LE(taken, kMaxAddressLineBytes) << "still reading";
  }
  EXPECT_EQ(error, "zero:1: line longer than 65536 bytes");
  std::vector<std::string> addresses;
  EXPECT_FALSE(reader.Finish(&addresses, &error));
  EXPECT_FALSE(reader.Add(kA, &error));
  EXPECT_TRUE(addresses.empty());
}

}  // namespace
}  // namespace qv
