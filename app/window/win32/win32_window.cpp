#include "app/window/win32/win32_window.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

#include "app/window/win32/win32_report_box.h"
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

std::string DefaultChooseFolder(HWND owner, const std::string& current) {
  (void)current;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = L"选择保存图片的文件夹";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (chosen == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  const bool ok = ::SHGetPathFromIDListW(chosen, path);
  ::CoTaskMemFree(chosen);
  std::string folder = ok ? Utf8(path) : std::string();
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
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
  if (!hooks_.chooseFolder) {
    hooks_.chooseFolder = [this](const std::string& current) {
      return DefaultChooseFolder(hwnd_, current);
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
  RECT frame{0, 0, kClientWidth, kClientHeight + kStripHeight};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred on the screen, whatever position was stored.
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kCaption, kStyle, left, top, width,
                            height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return false;
  postTo_ = hwnd_;
  ::ShowWindow(hwnd_, show);
  ::UpdateWindow(hwnd_);
  return true;
}

void Win32Window::CreateControls() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const auto font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
  const auto make = [&](const wchar_t* kind, const wchar_t* text, DWORD style, DWORD extra, int x,
                        int y, int w, int h, int id) {
    HWND c =
        ::CreateWindowExW(extra, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    ::SendMessageW(c, WM_SETFONT, font, FALSE);
    return c;
  };
  const DWORD label = SS_NOPREFIX | SS_CENTERIMAGE;
  // The classic five, in the classic order.
  make(L"STATIC", L"BY：Tarnwick zelvic       点我看看", label | SS_LEFT | SS_NOTIFY, 0, 16, 296,
       512, 32, kCreditLabel);
  make(L"STATIC", L"Quorvel商品图片下载工具", label | SS_CENTER, 0, 56, 16, 456, 48, kTitleLabel);
  make(L"BUTTON", L"下载", BS_PUSHBUTTON | WS_TABSTOP, 0, 144, 208, 248, 64, kDownloadButton);
  make(L"STATIC", L"URL：", label | SS_CENTER, 0, 40, 88, 88, 64, kUrlLabel);
  HWND box = make(L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 128, 88,
                  392, 64, kAddressBox);
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);  // no length limit
  // The activity row, between the button and the credit label.
  HWND bar = make(PROGRESS_CLASSW, L"", 0, 0, 16, 275, 200, 18, kProgressBar);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, 1);
  ::ShowWindow(bar, SW_HIDE);  // shown from the first download on
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, 0, 222, 275, 218, 18,
       kProgressLine);
  HWND stop =
      make(L"BUTTON", L"停止", BS_PUSHBUTTON | WS_TABSTOP, 0, 448, 272, 80, 24, kStopButton);
  ::ShowWindow(stop, SW_HIDE);
  // The settings strip below the classic area.
  const int y = kClientHeight;
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_CENTERIMAGE, 0, 8,
       y + 5, 300, 20, kFolderLabel);
  make(L"BUTTON", L"更改…", BS_PUSHBUTTON | WS_TABSTOP, 0, 312, y + 3, 64, 24, kChangeFolder);
  HWND skip = make(L"BUTTON", L"跳过已存在的图片", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, y + 31, 150,
                   20, kSkipExisting);
  HWND checks = make(L"BUTTON", L"不检查证书（不安全）", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 170,
                     y + 31, 200, 20, kSkipCertificateChecks);
  ShowBaseFolder(controller_->BaseFolder());
  ::SendMessageW(skip, BM_SETCHECK, controller_->SkipExisting() ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessageW(checks, BM_SETCHECK,
                 controller_->SkipCertificateChecks() ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SetFocus(box);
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
  hooks_.showMessage(text, caption);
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

bool Win32Window::ShowReport(const DownloadReport& report) { return hooks_.showReport(report); }

bool Win32Window::OpenFolder(const std::string& path) { return hooks_.open(path); }

bool Win32Window::OpenWebPage(const std::string& address) { return hooks_.open(address); }

std::string Win32Window::ChooseFolder(const std::string& current) {
  return hooks_.chooseFolder(current);
}

void Win32Window::ShowBaseFolder(const std::string& folder) {
  ::SetWindowTextW(control(kFolderLabel), Wide("保存到：" + folder).c_str());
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
