/*
 * Scans a proxy list entry by entry and returns the first entry that applies to a scheme.
 */
#include "web/proxy_list.h"

namespace qv::curlnet {

std::string ProxyForScheme(std::string_view list, std::string_view scheme) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ';' || list[i] == ' ')) ++i;
    std::size_t end = i;
    while (end < list.size() && list[end] != ';' && list[end] != ' ') ++end;
    std::string_view entry = list.substr(i, end - i);
    i = end;
    if (entry.empty()) continue;
    const std::size_t eq = entry.find('=');
    // A bare entry applies to every scheme and wins at once: for "http" in "p:1;http=q:2" the
    // result is "p:1".
    if (eq == std::string_view::npos) return std::string(entry);
    std::string_view name = entry.substr(0, eq);
    bool same = name.size() == scheme.size();
    for (std::size_t k = 0; same && k < name.size(); ++k) {
      char a = name[k];
      // Only the list's names are lower-cased, so scheme must come lower-case; an empty value such
      // as "http=" is passed over.
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == scheme[k];
    }
    if (same && eq + 1 < entry.size()) return std::string(entry.substr(eq + 1));
  }
  return {};
}

}  // namespace qv::curlnet
