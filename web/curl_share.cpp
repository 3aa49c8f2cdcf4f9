#include "web/curl_share.h"

#include <cstdlib>

namespace qv::curlnet {

namespace {

// libcurl's global set-up, once per process, before the first handle.
void InitialiseCurl() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

void Share::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Share*>(self)->locks_[data].lock();
}

void Share::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Share*>(self)->locks_[data].unlock();
}

Share::Share() {
  InitialiseCurl();
  share_ = curl_share_init();
  if (share_ == nullptr) std::abort();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  // Connections are not shared here: libcurl does not support that between
  // threads that run at once. Each thread keeps its own (CurlTransfer).
  for (curl_lock_data d : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_COOKIE}) {
    curl_share_setopt(share_, CURLSHOPT_SHARE, d);
  }
}

Share::~Share() { curl_share_cleanup(share_); }

}  // namespace qv::curlnet
