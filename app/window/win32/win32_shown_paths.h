// Paths as the Windows window shows them: with backslashes. The controller
// keeps them with '/', which the file layer takes too.
#ifndef QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_
#define QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_

#include <string>
#include <string_view>

namespace qv {

std::string WithBackslashes(std::string_view path);

// A box's text with the paths in it turned: in the closing box
// (download_report.h) the folder of "保存位置：" and "无法写入文件夹：" and
// the picture of "未保存：<folder>/<name>：<reason>", and the folder of
// "无法打开文件夹：". Addresses and counts ("商品 2/3") stay as they are.
std::string MessageWithBackslashes(std::string_view text);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_
