/*
 * Checks, row by row, how transfer outcomes and save statuses map to Failure values, and that
 * every FailureCode has a distinct lower-case ASCII name. Each table pairs an input with the exact
 * Failure expected and compares them with the defaulted operator==, so code, status and detail
 * must all match. The name test walks the codes by integer value, which relies on the enum
 * starting at 0 with kStopped last.
 */
#include "app/workflow/failure.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace qv {
namespace {

TEST(FailureTest, TransferOutcomesGiveTheirCodes) {
  // Pairs one input with the Failure it must give.
  struct Row {
    TransferOutcome outcome;
    Failure failure;
  };
  // Designated initializers must name fields in their declared order, so these rows follow
  // TransferOutcome's order: error, status, retryAfterSeconds, detail. TransferFailure never reads
  // retryAfterSeconds, so 5 and -1 lead to the same result.
  const Row rows[] = {
      // A status outside 2xx says most, even when the body then failed.
      {{.error = TransferError::kNone, .status = 404, .retryAfterSeconds = -1},
       Failure(FailureCode::kHttpStatus, 404)},
      {{.error = TransferError::kReset, .status = 503, .retryAfterSeconds = 5},
       Failure(FailureCode::kHttpStatus, 503)},
      {{.error = TransferError::kNone, .status = 301, .retryAfterSeconds = -1},
       Failure(FailureCode::kHttpStatus, 301)},
      // A whole 2xx answer can only have failed by being empty.
      {{.error = TransferError::kNone, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kEmptyAnswer)},
      {{.error = TransferError::kTruncated, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kTruncated)},
      {{.error = TransferError::kBadAddress, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kBadAddress)},
      {{.error = TransferError::kResolve, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kHostNotFound)},
      {{.error = TransferError::kConnect, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kCannotConnect)},
      {{.error = TransferError::kTimeout, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kTimeout)},
      {{.error = TransferError::kTooSlow, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kTooSlow)},
      {{.error = TransferError::kReset, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kConnectionReset)},
      {{.error = TransferError::kCertificate,
        .status = 0,
        .retryAfterSeconds = -1,
        .detail = "SSL certificate problem: certificate has expired"},
       Failure(FailureCode::kCertificate, 0, "SSL certificate problem: certificate has expired")},
      {{.error = TransferError::kTls, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kSecureConnection)},
      {{.error = TransferError::kBadEncoding, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kBadEncoding)},
      {{.error = TransferError::kTooManyRedirects, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kTooManyRedirects)},
      {{.error = TransferError::kHeaderTooLarge, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kHeaderTooLarge)},
      {{.error = TransferError::kPrivateRedirect, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kPrivateRedirect)},
      {{.error = TransferError::kBodyRefused, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kAnswerRefused)},
      {{.error = TransferError::kWriteFailed, .status = 200, .retryAfterSeconds = -1},
       Failure(FailureCode::kWriteFailed)},
      {{.error = TransferError::kAborted, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kStopped)},
      {{.error = TransferError::kOther, .status = 0, .retryAfterSeconds = -1},
       Failure(FailureCode::kRequestFailed)},
  };
  for (const Row& row : rows) {
    // On a mismatch, the message identifies the row by its error as an integer and by its status,
    // since the table has no other label.
    EXPECT_EQ(TransferFailure(row.outcome), row.failure)
        << static_cast<int>(row.outcome.error) << " " << row.outcome.status;
  }
}

TEST(FailureTest, SaveStatusesGiveTheirCodes) {
  struct Row {
    SaveStatus status;
    Failure failure;
  };
  // Each row gives a plausible errno, but only kIoError's errno reaches the result; every other
  // row must come out with empty detail.
  const Row rows[] = {
      {{SaveError::kNameNotAllowed, EINVAL}, Failure(FailureCode::kNameNotAllowed)},
      {{SaveError::kSymbolicLink, ELOOP}, Failure(FailureCode::kSymbolicLink)},
      {{SaveError::kNotAFolder, ENOTDIR}, Failure(FailureCode::kNotAFolder)},
      {{SaveError::kTargetIsFolder, EISDIR}, Failure(FailureCode::kFolderInTheWay)},
      {{SaveError::kNotWritable, EACCES}, Failure(FailureCode::kNotWritable)},
      {{SaveError::kDiskFull, ENOSPC}, Failure(FailureCode::kDiskFull)},
      // Anything else carries what the system says.
      {{SaveError::kIoError, EIO}, Failure(FailureCode::kWriteFailed, 0, std::strerror(EIO))},
  };
  // On a mismatch, the message identifies the failing row by its SaveStatus.
  for (const Row& row : rows) EXPECT_EQ(SaveFailure(row.status), row.failure) << row.status;
}

TEST(FailureTest, EveryCodeHasItsOwnAsciiName) {
  std::set<std::string> names;
  // A code added before kStopped changes the count checked below; a code added after kStopped
  // would not be visited by this loop.
  for (int c = 0; c <= static_cast<int>(FailureCode::kStopped); ++c) {
    const std::string name = FailureCodeName(static_cast<FailureCode>(c));
    // insert returns false in second when the name is already in the set, so a duplicate fails
    // here and the message names it.
    EXPECT_TRUE(names.insert(name).second) << name;
    // Only the characters a-z and '_' pass; a digit or an upper-case letter fails.
    for (const char ch : name) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_') << name;
  }
  // 26 is the number of enumerators from kHttpStatus through kStopped.
  EXPECT_EQ(names.size(), 26u);
  // These spot checks pin two names to their exact text, since the uniqueness check alone would
  // still pass if a name changed.
  EXPECT_STREQ(FailureCodeName(FailureCode::kHttpStatus), "http_status");
  EXPECT_STREQ(FailureCodeName(FailureCode::kDiskFull), "disk_full");
}

}  // namespace
}  // namespace qv
