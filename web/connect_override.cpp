#include "web/connect_override.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

namespace qv {

namespace {

struct Overrides {
  std::mutex mu;
  std::vector<std::string> given;
  std::vector<std::string> fromEnv;
  bool envRead = false;
};

Overrides& TheOverrides() {
  static Overrides* o = new Overrides;  // never destroyed: used until exit
  return *o;
}

std::vector<std::string> SplitEntries(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

void SetConnectOverrides(std::vector<std::string> entries) {
  Overrides& o = TheOverrides();
  std::lock_guard<std::mutex> lock(o.mu);
  o.given = std::move(entries);
}

namespace curlnet {

std::vector<std::string> ConnectOverrides() {
  Overrides& o = TheOverrides();
  std::lock_guard<std::mutex> lock(o.mu);
  if (!o.envRead) {
    o.envRead = true;
    // QVPICS_CONNECT_TO leads host names to other addresses for a whole run
    // of the program. It is the window's way, which has no options: the
    // demo leads the shop's hosts to the local sample shop with it
    // (scripts/run); qvpics-cli takes --connect-to instead. Comma-separated
    // CURLOPT_CONNECT_TO entries, blanks around them dropped; read once, on
    // the first transfer, so later changes to the variable are not seen.
    // Its entries come after the programmatic ones.
    if (const char* env = std::getenv("QVPICS_CONNECT_TO")) o.fromEnv = SplitEntries(env);
  }
  std::vector<std::string> all = o.given;
  all.insert(all.end(), o.fromEnv.begin(), o.fromEnv.end());
  return all;
}

}  // namespace curlnet
}  // namespace qv
