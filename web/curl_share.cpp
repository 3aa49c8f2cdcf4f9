#include "web/curl_share.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace qv::curlnet {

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

}  // namespace qv::curlnet
