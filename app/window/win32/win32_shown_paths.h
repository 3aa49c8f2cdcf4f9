// Paths as the Windows window shows them: with backslashes. The controller
// keeps them with '/', which the file layer takes too.
#ifndef QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_
#define QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_

#include <string>
#include <string_view>

namespace qv {

std::string WithBackslashes(std::string_view path);

// The closing box's text (download_report.h) with the paths in it turned:
// the folder of "保存位置：" and "无法写入文件夹：", and the picture of
// "未保存：<folder>/<name>：<reason>". Addresses and counts ("商品 2/3")
// stay as they are.
std::string ReportTextWithBackslashes(std::string_view text);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_SHOWN_PATHS_H_
