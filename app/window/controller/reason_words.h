// Why a page or a picture failed, in the window's words: the short Chinese
// texts of the closing box ("HTTP 404", "超时", "磁盘已满", ...). Plain C++,
// UTF-8.
#ifndef QV_APP_WINDOW_CONTROLLER_REASON_WORDS_H_
#define QV_APP_WINDOW_CONTROLLER_REASON_WORDS_H_

#include <string>

#include "app/workflow/failure.h"

namespace qv {

// Never empty: "HTTP <status>" for a status, "写入失败：<detail>" for a
// write failure the system explained, else one fixed text per code.
std::string ReasonText(const Failure& failure);

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_REASON_WORDS_H_
