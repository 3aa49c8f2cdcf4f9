/*
 * Maps a Failure to its reason text. CodeText gives the English key for the codes that need
 * nothing more, and LocalReason handles an HTTP status and detail texts first, then translates
 * that key through Tr.
 */
#include "app/cli/reason_text.h"

#include "app/cli/messages.h"

namespace qv {
namespace {

// The English of each code that needs no more than its code.
const char* CodeText(FailureCode code) {
  // Every enumerator is named and there is no default. kHttpStatus and kRequestFailed break out to
  // the "request failed" text below, as would any value outside the listed codes.
  switch (code) {
    case FailureCode::kHttpStatus: break;
    // Only the English key is returned here; LocalReason translates it with Tr.
    case FailureCode::kEmptyAnswer: return N_("empty answer");
    case FailureCode::kNotProductPage: return N_("not a product page");
    case FailureCode::kBadAddress: return N_("bad address");
    case FailureCode::kHostNotFound: return N_("host not found");
    case FailureCode::kCannotConnect: return N_("cannot connect");
    case FailureCode::kTimeout: return N_("timed out");
    case FailureCode::kTooSlow: return N_("too slow");
    case FailureCode::kConnectionReset: return N_("connection reset");
    case FailureCode::kTruncated: return N_("answer cut short");
    case FailureCode::kCertificate: return N_("certificate not trusted");
    case FailureCode::kSecureConnection: return N_("secure connection failed");
    case FailureCode::kBadEncoding: return N_("content encoding cannot be decoded");
    case FailureCode::kTooManyRedirects: return N_("too many redirects");
    case FailureCode::kHeaderTooLarge: return N_("answer headers too large");
    case FailureCode::kPrivateRedirect: return N_("redirect to a private address refused");
    case FailureCode::kAnswerRefused: return N_("answer refused");
    case FailureCode::kRequestFailed: break;
    case FailureCode::kNameNotAllowed: return N_("file name not allowed");
    case FailureCode::kSymbolicLink: return N_("symbolic link in the path");
    case FailureCode::kNotAFolder: return N_("a file stands where a folder must be");
    case FailureCode::kFolderInTheWay: return N_("a folder of that name exists");
    case FailureCode::kNotWritable: return N_("folder not writable");
    case FailureCode::kDiskFull: return N_("disk full");
    case FailureCode::kWriteFailed: return N_("write failed");
    case FailureCode::kStopped: return N_("stopped");
  }
  return N_("request failed");
}

}  // namespace

std::string LocalReason(const Failure& failure) {
  // The status number is formatted the same way in every language, so 404 gives "HTTP 404".
  if (failure.code == FailureCode::kHttpStatus) return "HTTP " + std::to_string(failure.status);
  // The system's own words are in the user's language already.
  if (failure.code == FailureCode::kWriteFailed && !failure.detail.empty()) {
    // Only the prefix is translated and the detail goes in unchanged, e.g. "写入失败：Input/output
    // error" in Chinese. An empty detail falls through to a plain "write failed".
    return Format(Tr("write failed: %s"), failure.detail.c_str());
  }
  // What the TLS library says of the certificate, in its own (English) words.
  if (failure.code == FailureCode::kCertificate && !failure.detail.empty()) {
    return Format(Tr("certificate not trusted: %s"), failure.detail.c_str());
  }
  return Tr(CodeText(failure.code));
}

}  // namespace qv
