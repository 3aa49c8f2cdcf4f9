#include "app/window/win32/win32_report_box.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "text/wide_text_win.h"

namespace qv {
namespace {

constexpr wchar_t kOpenText[] = L"打开文件夹";
constexpr wchar_t kCloseText[] = L"确定";

// The hook that names the buttons of the next box this thread shows.
thread_local HHOOK tNamingHook = nullptr;

// The width `button` needs for its text, with the margins a push button
// keeps around it.
int WidthFor(HWND button, const wchar_t* text) {
  const HDC dc = ::GetDC(button);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(button, dc);
  return size.cx + 2 * ::GetSystemMetrics(SM_CXEDGE) + 16;
}

// A message box offers OK and Cancel; they become 打开文件夹 and 确定, and
// 打开文件夹 grows to the left when its text needs more room than the box
// gave.
LRESULT CALLBACK NameButtons(int code, WPARAM wParam, LPARAM lParam) {
  const HHOOK hook = tNamingHook;
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    const HWND open = ::GetDlgItem(box, IDOK);
    const HWND close = ::GetDlgItem(box, IDCANCEL);
    if (open != nullptr && close != nullptr) {
      ::UnhookWindowsHookEx(hook);
      tNamingHook = nullptr;
      ::SetWindowTextW(open, kOpenText);
      ::SetWindowTextW(close, kCloseText);
      RECT r;
      ::GetWindowRect(open, &r);
      ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
      const int need = WidthFor(open, kOpenText);
      if (need > r.right - r.left) {
        const int left = std::max<int>(0, r.right - need);
        ::SetWindowPos(open, nullptr, left, r.top, r.right - left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }
  return ::CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

bool ShowReportBox(HWND owner, const DownloadReport& report) {
  const std::wstring text = Wide(report.text);
  const UINT icon = report.problem ? MB_ICONWARNING : MB_ICONINFORMATION;
  if (report.folder.empty()) {
    ::MessageBoxW(owner, text.c_str(), kBoxCaption, MB_OK | icon);
    return false;
  }
  tNamingHook = ::SetWindowsHookExW(WH_CBT, NameButtons, nullptr, ::GetCurrentThreadId());
  const int answer =
      ::MessageBoxW(owner, text.c_str(), kBoxCaption, MB_OKCANCEL | MB_DEFBUTTON2 | icon);
  if (tNamingHook != nullptr) {  // no box was shown
    ::UnhookWindowsHookEx(tNamingHook);
    tNamingHook = nullptr;
  }
  return answer == IDOK;
}

}  // namespace qv
