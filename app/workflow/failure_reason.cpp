/*
 * Words a TransferOutcome as a short Chinese reason for a front end. When a status outside 200-299
 * arrived, it gives that status; otherwise it gives a fixed text for each transfer error.
 */
#include "app/workflow/failure_reason.h"

namespace qv {

bool IsSuccess(const TransferOutcome& outcome) {
  return outcome.error == TransferError::kNone && outcome.status >= 200 && outcome.status <= 299;
}

std::string DescribeTransfer(const TransferOutcome& outcome) {
  // A status that arrived says most, even when the body then failed.
  if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299)) {
    // Example: a 503 with kReset gives "HTTP 503", with the number written by std::to_string.
    return "HTTP " + std::to_string(outcome.status);
  }
  switch (outcome.error) {
    // Uses the shared constant, so this text matches the one the workflow itself uses for an empty
    // answer.
    case TransferError::kNone: return kReasonEmpty;
    case TransferError::kBadAddress: return "网址无效";
    case TransferError::kResolve: return "找不到主机";
    case TransferError::kConnect: return "无法连接";
    case TransferError::kTimeout: return "超时";
    case TransferError::kTooSlow: return "速度过慢";
    case TransferError::kReset: return "连接被重置";
    case TransferError::kTruncated: return "内容不完整";
    case TransferError::kTls: return "安全连接失败";
    case TransferError::kBadEncoding: return "无法解码的内容编码";
    case TransferError::kTooManyRedirects: return "重定向过多";
    case TransferError::kBodyRefused: return "响应被拒绝";
    case TransferError::kWriteFailed: return kReasonWriteFailed;
    case TransferError::kAborted: return kReasonStopped;
    // kOther leaves the switch and gets the general text below.
    case TransferError::kOther: break;
  }
  return "请求失败";
}

}  // namespace qv
