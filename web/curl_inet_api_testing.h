// A test seam of the libcurl handle layer (curl_inet_api.h). Only tests and
// test support include this header; program code must not: the time-outs
// it changes apply to every request handle of the process.
#ifndef QV_WEB_CURL_INET_API_TESTING_H_
#define QV_WEB_CURL_INET_API_TESTING_H_

namespace qv {

// Changes the default time-outs of request handles opened after the call:
// connect set-up and no progress, in ms (30 s and 60 s at start).
void SetInetTimeoutsForTesting(int connectMs, int idleMs);

}  // namespace qv

#endif  // QV_WEB_CURL_INET_API_TESTING_H_
