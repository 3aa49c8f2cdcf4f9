// What became of one HTTP transfer: whether a whole answer arrived, and if
// not, why; and where a streamed body goes.
#ifndef QV_WEB_TRANSFER_OUTCOME_H_
#define QV_WEB_TRANSFER_OUTCOME_H_

#include <string>

#include "core/bytes_ops.h"

namespace qv {

enum class TransferError {
  kNone,              // the final response arrived whole (any status)
  kBadAddress,        // not an absolute http or https address
  kResolve,           // the host name could not be resolved
  kConnect,           // the connection was refused or could not be made
  kTimeout,           // connecting took too long, or nothing moved for too long
  kTooSlow,           // the transfer stayed below the speed floor (transfer_limits.h)
  kReset,             // the connection was reset or closed before the answer was whole
  kTruncated,         // the body was shorter than its announced length
  kCertificate,       // the server's certificate failed the check (tls_trust.h)
  kTls,               // the secure connection could not be set up
  kBadEncoding,       // a Content-Encoding that cannot be decoded
  kTooManyRedirects,  // more redirects than allowed, or a loop
  kHeaderTooLarge,    // a header block over libcurl's limits (curl_transfer.h)
  kPrivateRedirect,   // a redirect to a private address was refused (curl_transfer.h)
  kBodyRefused,       // the body sink refused the answer (BodySink::Begin)
  kWriteFailed,       // the body sink could not take a piece (BodySink::Write)
  kAborted,           // the thread's abort flag stopped it (transfer_abort.h)
  kOther,             // any other failure
};

struct TransferOutcome {
  TransferError error = TransferError::kNone;
  // The final response's status once its header block arrived, even when
  // the transfer failed after that; 0 when none arrived.
  int status = 0;
  // The final response's Retry-After in seconds (a number, or a date turned
  // into the seconds until it); -1 when it has none.
  int retryAfterSeconds = -1;
  // kCertificate: what the TLS library says of the certificate ("SSL
  // certificate problem: certificate has expired"); else empty.
  std::string detail = {};
  // An answer came over HTTP/2, on a connection that takes many requests
  // at once.
  bool http2 = false;
};

// Takes a response body as it arrives instead of it being kept in memory.
// Called on the thread that runs the transfer.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The final response's header block has arrived with this status. False
  // refuses its body: the transfer ends with kBodyRefused.
  virtual bool Begin(int status) = 0;
  // The next piece of the body, after Begin. False ends the transfer with
  // kWriteFailed.
  virtual bool Write(ByteView piece) = 0;
};

}  // namespace qv

#endif  // QV_WEB_TRANSFER_OUTCOME_H_
