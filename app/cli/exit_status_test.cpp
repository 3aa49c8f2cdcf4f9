#include "app/cli/exit_status.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

TEST(ExitStatusTest, EachOutcomeHasItsStatus) {
  DownloadSummary saved;
  saved.page = PageOutcome::kRead;
  EXPECT_EQ(ExitStatusOf(saved), kExitSaved);

  DownloadSummary failedPicture = saved;
  failedPicture.descriptionFailed = 1;
  EXPECT_EQ(ExitStatusOf(failedPicture), kExitFailed);
  DownloadSummary noDescription = saved;
  noDescription.descriptionPageFailed = true;
  EXPECT_EQ(ExitStatusOf(noDescription), kExitFailed);

  for (const PageOutcome page : {PageOutcome::kNotFetched, PageOutcome::kNotProductPage}) {
    DownloadSummary noPage;
    noPage.page = page;
    EXPECT_EQ(ExitStatusOf(noPage), kExitNoProductPage);
  }
  DownloadSummary stopped = failedPicture;
  stopped.cancelled = true;
  EXPECT_EQ(ExitStatusOf(stopped), kExitStopped);
}

TEST(ExitStatusTest, TheMostSevereWins) {
  const int order[] = {kExitSaved, kExitFailed, kExitUsage, kExitNoProductPage, kExitStopped};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(MoreSevere(order[i], order[j]), order[std::max(i, j)]) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace qv
