// The closing box of the Windows window: the report's text under a warning
// icon when something failed (else an information icon), with the buttons
// "打开文件夹" and "确定" when there is a folder to open, else "确定" alone.
// 确定 is the default button, and Esc answers it too.
#ifndef QV_APP_WINDOW_WIN32_WIN32_REPORT_BOX_H_
#define QV_APP_WINDOW_WIN32_WIN32_REPORT_BOX_H_

#include <windows.h>

#include "app/window/controller/download_report.h"

namespace qv {

// The caption of the program's boxes.
inline constexpr wchar_t kBoxCaption[] = L"提示";

// Shows the box modally over owner; true when 打开文件夹 was chosen.
bool ShowReportBox(HWND owner, const DownloadReport& report);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_REPORT_BOX_H_
