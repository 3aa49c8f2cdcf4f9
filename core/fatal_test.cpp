/*
 * Checks that out-of-range TextArray indexing and a direct RuntimeErrorStop call end the process
 * with kFatalExitStatus and print the expected report. EXPECT_EXIT runs each statement in a child
 * process, so the stop never ends the test runner.
 */
#include "core/fatal.h"

#include <gtest/gtest.h>

#include "core/types.h"

namespace qv {
namespace {

TEST(FatalTest, IndexOutOfRangeStopsWithMinusOne) {
  const TextArray items = {"a", "b"};
  // TextArray counts from 1: index 1 is the first element.
  EXPECT_EQ(items[1], "a");
  EXPECT_EQ(items[2], "b");
  EXPECT_EXIT((void)items[0], testing::ExitedWithCode(kFatalExitStatus),
              "index 0 out of range 1..2");
  EXPECT_EXIT((void)items[3], testing::ExitedWithCode(kFatalExitStatus), "index 3 out of range");
  // An empty array reports its range as 1..0, so every index stops.
  const TextArray none;
  EXPECT_EXIT((void)none[1], testing::ExitedWithCode(kFatalExitStatus), "out of range 1..0");
}

TEST(FatalTest, InstalledReporterSeesTheMessage) {
  // The reporter is installed inside the death statement, so only the child has it; the message it
  // gets starts with "Fatal error: ".
  EXPECT_EXIT(
      {
        SetFatalReporter([](std::string_view m) { fprintf(stderr, "REPORTED<%s>", m.data()); });
        RuntimeErrorStop("choice index 9 outside its list", "Choose");
      },
      testing::ExitedWithCode(kFatalExitStatus),
      "REPORTED<Fatal error: choice index 9 outside its list");
}

}  // namespace
}  // namespace qv
