// Why a page or a picture could not be had: a code that every front end
// words in its own language, and the detail that goes with it.
//
// The codes are a stable set. Their ASCII names (FailureCodeName) are what
// qvpics-cli --json writes and scripts test, so a name, once given, never
// changes meaning; new reasons get new codes.
#ifndef QV_APP_WORKFLOW_FAILURE_H_
#define QV_APP_WORKFLOW_FAILURE_H_

#include <iosfwd>
#include <string>
#include <utility>

#include "fileio/save_error.h"
#include "web/transfer_outcome.h"

namespace qv {

enum class FailureCode {
  kHttpStatus,        // an answer with a status outside 200-299 (Failure::status)
  kEmptyAnswer,       // a 2xx answer without a body
  kNotProductPage,    // an answer without any product field
  kBadAddress,        // not an absolute http or https address
  kHostNotFound,      // the host name could not be resolved
  kCannotConnect,     // the connection was refused or could not be made
  kTimeout,           // connecting took too long, or nothing moved for too long
  kTooSlow,           // the transfer stayed below the speed floor
  kConnectionReset,   // the connection closed before the answer was whole
  kTruncated,         // the body was shorter than its announced length
  kCertificate,       // the server's certificate failed the check (Failure::detail)
  kSecureConnection,  // the secure connection could not be set up
  kBadEncoding,       // a Content-Encoding that cannot be decoded
  kTooManyRedirects,  // more redirects than allowed, or a loop
  kHeaderTooLarge,    // the answer's header block was over the limit
  kPrivateRedirect,   // a redirect to a loopback, link-local or private address
  kAnswerRefused,     // the answer was refused before its body
  kRequestFailed,     // any other failure of the request
  kNameNotAllowed,    // the picture's name cannot be a file in its folder
  kSymbolicLink,      // a symbolic link on the way to the file
  kNotAFolder,        // a file stands where a folder must be
  kFolderInTheWay,    // a folder has the picture's name
  kNotWritable,       // the folder cannot be written
  kDiskFull,          // no room on the disk
  kWriteFailed,       // any other file-system failure (Failure::detail)
  kStopped,           // the user stopped the download
};

struct Failure {
  Failure() = default;
  explicit Failure(FailureCode c, int s = 0, std::string d = {})
      : code(c), status(s), detail(std::move(d)) {}

  FailureCode code = FailureCode::kRequestFailed;
  int status = 0;  // kHttpStatus: the answer's status; else 0
  // kWriteFailed: what the system says; kCertificate: what the TLS library
  // says of the certificate (UTF-8); else "".
  std::string detail;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// "http_status", "timeout", "disk_full", ...: lower case ASCII, one per code.
const char* FailureCodeName(FailureCode code);
std::ostream& operator<<(std::ostream& os, const Failure& failure);

// Whether outcome is a whole answer with a status in 200-299.
bool IsSuccess(const TransferOutcome& outcome);

// Why a transfer that is not IsSuccess gave nothing: a status that arrived
// outside 200-299 says most, even when the body then failed; a whole 2xx
// answer can only have failed by being empty.
Failure TransferFailure(const TransferOutcome& outcome);

// Why a save failed. REQUIRES: !status.ok().
Failure SaveFailure(const SaveStatus& status);

}  // namespace qv

#endif  // QV_APP_WORKFLOW_FAILURE_H_
