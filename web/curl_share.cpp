#include "web/curl_share.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "web/connect_override.h"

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

namespace {

struct ShareState {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CURLSH* share = nullptr;
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareState*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<ShareState*>(user)->locks[data].unlock();
}

ShareState* MakeShare() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Kept until the process ends: handles may be cleaned up from static
  // destructors, and the share must outlive all of them.
  auto* state = new ShareState;
  state->share = curl_share_init();
  if (state->share == nullptr) std::abort();
  curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  curl_share_setopt(state->share, CURLSHOPT_USERDATA, state);
  // Connections are not shared here: libcurl does not support that between
  // threads that run at once. Each thread keeps its own (CurlTransfer).
  for (curl_lock_data d : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_COOKIE}) {
    curl_share_setopt(state->share, CURLSHOPT_SHARE, d);
  }
  return state;
}

}  // namespace

CURLSH* ProcessShare() {
  static ShareState* state = MakeShare();  // thread-safe one-time set-up
  return state->share;
}

std::vector<std::string> ConnectOverrides() {
  Overrides& o = TheOverrides();
  std::lock_guard<std::mutex> lock(o.mu);
  if (!o.envRead) {
    o.envRead = true;
    if (const char* env = std::getenv("QVPICS_CONNECT_TO")) o.fromEnv = SplitEntries(env);
  }
  std::vector<std::string> all = o.given;
  all.insert(all.end(), o.fromEnv.begin(), o.fromEnv.end());
  return all;
}

}  // namespace curlnet
}  // namespace qv
