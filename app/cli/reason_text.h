// The workflow's failure reasons in the user's language.
//
// The workflow words its reasons in Chinese, as the window shows them
// ("超时", "磁盘已满", "写入失败：<what the system says>"). The command line
// maps each to its English text and looks that up in its catalogue
// (messages.h). "HTTP 404" is the same in every language and stays as it is,
// as does a reason this does not know.
#ifndef QV_APP_CLI_REASON_TEXT_H_
#define QV_APP_CLI_REASON_TEXT_H_

#include <string>
#include <string_view>

namespace qv {

std::string LocalReason(std::string_view reason);

}  // namespace qv

#endif  // QV_APP_CLI_REASON_TEXT_H_
