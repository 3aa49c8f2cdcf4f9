// A libcurl share, and libcurl's one-time set-up.
//
// A share holds TLS sessions, DNS entries and a cookie store; every easy
// handle that CurlTransfer makes for a session (session.h) uses the
// session's. Connections are not in it: each thread keeps its own
// (curl_transfer.h). The cookie store is only read and written by transfers
// that enable it (CURLOPT_COOKIEFILE "").
//
// Thread-safe. REQUIRES: a share outlives the easy handles that use it.
#ifndef QV_WEB_CURL_SHARE_H_
#define QV_WEB_CURL_SHARE_H_

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace qv::curlnet {

class Share {
 public:
  // Initialises libcurl on first use; aborts when no share can be had.
  Share();
  ~Share();
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_ = nullptr;
};

}  // namespace qv::curlnet

#endif  // QV_WEB_CURL_SHARE_H_
