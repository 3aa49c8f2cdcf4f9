/*
 * Turns the outcome of a web transfer or of a file save into one Failure, which holds a code, an
 * optional HTTP status and an optional detail text, and gives each code an ASCII name for output.
 * TransferFailure and SaveFailure each map their own error enum onto the FailureCode set.
 * FailureCodeName and operator<< then render the result, so a printed Failure looks like
 * "http_status 404" or "write_failed (<system text>)". IsSuccess decides whether a transfer needs
 * TransferFailure at all.
 */
#include "app/workflow/failure.h"

#include <cstring>
#include <ostream>

namespace qv {

// Every enumerator has its own case, and each returned literal has static storage, so callers may
// keep the pointer.
const char* FailureCodeName(FailureCode code) {
  switch (code) {
    case FailureCode::kHttpStatus: return "http_status";
    case FailureCode::kEmptyAnswer: return "empty_answer";
    case FailureCode::kNotProductPage: return "not_product_page";
    case FailureCode::kBadAddress: return "bad_address";
    case FailureCode::kHostNotFound: return "host_not_found";
    case FailureCode::kCannotConnect: return "cannot_connect";
    case FailureCode::kTimeout: return "timeout";
    case FailureCode::kTooSlow: return "too_slow";
    case FailureCode::kConnectionReset: return "connection_reset";
    case FailureCode::kTruncated: return "truncated";
    case FailureCode::kCertificate: return "certificate";
    case FailureCode::kSecureConnection: return "secure_connection";
    case FailureCode::kBadEncoding: return "bad_encoding";
    case FailureCode::kTooManyRedirects: return "too_many_redirects";
    case FailureCode::kHeaderTooLarge: return "header_too_large";
    case FailureCode::kPrivateRedirect: return "private_redirect";
    case FailureCode::kAnswerRefused: return "answer_refused";
    case FailureCode::kRequestFailed: return "request_failed";
    case FailureCode::kNameNotAllowed: return "name_not_allowed";
    case FailureCode::kSymbolicLink: return "symbolic_link";
    case FailureCode::kNotAFolder: return "not_a_folder";
    case FailureCode::kFolderInTheWay: return "folder_in_the_way";
    case FailureCode::kNotWritable: return "not_writable";
    case FailureCode::kDiskFull: return "disk_full";
    case FailureCode::kWriteFailed: return "write_failed";
    case FailureCode::kStopped: return "stopped";
  }
  // Reached only for a value that matches none of the enumerators, such as an integer cast to
  // FailureCode; that value then gets the catch-all name.
  return "request_failed";
}

std::ostream& operator<<(std::ostream& os, const Failure& failure) {
  os << FailureCodeName(failure.code);
  // The status and the detail are printed only when set: Failure(kHttpStatus, 404) prints
  // "http_status 404", while a bare Failure(kTimeout) prints just "timeout".
  if (failure.status != 0) os << " " << failure.status;
  if (!failure.detail.empty()) os << " (" << failure.detail << ")";
  return os;
}

bool IsSuccess(const TransferOutcome& outcome) {
  // Both conditions must hold at once, so a 200 with kTruncated is not a success, and neither is
  // kNone with 404.
  return outcome.error == TransferError::kNone && outcome.status >= 200 && outcome.status <= 299;
}

Failure TransferFailure(const TransferOutcome& outcome) {
  // The status is checked before the error, so {kReset, 503} yields kHttpStatus 503. A status of 0
  // means none arrived, and a 2xx status falls through to the error, so {kTruncated, 200} yields
  // kTruncated.
  if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299)) {
    return Failure(FailureCode::kHttpStatus, outcome.status);
  }
  // Builds a Failure with status 0 and empty detail, the form every case uses except the
  // certificate case.
  const auto failed = [](FailureCode code) { return Failure(code); };
  switch (outcome.error) {
    // No transport error and yet no success means either a 2xx answer that gave nothing or no
    // status at all; both read as an empty answer.
    case TransferError::kNone: return failed(FailureCode::kEmptyAnswer);
    case TransferError::kBadAddress: return failed(FailureCode::kBadAddress);
    case TransferError::kResolve: return failed(FailureCode::kHostNotFound);
    case TransferError::kConnect: return failed(FailureCode::kCannotConnect);
    case TransferError::kTimeout: return failed(FailureCode::kTimeout);
    case TransferError::kTooSlow: return failed(FailureCode::kTooSlow);
    case TransferError::kReset: return failed(FailureCode::kConnectionReset);
    case TransferError::kTruncated: return failed(FailureCode::kTruncated);
    // The only case that carries outcome.detail into the Failure.
    case TransferError::kCertificate: return Failure(FailureCode::kCertificate, 0, outcome.detail);
    case TransferError::kTls: return failed(FailureCode::kSecureConnection);
    case TransferError::kBadEncoding: return failed(FailureCode::kBadEncoding);
    case TransferError::kTooManyRedirects: return failed(FailureCode::kTooManyRedirects);
    case TransferError::kHeaderTooLarge: return failed(FailureCode::kHeaderTooLarge);
    case TransferError::kPrivateRedirect: return failed(FailureCode::kPrivateRedirect);
    case TransferError::kBodyRefused: return failed(FailureCode::kAnswerRefused);
    // The sink that refused a piece knows why; a bare refusal says only this.
    case TransferError::kWriteFailed: return failed(FailureCode::kWriteFailed);
    case TransferError::kAborted: return failed(FailureCode::kStopped);
    // kOther leaves the switch and reaches the catch-all code below.
    case TransferError::kOther: break;
  }
  return failed(FailureCode::kRequestFailed);
}

// kNone and kIoError both fall out of the switch to kWriteFailed with strerror(errnum) as detail.
// The std::string built from strerror copies its text at once, before a later call can reuse the
// buffer.
Failure SaveFailure(const SaveStatus& status) {
  const auto failed = [](FailureCode code) { return Failure(code); };
  switch (status.error) {
    case SaveError::kNone: break;
    case SaveError::kNameNotAllowed: return failed(FailureCode::kNameNotAllowed);
    case SaveError::kSymbolicLink: return failed(FailureCode::kSymbolicLink);
    case SaveError::kNotAFolder: return failed(FailureCode::kNotAFolder);
    case SaveError::kTargetIsFolder: return failed(FailureCode::kFolderInTheWay);
    case SaveError::kNotWritable: return failed(FailureCode::kNotWritable);
    case SaveError::kDiskFull: return failed(FailureCode::kDiskFull);
    case SaveError::kIoError: break;
  }
  // Example: {kIoError, EIO} gives kWriteFailed with the platform's text for EIO. The named codes
  // above drop errnum entirely.
  return Failure(FailureCode::kWriteFailed, 0, std::strerror(status.errnum));
}

}  // namespace qv
