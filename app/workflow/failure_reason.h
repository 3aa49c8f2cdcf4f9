// The reasons a front end shows when a page or a picture could not be had,
// as short Chinese texts (UTF-8).
#ifndef QV_APP_WORKFLOW_FAILURE_REASON_H_
#define QV_APP_WORKFLOW_FAILURE_REASON_H_

#include <string>

#include "web/transfer_outcome.h"

namespace qv {

// "HTTP 404" for a final status outside 200-299, else what the transfer
// error means ("超时", "连接被重置", "速度过慢", ...). A whole answer with a
// 2xx status is "内容为空" (the only way it can fail is by being empty).
std::string DescribeTransfer(const TransferOutcome& outcome);

// Whether outcome is a whole answer with a status in 200-299.
bool IsSuccess(const TransferOutcome& outcome);

// Reasons of the workflow's own.
inline constexpr char kReasonEmpty[] = "内容为空";
inline constexpr char kReasonNameNotAllowed[] = "文件名不允许";
inline constexpr char kReasonStopped[] = "已停止";
// Also the start of "写入失败：<what the system says>".
inline constexpr char kReasonWriteFailed[] = "写入失败";

}  // namespace qv

#endif  // QV_APP_WORKFLOW_FAILURE_REASON_H_
