#include "app/cli/reason_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/workflow/failure_reason.h"
#include "app/workflow/save_picture.h"

namespace qv {
namespace {

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Every reason the workflow can give has an English text: a new one that
// the table lacks would reach an English user in Chinese.
TEST(ReasonTextTest, EveryReasonOfTheWorkflowHasItsEnglish) {
  for (int e = 0; e <= static_cast<int>(TransferError::kOther); ++e) {
    const std::string reason = DescribeTransfer({.error = static_cast<TransferError>(e)});
    SCOPED_TRACE(reason);
    const std::string english = LocalReason(reason);
    EXPECT_TRUE(IsAscii(english)) << english;
    EXPECT_FALSE(english.empty());
  }
  for (int e = 1; e <= static_cast<int>(SaveError::kIoError); ++e) {
    const std::string reason =
        DescribeSaveStatus({.error = static_cast<SaveError>(e), .errnum = EIO});
    SCOPED_TRACE(reason);
    const std::string english = LocalReason(reason);
    EXPECT_TRUE(IsAscii(english)) << english;
    EXPECT_FALSE(english.empty());
  }
  EXPECT_EQ(LocalReason(kReasonStopped), "stopped");
  EXPECT_EQ(LocalReason(kReasonNameNotAllowed), "file name not allowed");
}

TEST(ReasonTextTest, KeepsWhatNeedsNoWords) {
  EXPECT_EQ(LocalReason("HTTP 404"), "HTTP 404");
  EXPECT_EQ(LocalReason("某个新原因"), "某个新原因");
  EXPECT_EQ(LocalReason(""), "");
  // The system's own words follow the prefix.
  EXPECT_EQ(LocalReason(DescribeSaveStatus({.error = SaveError::kIoError, .errnum = EIO})),
            std::string("write failed: ") + std::strerror(EIO));
}

}  // namespace
}  // namespace qv
