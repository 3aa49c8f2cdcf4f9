/*
 * Checks LocalReason against a table that holds each failure code with its English and Chinese
 * wording. One test proves that the table names every code, so the other two tests cover every
 * code in both languages: one runs with the default language and one under zh_CN.UTF-8.
 */
#include "app/cli/reason_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/cli/language_for_test.h"

namespace qv {
namespace {

// One expected pair of texts per failure; a failure may carry a status or a detail that changes
// the text.
struct Row {
  Failure failure;
  const char* english;
  const char* chinese;  // as the window words it
};

// kCertificate and kWriteFailed each appear twice, once without a detail and once with one, to
// cover both branches LocalReason takes for them. The HTTP rows show that the status passes
// through untranslated.
const Row kRows[] = {
    {Failure(FailureCode::kHttpStatus, 404), "HTTP 404", "HTTP 404"},
    {Failure(FailureCode::kHttpStatus, 503), "HTTP 503", "HTTP 503"},
    {Failure(FailureCode::kEmptyAnswer), "empty answer", "内容为空"},
    {Failure(FailureCode::kNotProductPage), "not a product page", "不是商品页面"},
    {Failure(FailureCode::kBadAddress), "bad address", "网址无效"},
    {Failure(FailureCode::kHostNotFound), "host not found", "找不到主机"},
    {Failure(FailureCode::kCannotConnect), "cannot connect", "无法连接"},
    {Failure(FailureCode::kTimeout), "timed out", "超时"},
    {Failure(FailureCode::kTooSlow), "too slow", "速度过慢"},
    {Failure(FailureCode::kConnectionReset), "connection reset", "连接被重置"},
    {Failure(FailureCode::kTruncated), "answer cut short", "内容不完整"},
    {Failure(FailureCode::kCertificate), "certificate not trusted", "证书无效"},
    // The TLS library's words follow as they are.
    {Failure(FailureCode::kCertificate, 0, "SSL certificate problem: certificate has expired"),
     "certificate not trusted: SSL certificate problem: certificate has expired",
     "证书无效：SSL certificate problem: certificate has expired"},
    {Failure(FailureCode::kSecureConnection), "secure connection failed", "安全连接失败"},
    {Failure(FailureCode::kBadEncoding), "content encoding cannot be decoded",
     "无法解码的内容编码"},
    {Failure(FailureCode::kTooManyRedirects), "too many redirects", "重定向过多"},
    {Failure(FailureCode::kHeaderTooLarge), "answer headers too large", "响应头过大"},
    {Failure(FailureCode::kPrivateRedirect), "redirect to a private address refused",
     "已拒绝重定向到内网地址"},
    {Failure(FailureCode::kAnswerRefused), "answer refused", "响应被拒绝"},
    {Failure(FailureCode::kRequestFailed), "request failed", "请求失败"},
    {Failure(FailureCode::kNameNotAllowed), "file name not allowed", "文件名不允许"},
    {Failure(FailureCode::kSymbolicLink), "symbolic link in the path", "路径中有符号链接"},
    {Failure(FailureCode::kNotAFolder), "a file stands where a folder must be", "路径中有同名文件"},
    {Failure(FailureCode::kFolderInTheWay), "a folder of that name exists", "同名文件夹已存在"},
    {Failure(FailureCode::kNotWritable), "folder not writable", "文件夹不可写"},
    {Failure(FailureCode::kDiskFull), "disk full", "磁盘已满"},
    {Failure(FailureCode::kWriteFailed), "write failed", "写入失败"},
    // The system's words follow as they are.
    {Failure(FailureCode::kWriteFailed, 0, "Input/output error"),
     "write failed: Input/output error", "写入失败：Input/output error"},
    {Failure(FailureCode::kStopped), "stopped", "已停止"},
};

// Every code is in the table, so a new code without its text fails here.
TEST(ReasonTextTest, TheTableHoldsEveryCode) {
  std::set<FailureCode> codes;
  for (const Row& row : kRows) codes.insert(row.failure.code);
  // The codes are taken to be the values 0 through kStopped, with kStopped the last. Each one is
  // looked up in the set built from the table.
  for (int c = 0; c <= static_cast<int>(FailureCode::kStopped); ++c) {
    EXPECT_TRUE(codes.contains(static_cast<FailureCode>(c)))
        << FailureCodeName(static_cast<FailureCode>(c));
  }
}

TEST(ReasonTextTest, EachCodeInEnglish) {
  for (const Row& row : kRows) {
    // The failure is streamed into the message, so a mismatch names its row.
    EXPECT_EQ(LocalReason(row.failure), row.english) << row.failure;
  }
}

TEST(ReasonTextTest, EachCodeInChinese) {
  // The object is kept alive for the whole loop, and every row is then expected in its Chinese
  // wording.
  const testing::LanguageForTest chinese("zh_CN.UTF-8");
  for (const Row& row : kRows) {
    EXPECT_EQ(LocalReason(row.failure), row.chinese) << row.failure;
  }
}

}  // namespace
}  // namespace qv
