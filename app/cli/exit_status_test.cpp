/*
 * Checks, row by row, that each download outcome maps to its exit status, and that combining two
 * statuses keeps the more severe one.
 */
#include "app/cli/exit_status.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

TEST(ExitStatusTest, EachOutcomeHasItsStatus) {
  DownloadSummary saved;
  saved.page = PageOutcome::kRead;
  DownloadSummary failedPicture = saved;
  // One failed description picture, with the page read, must give kExitFailed.
  failedPicture.descriptionFailed = 1;
  DownloadSummary noDescription = saved;
  noDescription.descriptionPageFailed = true;
  DownloadSummary noFolder = saved;
  noFolder.folderFailed = true;
  noFolder.folderFailure = Failure(FailureCode::kNotAFolder);
  DownloadSummary notFetched;
  notFetched.page = PageOutcome::kNotFetched;
  DownloadSummary notProduct;
  notProduct.page = PageOutcome::kNotProductPage;
  DownloadSummary badAddress;
  badAddress.page = PageOutcome::kBadAddress;
  // Built on a failed summary so the rows show that cancellation outranks the failure: the status
  // then depends only on the stop cause.
  DownloadSummary stopped = failedPicture;
  stopped.cancelled = true;

  struct Row {
    const char* name;
    DownloadSummary summary;
    StopCause cause;
    int want;
  };
  const Row rows[] = {
      {"saved", saved, StopCause::kNone, kExitSaved},
      {"a picture failed", failedPicture, StopCause::kNone, kExitFailed},
      {"the description page failed", noDescription, StopCause::kNone, kExitFailed},
      // No picture counted as failed: the folder alone makes it a failure.
      {"the folder failed", noFolder, StopCause::kNone, kExitFailed},
      {"no product page", notFetched, StopCause::kNone, kExitNoProductPage},
      {"not a product page", notProduct, StopCause::kNone, kExitNoProductPage},
      {"an address that is none", badAddress, StopCause::kNone, kExitUsage},
      {"interrupted", stopped, StopCause::kInterrupt, kExitStopped},
      {"terminated", stopped, StopCause::kTerminate, kExitTerminated},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ExitStatusOf(row.summary, row.cause), row.want) << row.name;
  }
}

TEST(ExitStatusTest, TheMostSevereWins) {
  // Listed in rising severity, so the index of the winner is the larger of the two indices.
  const int order[] = {kExitSaved, kExitFailed, kExitUsage, kExitNoProductPage, kExitStopped};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      // For example i=1, j=3 pairs kExitFailed with kExitNoProductPage and expects
      // kExitNoProductPage.
      EXPECT_EQ(MoreSevere(order[i], order[j]), order[std::max(i, j)]) << i << " " << j;
    }
  }
  // Terminated is checked outside the loop because it ties with stopped, and on a tie MoreSevere
  // keeps its first argument.
  for (const int status : {kExitSaved, kExitFailed, kExitUsage, kExitNoProductPage}) {
    EXPECT_EQ(MoreSevere(status, kExitTerminated), kExitTerminated) << status;
    EXPECT_EQ(MoreSevere(kExitTerminated, status), kExitTerminated) << status;
  }
}

}  // namespace
}  // namespace qv
