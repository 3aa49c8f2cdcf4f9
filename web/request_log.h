// What became of every request, for a front end that shows them all
// (qvpics-cli --verbose).
//
// Once a logger is set, every transfer of the libcurl transport reports
// itself when it ends, on the thread that ran it; transfers run on several
// threads at once, so the logger must be thread-safe. The transport reads
// the logger at each transfer's end: setting it while requests run is safe.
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

// Sets the logger; an empty one logs nothing.
void SetRequestLogger(RequestLogger logger);

namespace curlnet {
// Hands record to the logger, if one is set.
void LogRequest(const RequestRecord& record);
// Whether a logger is set (so the transport can skip gathering a record).
bool RequestLogging();
}  // namespace curlnet

}  // namespace qv

#endif  // QV_WEB_REQUEST_LOG_H_
