#include "app/window/controller/batch_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// A picture update: `done` of `count` pictures of the phase have ended.
DownloadProgress Update(DownloadPhase phase, int done, int count) {
  DownloadProgress p;
  p.phase = phase;
  p.count = count;
  p.done = done;
  return p;
}

constexpr DownloadPhase kMain = DownloadPhase::kMainPictures;
constexpr DownloadPhase kDescription = DownloadPhase::kDescriptionPictures;

// One product: its pictures, done of known, both phases together, and
// never back when a late update says fewer have ended.
TEST(BatchProgressTest, OneProductCountsItsPictures) {
  BatchProgress progress(1);
  progress.StartProduct(0);
  EXPECT_EQ(progress.Bar(), (ProgressBar{0, 0, ""}));  // busy until a count is known
  struct Step {
    DownloadProgress update;
    ProgressBar bar;
  };
  const Step steps[] = {
      {Update(kMain, 0, 3), {0, 3, "0/3"}},        {Update(kMain, 1, 3), {1, 3, "1/3"}},
      {Update(kDescription, 0, 2), {1, 5, "1/5"}}, {Update(kMain, 2, 3), {2, 5, "2/5"}},
      {Update(kMain, 1, 3), {2, 5, "2/5"}},        {Update(kDescription, 2, 2), {4, 5, "4/5"}},
  };
  for (const Step& step : steps) {
    progress.Update(step.update);
    EXPECT_EQ(progress.Bar(), step.bar) << step.bar.text;
  }
  progress.EndProduct();
  EXPECT_EQ(progress.Bar(), (ProgressBar{4, 5, "4/5"}));
  EXPECT_EQ(progress.FinalBar(false), (ProgressBar{5, 5, "5/5"}));
  EXPECT_EQ(progress.FinalBar(true), (ProgressBar{4, 5, "4/5"}));
}

// Several products: each an equal share, filled by its pictures.
TEST(BatchProgressTest, SeveralProductsShareTheBar) {
  constexpr int kShare = BatchProgress::kShare;
  BatchProgress progress(4);
  progress.StartProduct(0);
  EXPECT_EQ(progress.Bar(), (ProgressBar{0, 4 * kShare, "0%"}));
  progress.Update(Update(kMain, 1, 2));
  EXPECT_EQ(progress.Bar(), (ProgressBar{kShare / 2, 4 * kShare, "12%"}));
  progress.Update(Update(kDescription, 0, 2));  // more pictures known: the share fills slower
  EXPECT_EQ(progress.Bar(), (ProgressBar{kShare / 4, 4 * kShare, "6%"}));
  progress.EndProduct();
  EXPECT_EQ(progress.Bar(), (ProgressBar{kShare, 4 * kShare, "25%"}));
  // The second product's page fails: no picture, its share fills when it ends.
  progress.StartProduct(1);
  EXPECT_EQ(progress.Bar(), (ProgressBar{kShare, 4 * kShare, "25%"}));
  progress.EndProduct();
  progress.StartProduct(2);
  progress.Update(Update(kMain, 3, 3));
  EXPECT_EQ(progress.Bar(), (ProgressBar{3 * kShare, 4 * kShare, "75%"}));
  EXPECT_EQ(progress.FinalBar(true), (ProgressBar{3 * kShare, 4 * kShare, "75%"}));
  EXPECT_EQ(progress.FinalBar(false), (ProgressBar{4 * kShare, 4 * kShare, "100%"}));
}

// The end of a single product that counted nothing (its page failed, or
// it was stopped before any picture).
TEST(BatchProgressTest, AnEndWithNothingCounted) {
  BatchProgress progress(1);
  progress.StartProduct(0);
  EXPECT_EQ(progress.FinalBar(false), (ProgressBar{1, 1, "0/0"}));
  EXPECT_EQ(progress.FinalBar(true), (ProgressBar{0, 1, ""}));
}

}  // namespace
}  // namespace qv
