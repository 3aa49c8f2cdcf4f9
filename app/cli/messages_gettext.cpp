#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/cli/messages.h"

namespace qv {
namespace {

constexpr char kDomain[] = "qvpics-cli";

// The folder of the running program, "" when it cannot be had.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  const std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void InitMessages() {
  // Only the language and the character set: numbers and the page parsers
  // keep the C rules whatever the locale.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  const std::string folder = ProgramFolder();
  if (!folder.empty()) ::bindtextdomain(kDomain, (folder + "/../share/locale").c_str());
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* english) { return ::dgettext(kDomain, english); }

const char* TrCount(const char* singular, const char* plural, long n) {
  return ::dngettext(kDomain, singular, plural, static_cast<unsigned long>(n));
}

}  // namespace qv
