/*
 * Turns a Failure into the short Chinese reason the window shows: one fixed text per code, except
 * that the HTTP status and the system's detail text are copied in where the code calls for them.
 */
#include "app/window/controller/reason_words.h"

namespace qv {

std::string ReasonText(const Failure& failure) {
  switch (failure.code) {
    // A status of 404 gives "HTTP 404".
    case FailureCode::kHttpStatus: return "HTTP " + std::to_string(failure.status);
    case FailureCode::kEmptyAnswer: return "内容为空";
    case FailureCode::kNotProductPage: return "不是商品页面";
    case FailureCode::kBadAddress: return "网址无效";
    case FailureCode::kHostNotFound: return "找不到主机";
    case FailureCode::kCannotConnect: return "无法连接";
    case FailureCode::kTimeout: return "超时";
    case FailureCode::kTooSlow: return "速度过慢";
    case FailureCode::kConnectionReset: return "连接被重置";
    case FailureCode::kTruncated: return "内容不完整";
    case FailureCode::kCertificate:
      // The detail follows a full-width colon only when it is non-empty, so an empty detail never
      // leaves a bare "证书无效：".
      return failure.detail.empty() ? "证书无效" : "证书无效：" + failure.detail;
    case FailureCode::kSecureConnection: return "安全连接失败";
    case FailureCode::kBadEncoding: return "无法解码的内容编码";
    case FailureCode::kTooManyRedirects: return "重定向过多";
    case FailureCode::kHeaderTooLarge: return "响应头过大";
    case FailureCode::kPrivateRedirect: return "已拒绝重定向到内网地址";
    case FailureCode::kAnswerRefused: return "响应被拒绝";
    // kRequestFailed breaks to the text after the switch, which any value outside the listed codes
    // also reaches, so the result is never empty.
    case FailureCode::kRequestFailed: break;
    case FailureCode::kNameNotAllowed: return "文件名不允许";
    case FailureCode::kSymbolicLink: return "路径中有符号链接";
    case FailureCode::kNotAFolder: return "路径中有同名文件";
    case FailureCode::kFolderInTheWay: return "同名文件夹已存在";
    case FailureCode::kNotWritable: return "文件夹不可写";
    case FailureCode::kDiskFull: return "磁盘已满";
    case FailureCode::kWriteFailed:
      return failure.detail.empty() ? "写入失败" : "写入失败：" + failure.detail;
    case FailureCode::kStopped: return "已停止";
  }
  return "请求失败";
}

}  // namespace qv
