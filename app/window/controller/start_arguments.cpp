#include "app/window/controller/start_arguments.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "fileio/path.h"
#include "web/tls_trust.h"

namespace qv {
namespace {

// Where the value of an option that takes one goes; null for other
// arguments.
std::string* ValueOf(std::string_view arg, StartArguments& out) {
  const std::string_view name = arg.substr(0, arg.find('='));
  if (name == "--screenshot") return &out.screenshot;
  if (name == "--screenshots") return &out.screenshots;
  if (name == "--cacert") return &out.caCertificates;
  return nullptr;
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
  return std::string(
             "Usage: qvpics [URL]...\n"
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
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "qvpics-cli does the same from the command line.\n";
}

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  auto fail = [&out](std::string error) {
    if (out.error.empty()) out.error = std::move(error);
  };
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options || arg.empty() || arg.front() != '-') {
      out.addresses.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "-V" || arg == "--version") {
      out.version = true;
    } else if (std::string* value = ValueOf(arg, out)) {
      // --name VALUE or --name=VALUE
      const size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        *value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        *value = args[++i];
      }
      if (value->empty()) fail(std::string(arg.substr(0, equals)) + " needs a value");
    } else {
      fail("unknown option: " + std::string(arg));
    }
  }
  return out;
}

std::string TrustAuthoritiesIn(const std::string& file) {
  std::ifstream in(FileSystemPath(file), std::ios::binary);
  if (!in.is_open()) return "cannot read " + file;
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return file + " holds no certificate (PEM)";
  }
  SetTlsTrust({.checkCertificates = true, .extraAuthorities = file});
  return {};
}

}  // namespace qv
