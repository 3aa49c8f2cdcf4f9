/*
 * Tests that the shared page regex lives from ConstructPageRegex until DestroyPageRegex, that each
 * new instance starts empty, and that using it with no instance, or constructing it twice, ends
 * the process with the fatal status.
 */
#include "regex/page_regex.h"

#include <gtest/gtest.h>

#include "core/fatal.h"

namespace qv {
namespace {

TEST(PageRegexTest, LivesFromConstructionToDestruction) {
  ConstructPageRegex();
  ASSERT_TRUE(PageRegex().Create("(a)", "aa"));
  EXPECT_EQ(PageRegex().MatchCount(), 2);
  // The same instance every time.
  EXPECT_EQ(&PageRegex(), &PageRegex());
  EXPECT_TRUE(DestroyPageRegex());
  EXPECT_FALSE(DestroyPageRegex());  // exactly once

  // A new instance starts empty.
  ConstructPageRegex();
  EXPECT_EQ(PageRegex().MatchCount(), 0);
  EXPECT_EQ(PageRegex().GetPattern(), "");
  EXPECT_TRUE(DestroyPageRegex());
}

TEST(PageRegexDeathTest, UseWithoutInstanceStops) {
  // No instance exists here, because the earlier test destroyed each one it made.
  EXPECT_EXIT(PageRegex(), testing::ExitedWithCode(kFatalExitStatus), "PageRegex");
  ConstructPageRegex();
  EXPECT_EXIT(ConstructPageRegex(), testing::ExitedWithCode(kFatalExitStatus), "constructed twice");
  EXPECT_TRUE(DestroyPageRegex());
}

}  // namespace
}  // namespace qv
