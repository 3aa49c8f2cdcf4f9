// The process-wide libcurl share, libcurl's one-time set-up, and the
// connect overrides every transfer applies.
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

#include <string>
#include <vector>

namespace qv::curlnet {

// Initialises libcurl once and returns the process-wide share (never null).
CURLSH* ProcessShare();

// The connect overrides in force: those of SetConnectOverrides, then those
// of QVPICS_CONNECT_TO.
std::vector<std::string> ConnectOverrides();

}  // namespace qv::curlnet

#endif  // QV_WEB_CURL_SHARE_H_
