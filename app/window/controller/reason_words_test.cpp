/*
 * Checks that ReasonText gives the window's exact words for each FailureCode, with and without the
 * detail text where a code uses it, and that the table leaves no code out.
 */
#include "app/window/controller/reason_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv {
namespace {

// Every code, in the words the window uses.
TEST(ReasonTextTest, EveryCodeHasItsWords) {
  // One expected wording: the failure given and the exact text it must produce.
  struct Row {
    Failure failure;
    const char* text;
  };
  const Row rows[] = {
      {Failure(FailureCode::kHttpStatus, 404), "HTTP 404"},
      {Failure(FailureCode::kHttpStatus, 503), "HTTP 503"},
      {Failure(FailureCode::kEmptyAnswer), "内容为空"},
      {Failure(FailureCode::kNotProductPage), "不是商品页面"},
      {Failure(FailureCode::kBadAddress), "网址无效"},
      {Failure(FailureCode::kHostNotFound), "找不到主机"},
      {Failure(FailureCode::kCannotConnect), "无法连接"},
      {Failure(FailureCode::kTimeout), "超时"},
      {Failure(FailureCode::kTooSlow), "速度过慢"},
      {Failure(FailureCode::kConnectionReset), "连接被重置"},
      {Failure(FailureCode::kTruncated), "内容不完整"},
      {Failure(FailureCode::kCertificate), "证书无效"},
      {Failure(FailureCode::kCertificate, 0, "SSL certificate problem: certificate has expired"),
       "证书无效：SSL certificate problem: certificate has expired"},
      {Failure(FailureCode::kSecureConnection), "安全连接失败"},
      {Failure(FailureCode::kBadEncoding), "无法解码的内容编码"},
      {Failure(FailureCode::kTooManyRedirects), "重定向过多"},
      {Failure(FailureCode::kHeaderTooLarge), "响应头过大"},
      {Failure(FailureCode::kPrivateRedirect), "已拒绝重定向到内网地址"},
      {Failure(FailureCode::kAnswerRefused), "响应被拒绝"},
      {Failure(FailureCode::kRequestFailed), "请求失败"},
      {Failure(FailureCode::kNameNotAllowed), "文件名不允许"},
      {Failure(FailureCode::kSymbolicLink), "路径中有符号链接"},
      {Failure(FailureCode::kNotAFolder), "路径中有同名文件"},
      {Failure(FailureCode::kFolderInTheWay), "同名文件夹已存在"},
      {Failure(FailureCode::kNotWritable), "文件夹不可写"},
      {Failure(FailureCode::kDiskFull), "磁盘已满"},
      {Failure(FailureCode::kWriteFailed, 0, "Input/output error"), "写入失败：Input/output error"},
      {Failure(FailureCode::kWriteFailed), "写入失败"},
      {Failure(FailureCode::kStopped), "已停止"},
  };
  // Collects each code tried; repeated codes, such as the two kHttpStatus rows, count once.
  // Comparing the set's size with kStopped + 1 holds only while kStopped is the last code and the
  // codes run from zero without gaps.
  std::set<FailureCode> covered;
  for (const Row& row : rows) {
    // The failure is streamed into the message so a mismatch names its code.
    EXPECT_EQ(ReasonText(row.failure), row.text) << row.failure;
    covered.insert(row.failure.code);
  }
  // A code added to the workflow without words here shows up as missing.
  EXPECT_EQ(covered.size(), static_cast<size_t>(FailureCode::kStopped) + 1);
}

}  // namespace
}  // namespace qv
