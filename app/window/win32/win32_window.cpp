#include "app/window/win32/win32_window.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/window/win32/win32_accessible_name.h"
#include "app/window/win32/win32_dpi.h"
#include "app/window/win32/win32_folder_picker.h"
#include "app/window/win32/win32_report_box.h"
#include "app/window/win32/win32_shown_paths.h"
#include "text/wide_text_win.h"

namespace qv {
namespace {

constexpr wchar_t kClassName[] = L"QvpicsMainWindow";
constexpr wchar_t kCaption[] = L"Quorvel商品详情图片下载";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// What the worker posts to the window. lParam: a Task to run and delete.
constexpr UINT kTask = WM_APP + 1;
using Task = std::function<void()>;

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), int(text.size()))));
  return text;
}

// ShellExecuteW tells success by a value above 32.
bool DefaultOpen(const std::string& target) {
  std::string native = target;
  // A folder in the system's own form; a web address as it is.
  if (native.find("://") == std::string::npos)
    std::replace(native.begin(), native.end(), '/', '\\');
  const HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", Wide(native).c_str(), nullptr, nullptr, SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// Where each control goes at 96 DPI, scaled for the window's DPI.
struct Place {
  Win32Window::Control id;
  int x, y, width, height;
};
constexpr int kStrip = Win32Window::kClientHeight;  // the top of the settings strip
constexpr Place kPlaces[] = {
    {Win32Window::kUrlLabel, 40, 88, 88, 64},
    {Win32Window::kAddressBox, 128, 88, 392, 64},
    {Win32Window::kDownloadButton, 144, 208, 248, 64},
    {Win32Window::kProgressBar, 16, 275, 200, 18},
    {Win32Window::kProgressLine, 222, 275, 218, 18},
    {Win32Window::kStopButton, 448, 272, 80, 24},
    {Win32Window::kCreditLabel, 16, 296, 512, 32},
    {Win32Window::kTitleLabel, 56, 16, 456, 48},
    {Win32Window::kFolderLabel, 8, kStrip + 5, 300, 20},
    {Win32Window::kChangeFolder, 312, kStrip + 3, 64, 24},
    {Win32Window::kSkipExisting, 8, kStrip + 31, 150, 20},
    {Win32Window::kSkipCertificateChecks, 170, kStrip + 31, 200, 20},
};

// The address box keeps its lines, but Enter, Tab and Esc go to the
// window as from any other control: Enter downloads, Tab moves on, Esc
// stops. Ctrl+Enter still makes a new line.
LRESULT CALLBACK AddressBoxProcedure(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = ::DefSubclassProc(box, message, w, l);
    const MSG* key = reinterpret_cast<const MSG*>(l);
    if (key != nullptr && key->message == WM_KEYDOWN &&
        (key->wParam == VK_TAB || key->wParam == VK_ESCAPE ||
         (key->wParam == VK_RETURN && ::GetKeyState(VK_CONTROL) >= 0))) {
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    }
    return code;
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(box, AddressBoxProcedure, id);
  return ::DefSubclassProc(box, message, w, l);
}

// The credit label is reached with Tab (a click does not take the focus),
// shows a focus frame then, and Enter or Space opens the page as a click
// does.
LRESULT CALLBACK CreditLabelProcedure(HWND label, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                      DWORD_PTR) {
  switch (message) {
    case WM_NCDESTROY: ::RemoveWindowSubclass(label, CreditLabelProcedure, id); break;
    case WM_GETDLGCODE: {
      const MSG* key = reinterpret_cast<const MSG*>(l);
      if (key != nullptr && key->message == WM_KEYDOWN &&
          (key->wParam == VK_RETURN || key->wParam == VK_SPACE)) {
        return DLGC_WANTMESSAGE;
      }
      return DLGC_STATIC;
    }
    case WM_KEYDOWN:
      if ((w == VK_RETURN || w == VK_SPACE) && !(l & (1 << 30))) {  // not held down
        ::SendMessageW(::GetParent(label), WM_COMMAND,
                       MAKEWPARAM(Win32Window::kCreditLabel, STN_CLICKED),
                       reinterpret_cast<LPARAM>(label));
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: ::InvalidateRect(label, nullptr, TRUE); break;
    case WM_PAINT:
      if (::GetFocus() == label) {
        const LRESULT result = ::DefSubclassProc(label, message, w, l);
        const HDC dc = ::GetDC(label);
        RECT r;
        ::GetClientRect(label, &r);
        const HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        const std::wstring text = TextOf(label);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::SelectObject(dc, old);
        RECT frame{r.left, (r.bottom - size.cy) / 2 - 1, std::min<LONG>(r.right, size.cx + 2),
                   (r.bottom + size.cy) / 2 + 1};
        ::DrawFocusRect(dc, &frame);
        ::ReleaseDC(label, dc);
        return result;
      }
      break;
  }
  return ::DefSubclassProc(label, message, w, l);
}

}  // namespace

Win32Window::Win32Window(Win32WindowHooks hooks)
    : hooks_(std::move(hooks)), settings_(hooks_.settingsFile) {
  if (!hooks_.runner) hooks_.runner = WorkflowRunner();
  if (!hooks_.open) hooks_.open = DefaultOpen;
  if (!hooks_.showMessage) {
    hooks_.showMessage = [this](const std::string& text, const std::string& caption) {
      ::MessageBoxW(hwnd_, Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
    };
  }
  if (!hooks_.showReport) {
    hooks_.showReport = [this](const DownloadReport& report) {
      return ShowReportBox(hwnd_, report);
    };
  }
  if (!hooks_.messageFont) hooks_.messageFont = MessageFontAt;
  if (!hooks_.chooseFolder) {
    hooks_.chooseFolder = [this](const std::string& current) {
      return ChooseFolderWithShellDialog(hwnd_, current);
    };
  }
  WindowView& view = *this;
  controller_ = std::make_unique<WindowController>(view, settings_, hooks_.runner);
}

Win32Window::~Win32Window() {
  // A download still running stops; what its worker posted is dropped.
  controller_.reset();
  if (hwnd_ != nullptr) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
  if (font_ != nullptr) ::DeleteObject(font_);  // the window went without WM_DESTROY here
  MSG message;
  while (::PeekMessageW(&message, nullptr, kTask, kTask, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(message.lParam);
  }
}

bool Win32Window::Create(int show) {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &Win32Window::Procedure;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    c.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = kClassName;
    return ::RegisterClassExW(&c) != 0;
  }();
  if (!registered) return false;
  hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kCaption, kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, kClientWidth, kClientHeight + kStripHeight, nullptr,
                            nullptr, ::GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return false;
  postTo_ = hwnd_;
  // Laid out for the DPI of where it opened, centred on the screen.
  Layout(DpiOfWindow(hwnd_));
  RECT frame = FrameFor();
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  ::SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(hwnd_, show);
  ::UpdateWindow(hwnd_);
  return true;
}

RECT Win32Window::FrameFor() const {
  RECT frame{0, 0, Scaled(kClientWidth, scale_), Scaled(kClientHeight + kStripHeight, scale_)};
  AdjustFrameForDpi(&frame, kStyle, 0, dpi_);
  return frame;
}

void Win32Window::Layout(UINT dpi) {
  dpi_ = dpi;
  const LOGFONTW message = hooks_.messageFont(dpi);
  // A message font larger than the usual 9 points (12 pixels at 96 DPI),
  // as "make text bigger" gives, grows the whole layout by as much.
  const int fontHeight = std::abs(static_cast<int>(message.lfHeight));
  const int usual = Scaled(kUsualFontHeight, dpi);
  scale_ = fontHeight > usual
               ? static_cast<UINT>(::MulDiv(static_cast<int>(dpi), fontHeight, usual))
               : dpi;
  const HFONT font = ::CreateFontIndirectW(&message);
  for (const Place& p : kPlaces) {
    HWND c = control(p.id);
    ::SetWindowPos(c, nullptr, Scaled(p.x, scale_), Scaled(p.y, scale_), Scaled(p.width, scale_),
                   Scaled(p.height, scale_), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
}

void Win32Window::CreateControls() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Placed and given their font by Layout, once the window knows its DPI.
  const auto make = [&](const wchar_t* kind, const wchar_t* text, DWORD style, DWORD extra,
                        int id) {
    return ::CreateWindowExW(extra, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  const DWORD label = SS_NOPREFIX | SS_CENTERIMAGE;
  // Made in the order Tab goes: the box, 下载, 停止, the credit label, then
  // the settings strip. "URL：" comes just before the box, which a screen
  // reader takes for the box's label.
  make(L"STATIC", L"URL：", label | SS_CENTER, 0, kUrlLabel);
  HWND box = make(L"EDIT", L"", ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                  WS_EX_CLIENTEDGE, kAddressBox);
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);  // no length limit
  ::SetWindowSubclass(box, AddressBoxProcedure, 0, 0);
  make(L"BUTTON", L"下载", BS_PUSHBUTTON | WS_TABSTOP, 0, kDownloadButton);
  // The activity row, between the button and the credit label.
  HWND bar = make(PROGRESS_CLASSW, L"", 0, 0, kProgressBar);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, 1);
  ::ShowWindow(bar, SW_HIDE);  // shown from the first download on
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, 0, kProgressLine);
  HWND stop = make(L"BUTTON", L"停止", BS_PUSHBUTTON | WS_TABSTOP, 0, kStopButton);
  ::ShowWindow(stop, SW_HIDE);
  HWND credit = make(L"STATIC", L"BY：Tarnwick zelvic       点我看看",
                     label | SS_LEFT | SS_NOTIFY | WS_TABSTOP, 0, kCreditLabel);
  ::SetWindowSubclass(credit, CreditLabelProcedure, 0, 0);
  make(L"STATIC", L"Quorvel商品图片下载工具", label | SS_CENTER, 0, kTitleLabel);
  // The settings strip below the top area.
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_CENTERIMAGE, 0,
       kFolderLabel);
  make(L"BUTTON", L"更改…", BS_PUSHBUTTON | WS_TABSTOP, 0, kChangeFolder);
  HWND skip = make(L"BUTTON", L"跳过已存在的图片", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kSkipExisting);
  HWND checks = make(L"BUTTON", L"不检查证书（不安全）", BS_AUTOCHECKBOX | WS_TABSTOP, 0,
                     kSkipCertificateChecks);
  // What a screen reader says for the box and the bar.
  SetAccessibleName(box, L"商品网址");
  SetAccessibleName(bar, L"下载进度");
  ShowBaseFolder(controller_->BaseFolder());
  ::SendMessageW(skip, BM_SETCHECK, controller_->SkipExisting() ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessageW(checks, BM_SETCHECK,
                 controller_->SkipCertificateChecks() ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SetFocus(box);
  focus_ = box;
}

void Win32Window::SetAddresses(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& a : addresses) text += (text.empty() ? "" : " ") + a;
  ::SetWindowTextW(control(kAddressBox), Wide(text).c_str());
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) {
    if (message == kTask) delete reinterpret_cast<Task*>(l);
    return ::DefWindowProcW(hwnd, message, w, l);
  }
  return self->Handle(message, w, l);
}

LRESULT Win32Window::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: CreateControls(); return 0;
    case WM_ACTIVATE:
      // Focus goes back where it was when the window went inactive (a box
      // came up, another program was used).
      if (LOWORD(w) == WA_INACTIVE) {
        const HWND focused = ::GetFocus();
        if (focused != nullptr && ::IsChild(hwnd_, focused)) focus_ = focused;
      } else if (!HIWORD(w)) {  // not minimised
        HWND target = focus_;
        if (target == nullptr || !::IsWindowVisible(target) || !::IsWindowEnabled(target)) {
          target = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        }
        if (target != nullptr) ::SetFocus(target);
        return 0;
      }
      break;
    case WM_GETMINMAXINFO: {
      // The window keeps the size of its layout, also where that is larger
      // than the screen.
      const RECT frame = FrameFor();
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMaxTrackSize.x = std::max<LONG>(limits->ptMaxTrackSize.x, frame.right - frame.left);
      limits->ptMaxTrackSize.y = std::max<LONG>(limits->ptMaxTrackSize.y, frame.bottom - frame.top);
      return 0;
    }
    case WM_DPICHANGED: {
      // Laid out again for the new DPI, in the rectangle Windows suggests.
      Layout(HIWORD(w));
      const RECT* r = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // Ticked, the certificate box says so in red.
      if (reinterpret_cast<HWND>(l) == control(kSkipCertificateChecks) &&
          controller_->SkipCertificateChecks()) {
        const HDC dc = reinterpret_cast<HDC>(w);
        ::SetTextColor(dc, RGB(0xC0, 0, 0));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      const int code = HIWORD(w);
      if (id == IDOK || (id == kDownloadButton && code == BN_CLICKED)) {
        // Enter anywhere but on another button, or a click.
        if (::IsWindowEnabled(control(kDownloadButton))) {
          controller_->OnDownloadClicked(Utf8(TextOf(control(kAddressBox))));
        }
      } else if (id == IDCANCEL || (id == kStopButton && code == BN_CLICKED)) {
        controller_->OnStopClicked();
      } else if (id == kChangeFolder && code == BN_CLICKED) {
        controller_->OnChangeFolderClicked();
      } else if (id == kSkipExisting && code == BN_CLICKED) {
        controller_->OnSkipExistingChanged(
            ::SendMessageW(control(kSkipExisting), BM_GETCHECK, 0, 0) == BST_CHECKED);
      } else if (id == kSkipCertificateChecks && code == BN_CLICKED) {
        controller_->OnSkipCertificateChecksChanged(
            ::SendMessageW(control(kSkipCertificateChecks), BM_GETCHECK, 0, 0) == BST_CHECKED);
        ::InvalidateRect(control(kSkipCertificateChecks), nullptr, TRUE);
      } else if (id == kCreditLabel && code == STN_CLICKED) {
        controller_->OnCreditClicked();  // as the button goes down
      }
      return 0;
    }
    case kTask: {
      const std::unique_ptr<Task> task(reinterpret_cast<Task*>(l));
      (*task)();
      return 0;
    }
    case WM_CLOSE:
      // During a download the window goes once the worker has ended, without
      // a box.
      if (controller_->OnCloseRequested()) ::DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      if (font_ != nullptr) {
        ::DeleteObject(font_);
        font_ = nullptr;
      }
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hwnd_, message, w, l);
}

void Win32Window::Post(std::function<void()> task) {
  auto* posted = new Task(std::move(task));
  if (!::PostMessageW(postTo_.load(), kTask, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void Win32Window::ShowMessage(const std::string& text, const std::string& caption) {
  hooks_.showMessage(MessageWithBackslashes(text), caption);
}

void Win32Window::SetDownloading(bool downloading) {
  for (const Control id :
       {kAddressBox, kDownloadButton, kChangeFolder, kSkipExisting, kSkipCertificateChecks}) {
    ::EnableWindow(control(id), !downloading);
  }
  if (downloading) {
    ::ShowWindow(control(kProgressBar), SW_SHOW);
    ::SetFocus(control(kStopButton));
  } else {
    ::SetFocus(control(kAddressBox));
  }
}

void Win32Window::SetStopButton(StopButton state) {
  HWND stop = control(kStopButton);
  ::EnableWindow(stop, state == StopButton::kUsable);
  ::ShowWindow(stop, state == StopButton::kHidden ? SW_HIDE : SW_SHOW);
}

void Win32Window::ShowProgress(const ProgressBar& bar, const std::string& line) {
  // The native bar has no text, and nothing counted yet leaves it empty.
  HWND progress = control(kProgressBar);
  ::SendMessageW(progress, PBM_SETRANGE32, 0, std::max(1, bar.maximum));
  ::SendMessageW(progress, PBM_SETPOS, bar.value, 0);
  ::SetWindowTextW(control(kProgressLine), Wide(line).c_str());
}

bool Win32Window::ShowReport(const DownloadReport& report) {
  DownloadReport shown = report;
  shown.text = MessageWithBackslashes(report.text);
  return hooks_.showReport(shown);
}

bool Win32Window::OpenFolder(const std::string& path) { return hooks_.open(path); }

bool Win32Window::OpenWebPage(const std::string& address) { return hooks_.open(address); }

std::string Win32Window::ChooseFolder(const std::string& current) {
  return hooks_.chooseFolder(current);
}

void Win32Window::ShowBaseFolder(const std::string& folder) {
  ::SetWindowTextW(control(kFolderLabel), Wide("保存到：" + WithBackslashes(folder)).c_str());
}

void Win32Window::Close() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

int Win32Window::RunMessageLoop(HWND dialog) {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace qv
