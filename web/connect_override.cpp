/*
 * Checks the shape of a connect-to entry by splitting it at its first, second and last colons, so
 * only the address field can hold extra colons. It then validates the ports, the address brackets
 * and every character.
 */
#include "web/connect_override.h"

namespace qv {

namespace {

// value as a whole number in [1, 65535], or -1.
int PortNumber(std::string_view value) {
  // Five digits cap the value at 99999, which also keeps n from overflowing in the loop.
  if (value.empty() || value.size() > 5) return -1;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535 ? n : -1;
}

// A port field of an entry: empty, or 1 to 65535.
bool IsPortField(std::string_view port) { return port.empty() || PortNumber(port) > 0; }

}  // namespace

bool IsConnectToEntry(std::string_view entry) {
  // HOST:PORT:ADDR:PORT; ADDR may hold colons only inside brackets.
  const std::size_t first = entry.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = entry.find(':', first + 1);
  const std::size_t last = entry.rfind(':');
  // With only two colons, as in "a:443:b", rfind lands on the second colon, so last equals second.
  if (second == std::string_view::npos || last <= second) return false;
  const std::string_view host = entry.substr(0, first);
  const std::string_view port = entry.substr(first + 1, second - first - 1);
  const std::string_view address = entry.substr(second + 1, last - second - 1);
  const std::string_view toPort = entry.substr(last + 1);
  if (address.empty() || !IsPortField(port) || !IsPortField(toPort)) return false;
  if (address.find(':') != std::string_view::npos &&
      !(address.starts_with('[') && address.ends_with(']'))) {
    return false;
  }
  // This scans the whole entry, so a comma also rejects a list such as "a:1:b:2,c:1:d:2".
  for (unsigned char c : entry) {
    if (c <= ' ' || c == 0x7F || c == ',') return false;
  }
  // Brackets are allowed only in the address, so "[a]:1:b:2" fails here.
  return host.find('[') == std::string_view::npos;
}

}  // namespace qv
