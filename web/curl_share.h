// The process-wide libcurl share, and libcurl's one-time set-up.
//
// The share holds TLS sessions, DNS entries and the process's cookie store;
// every easy handle that CurlTransfer makes uses it. Connections are not in
// it: each thread keeps its own (curl_transfer.h). The cookie store is only
// read and written by transfers that enable it (CURLOPT_COOKIEFILE "").
//
// Thread-safe.
#ifndef QV_WEB_CURL_SHARE_H_
#define QV_WEB_CURL_SHARE_H_

#include <curl/curl.h>

namespace qv::curlnet {

// Initialises libcurl once and returns the process-wide share (never null).
CURLSH* ProcessShare();

}  // namespace qv::curlnet

#endif  // QV_WEB_CURL_SHARE_H_
