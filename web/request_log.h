// What became of every request, for a front end that shows them all
// (qvpics-cli --verbose).
//
// A session's logger (session.h) hears of every transfer of the libcurl
// transport when it ends, on the thread that ran it; transfers run on
// several threads at once, so the logger must be thread-safe.
#ifndef QV_WEB_REQUEST_LOG_H_
#define QV_WEB_REQUEST_LOG_H_

#include <cstdint>
#include <functional>
#include <string>

#include "web/transfer_outcome.h"

namespace qv {

struct RequestRecord {
  std::string method;       // "GET", ...
  std::string url;          // the last address asked for, after any redirect
  int status = 0;           // of the final response; 0 when none arrived
  std::int64_t bytes = 0;   // body bytes received
  double seconds = 0;       // from start to end
  TransferOutcome outcome;  // why it gave no whole answer, if it did not
};

using RequestLogger = std::function<void(const RequestRecord&)>;

}  // namespace qv

#endif  // QV_WEB_REQUEST_LOG_H_
