/*
 * Reads the window program's command line into StartArguments, writes its help text, and puts the
 * network options into a SessionSettings. ParseStartArguments walks the arguments once, sends
 * options that take a value through TakesValue and TakeValue, and keeps only the first error while
 * still parsing the rest. ApplyStartArguments takes the parsed result and checks the --cacert file
 * with TrustAuthoritiesIn before it changes the session's connect overrides or HTTP/2 offer.
 */
#include "app/window/controller/start_arguments.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "fileio/path.h"
#include "web/connect_override.h"

namespace qv {
namespace {

// Whether arg is an option that takes a value: --name or --name=VALUE.
bool TakesValue(std::string_view arg) {
  // Without '=' find returns npos and substr keeps the whole argument, so "--cacert" and
  // "--cacert=x" both give the name "--cacert".
  const std::string_view name = arg.substr(0, arg.find('='));
  return name == "--screenshot" || name == "--screenshots" || name == "--cacert" ||
         name == "--connect-to";
}

// Stores the value of the option `name` (one that TakesValue); returns why
// the value is not one it takes, or "" when it is.
std::string TakeValue(std::string_view name, const std::string& value, StartArguments& out) {
  // An empty value is refused, whether from "--cacert=" or from a trailing "--cacert" with nothing
  // after it.
  if (value.empty()) return std::string(name) + " needs a value";
  // --connect-to entries add up in order; the other values overwrite, so the last --screenshot
  // given wins.
  if (name == "--connect-to") {
    if (!IsConnectToEntry(value)) {
      return "--connect-to takes HOST:PORT:ADDR:PORT, not '" + value + "'";
    }
    out.connectTo.push_back(value);
  } else if (name == "--screenshot") {
    out.screenshot = value;
  } else if (name == "--screenshots") {
    out.screenshots = value;
  } else {
    // Only --cacert reaches here, since TakesValue admits just four names.
    out.caCertificates = value;
  }
  return {};
}

// The parts of the help that differ between systems.
#ifdef _WIN32
constexpr char kPictureFolders[] = "imgs\\<product name>\\主图\\ and 详情\\";
constexpr char kDefaultFolder[] =
    "program's folder, or the Pictures folder when the program's folder cannot\n"
    "be written to or is below Program Files. Choices are kept in\n"
    "%APPDATA%\\qvpics\\qvpics.ini.\n";
#else
constexpr char kPictureFolders[] = "imgs/<product name>/主图/ and 详情/";
constexpr char kDefaultFolder[] =
    "program's folder, or the pictures folder when the program's folder cannot\n"
    "be written to. Choices are kept in ~/.config/qvpics/qvpics.ini.\n";
#endif

}  // namespace

std::string StartHelp() {
  // The first piece is wrapped in std::string so that + can join the system's char arrays after
  // it.
  return std::string(
             "Usage: qvpics [OPTION]... [URL]...\n"
             "Opens the window that saves every picture of a Quorvel product: paste the\n"
             "product page's address and click 下载 (or press Enter). Several addresses,\n"
             "separated by blanks or line breaks, download one after another. The URLs\n"
             "given here are put in the address box.\n"
             "\n"
             "The pictures go to ") +
         kPictureFolders +
         " under the folder shown\n"
         "at the bottom of the window (更改… chooses another). At first it is the\n" +
         kDefaultFolder +
         "\n"
         "The shops' certificates are checked against the system's authorities;\n"
         "\"不检查证书（不安全）\" at the bottom of the window gives the checks up.\n"
         "\n"
         "      --cacert FILE  trust the certificate authorities in FILE (PEM) as\n"
         "                     well as the system's\n"
         "      --connect-to HOST:PORT:ADDR:PORT\n"
         "                     connect to ADDR:PORT for requests to HOST:PORT, as\n"
         "                     curl does; may be given several times\n"
         "      --http1.1      use HTTP/1.1 only; HTTPS requests otherwise offer\n"
         "                     HTTP/2 as well, and the shop chooses\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "qvpics-cli does the same from the command line.\n";
}

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  // Later errors are dropped, but parsing goes on, so help and version are still set after a bad
  // option.
  auto fail = [&out](std::string error) {
    if (out.error.empty()) out.error = std::move(error);
  };
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument counts as an address; a lone "-" starts with '-' and matches no option, so
    // it is reported as unknown.
    if (!options || arg.empty() || arg.front() != '-') {
      out.addresses.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "-V" || arg == "--version") {
      out.version = true;
    } else if (arg == "--http1.1") {
      out.http11 = true;
    } else if (TakesValue(arg)) {
      // --name VALUE or --name=VALUE
      const size_t equals = arg.find('=');
      std::string value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it is: "--cacert --help" uses "--help" as the file
        // and does not set help.
        value = args[++i];
      }
      // When there is no '=', equals is npos and the whole argument is the name.
      const std::string why = TakeValue(arg.substr(0, equals), value, out);
      if (!why.empty()) fail(why);
    } else {
      fail("unknown option: " + std::string(arg));
    }
  }
  return out;
}

std::string TrustAuthoritiesIn(const std::string& file, TlsTrust* trust) {
  // Reads the whole file as bytes; it is checked only for a PEM certificate header, not parsed.
  std::ifstream in(FileSystemPath(file), std::ios::binary);
  if (!in.is_open()) return "cannot read " + file;
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return file + " holds no certificate (PEM)";
  }
  // Stores the file's path, not its contents; trust is left unchanged on either error above.
  trust->extraAuthorities = file;
  return {};
}

std::string ApplyStartArguments(const StartArguments& start, SessionSettings* session) {
  // The certificate file is checked first, so on error the function returns before the session is
  // changed at all.
  if (!start.caCertificates.empty()) {
    const std::string why = TrustAuthoritiesIn(start.caCertificates, &session->trust);
    if (!why.empty()) return why;
  }
  // An empty list leaves the session's existing overrides in place rather than clearing them.
  if (!start.connectTo.empty()) session->connectOverrides = start.connectTo;
  if (start.http11) session->offerHttp2 = false;
  return {};
}

}  // namespace qv
