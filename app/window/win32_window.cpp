/*
 * A fixed-size window for downloading product pictures: an address box, a download button, a
 * progress row with a stop button, and a strip for the save folder and the skip option. A click
 * splits and checks the addresses, then one worker thread calls the runner hook for each address
 * in turn and posts product-started, progress and finished messages back to the window's thread.
 * The window thread updates the bar and line, then joins the worker and shows the report. Hooks
 * left empty get defaults in the constructor, which also loads the settings. Create must come
 * before SetAddresses and RunMessageLoop.
 */
#include "app/window/win32_window.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "app/window/win32_report_box.h"
#include "app/window/window_links.h"
#include "app/workflow/page_address.h"
#include "app/workflow/picture_folder.h"
#include "text/wide_text.h"

namespace qv {
namespace {

constexpr wchar_t kClassName[] = L"QvpicsMainWindow";
constexpr wchar_t kCaption[] = L"Quorvel商品详情图片下载";
// Without a sizing border or maximize box, the window keeps the client size that Create computes.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Messages the worker posts to the window.
constexpr UINT kProductStarted = WM_APP + 1;  // wParam: the product's number
// The ProgressMessage is made on the heap by ProductObserver::OnProgress and deleted by whoever
// takes it off the queue: Handle, Procedure once no object is attached, or the destructor's drain.
constexpr UINT kProgress = WM_APP + 2;        // lParam: a ProgressMessage to delete
constexpr UINT kWorkerFinished = WM_APP + 3;

// Pairs the product's index with a copy of its progress, so one LPARAM carries both across
// threads.
struct ProgressMessage {
  int product;
  DownloadProgress progress;
};

// The buffer is one longer than the length to leave room for the terminator, then cut to what was
// copied, so the result has no trailing null.
std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), int(text.size()))));
  return text;
}

// The pieces of the box's text between blanks and line breaks, in order.
std::vector<std::string> SplitAddresses(const std::wstring& text) {
  std::vector<std::string> addresses;
  std::wstring piece;
  // The appended blank flushes the last piece inside the loop. Runs of blanks give no empty
  // entries: "a  b" gives {"a","b"}.
  for (const wchar_t c : text + L' ') {
    // The ideographic space U+3000 is listed by itself, so it separates addresses whatever
    // iswspace says of it.
    if (!std::iswspace(c) && c != L'\u3000') {
      piece += c;
    } else if (!piece.empty()) {
      addresses.push_back(Utf8(piece));
      piece.clear();
    }
  }
  return addresses;
}

// "商品 2/5 " while several products download, else nothing.
std::string ProductPrefix(int product, int count) {
  // The product index is zero-based: product 1 of 5 gives "商品 2/5 ". A single product gets no
  // prefix.
  return count > 1 ? "商品 " + std::to_string(product + 1) + "/" + std::to_string(count) + " "
                   : std::string();
}

// The default runner runs on the worker thread and builds a fresh DownloadWorkflow for each
// address from the window's choices. It returns the workflow's summary.
Win32DownloadRunner WorkflowRunner() {
  return [](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            bool skipExisting, const std::string& baseFolder) {
    DownloadSettings settings;
    settings.abort = abort;
    settings.skipExisting = skipExisting;
    settings.baseFolder = baseFolder;
    DownloadWorkflow workflow(observer, settings);
    return workflow.OnDownloadClicked(address);
  };
}

// %APPDATA%\qvpics\qvpics.ini, its folder made when missing.
std::wstring DefaultSettingsFile() {
  // If the folder cannot be got, file stays empty and SaveSettings writes nothing. roaming is
  // freed whether or not the call succeeded.
  PWSTR roaming = nullptr;
  std::wstring file;
  if (SUCCEEDED(
          ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
    const std::wstring folder = std::wstring(roaming) + L"\\qvpics";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    file = folder + L"\\qvpics.ini";
  }
  ::CoTaskMemFree(roaming);
  return file;
}

void DefaultOpen(const std::string& target) {
  ::ShellExecuteW(nullptr, L"open", Wide(target).c_str(), L"", L"", SW_SHOW);
}

// Returns the chosen folder with '/' separators, or empty when the dialog is cancelled or gives no
// file-system path. ChooseFolder keeps the old folder in that case.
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
  // This matches the '/' that StartDownloads tests for and appends when it builds the imgs folder.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

}  // namespace

// Carries one product's progress over to the window's thread.
class Win32Window::ProductObserver : public DownloadObserver {
 public:
  // One is made per product, on the worker thread, and lives only while that product's runner call
  // runs.
  ProductObserver(HWND window, int product) : window_(window), product_(product) {}
  // Left empty because the window turns its controls off and on itself, through SetDownloading on
  // its own thread.
  void DisableControls() override {}
  void OnProgress(const DownloadProgress& progress) override {
    auto* message = new ProgressMessage{product_, progress};
    // If the post fails, no handler will ever see the message, so it is freed here.
    if (!::PostMessageW(window_, kProgress, 0, reinterpret_cast<LPARAM>(message))) delete message;
  }
  // The summary the runner returns holds what this message says.
  void ShowMessage(const std::string&, const std::string&) override {}
  void EnableControls() override {}

 private:
  HWND window_;
  int product_;
};

// The default hooks capture this and read hwnd_ when called, so they point at the window only
// after Create. The settings load here, before any control exists; CreateControls applies them
// later.
Win32Window::Win32Window(Win32WindowHooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.runner) hooks_.runner = WorkflowRunner();
  if (!hooks_.open) hooks_.open = DefaultOpen;
  if (!hooks_.showMessage) {
    hooks_.showMessage = [this](const std::string& text) {
      ::MessageBoxW(hwnd_, Wide(text).c_str(), kBoxCaption, MB_OK);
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
  settingsFile_ = hooks_.settingsFile.empty() ? DefaultSettingsFile() : Wide(hooks_.settingsFile);
  LoadSettings();
}

// Order matters. Setting abort_ and joining first means the worker no longer touches runs_ or
// posts. Clearing the user data then keeps Procedure from calling into this object while the
// window is destroyed.
Win32Window::~Win32Window() {
  abort_ = true;
  if (worker_.joinable()) worker_.join();
  if (hwnd_ != nullptr) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
  // Progress the worker posted and nobody read.
  MSG message;
  // Removes only kProgress messages of this thread's queue, freeing each payload.
  while (::PeekMessageW(&message, nullptr, kProgress, kProgress, PM_REMOVE)) {
    delete reinterpret_cast<ProgressMessage*>(message.lParam);
  }
}

bool Win32Window::Create(int show) {
  // The class is registered once per process. If that fails, every later Create returns false.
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
  // The client area is the original area plus the settings strip. AdjustWindowRectEx grows it to
  // the outer size the caption and border need for this style.
  RECT frame{0, 0, kClientWidth, kClientHeight + kStripHeight};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred on the screen, whatever position was stored.
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // this is passed as the creation parameter that Procedure picks up on WM_NCCREATE.
  // WS_EX_CONTROLPARENT lets dialog keyboard navigation reach the child controls.
  hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kCaption, kStyle, left, top, width,
                            height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  // WM_CREATE is handled inside CreateWindowExW, so the controls exist once it returns.
  if (hwnd_ == nullptr) return false;
  ::ShowWindow(hwnd_, show);
  ::UpdateWindow(hwnd_);
  return true;
}

// Runs from WM_CREATE. Each control's id goes in as its HMENU, which is how WM_COMMAND tells the
// controls apart.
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
  // SS_NOPREFIX shows '&' as written. SS_CENTERIMAGE centres a single line of text vertically.
  const DWORD label = SS_NOPREFIX | SS_CENTERIMAGE;
  // The original five, in the original order.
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
  // Long progress lines end in an ellipsis instead of wrapping.
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, 0, 222, 275, 218, 18,
       kProgressLine);
  HWND stop =
      make(L"BUTTON", L"停止", BS_PUSHBUTTON | WS_TABSTOP, 0, 448, 272, 80, 24, kStopButton);
  ::ShowWindow(stop, SW_HIDE);
  // The settings strip below the original area.
  const int y = kClientHeight;
  // A long folder path is shortened in the middle, keeping its end visible.
  make(L"STATIC", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_CENTERIMAGE, 0, 8,
       y + 5, 300, 20, kFolderLabel);
  make(L"BUTTON", L"更改…", BS_PUSHBUTTON | WS_TABSTOP, 0, 312, y + 3, 64, 24, kChangeFolder);
  HWND skip = make(L"BUTTON", L"跳过已存在的图片", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 388, y + 5, 150,
                   20, kSkipExisting);
  // The constructor already loaded the settings, so the label and the checkbox start from the
  // file's values.
  ShowBaseFolder();
  ::SendMessageW(skip, BM_SETCHECK, skipExisting_ ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SetFocus(box);
}

// The addresses are joined with single blanks, which SplitAddresses splits again. An empty list
// clears the box.
void Win32Window::SetAddresses(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& a : addresses) text += (text.empty() ? "" : " ") + a;
  ::SetWindowTextW(control(kAddressBox), Wide(text).c_str());
}

// Before WM_NCCREATE, and after WM_DESTROY clears it, the user data is zero, so messages go to
// DefWindowProcW.
LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) {
    // A progress post that arrives with no object attached still owns its payload and is freed
    // here.
    if (message == kProgress) delete reinterpret_cast<ProgressMessage*>(l);
    return ::DefWindowProcW(hwnd, message, w, l);
  }
  return self->Handle(message, w, l);
}

LRESULT Win32Window::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: CreateControls(); return 0;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      const int code = HIWORD(w);
      // IDOK comes from IsDialogMessageW on Enter. Checking that the button is enabled makes Enter
      // do nothing during a download.
      if (id == IDOK || (id == kDownloadButton && code == BN_CLICKED)) {
        // Enter anywhere but on another button, or a click.
        if (::IsWindowEnabled(control(kDownloadButton))) OnDownloadClicked();
      } else if (id == IDCANCEL || (id == kStopButton && code == BN_CLICKED)) {
        // IDCANCEL comes from Escape, which stops only a running download.
        if (busy_) Stop();
      } else if (id == kChangeFolder && code == BN_CLICKED) {
        ChooseFolder();
      } else if (id == kSkipExisting && code == BN_CLICKED) {
        SaveSettings();
      } else if (id == kCreditLabel && code == STN_CLICKED) {
        hooks_.open(kProfileAddress);  // as the button goes down
      }
      return 0;
    }
    // wParam carries the product's index, as the worker posted it.
    case kProductStarted: OnProductStarted(static_cast<int>(w)); return 0;
    case kProgress: {
      const auto* m = reinterpret_cast<ProgressMessage*>(l);
      OnProgress(m->product, m->progress);
      delete m;
      return 0;
    }
    case kWorkerFinished: OnWorkerFinished(); return 0;
    case WM_CLOSE:
      // While the worker runs, closing only asks it to abort. OnWorkerFinished destroys the window
      // once the worker's last message arrives.
      if (busy_ && worker_.joinable()) {
        // Goes once the worker has ended, without a box.
        closing_ = true;
        abort_ = true;
        return 0;
      }
      ::DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      // Clearing the user data sends later posts to Procedure's no-object branch.
      // PostQuitMessage(0) ends RunMessageLoop.
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hwnd_, message, w, l);
}

void Win32Window::OnDownloadClicked() {
  // Also ignores clicks once a close has been asked for.
  if (busy_ || closing_) return;  // a second click before the controls went off
  const std::vector<std::string> addresses = SplitAddresses(TextOf(control(kAddressBox)));
  if (addresses.empty()) {
    hooks_.showMessage("请输入qv网址");
    return;
  }
  // Every address is checked before the first download starts.
  std::string bad;
  for (const std::string& address : addresses) {
    // Every bad address is collected, so a single box lists them all.
    if (CheckPageAddress(address) != AddressProblem::kNone) bad += "网址无效：" + address + "\n";
  }
  if (!bad.empty()) {
    hooks_.showMessage(bad + "请输入以 http:// 或 https:// 开头的商品网址。");
    return;
  }
  StartDownloads(addresses);
}

void Win32Window::StartDownloads(const std::vector<std::string>& addresses) {
  // runs_ is refilled before the worker starts. Only the worker touches it until it is joined in
  // OnWorkerFinished or the destructor.
  runs_.clear();
  for (const std::string& address : addresses) {
    ProductRun run;
    run.address = address;
    runs_.push_back(std::move(run));
  }
  productCount_ = static_cast<int>(runs_.size());
  // -1 makes OnProgress ignore anything that comes before the first kProductStarted.
  currentProduct_ = -1;
  // For example, base "D:/p" and base "D:/p/" both give "D:/p/imgs".
  imgsFolder_ = baseFolder_ + (baseFolder_.ends_with('/') ? "imgs" : "/imgs");
  // The checkbox is read here, so the worker never touches a control.
  const bool skip = ::SendMessageW(control(kSkipExisting), BM_GETCHECK, 0, 0) == BST_CHECKED;
  abort_ = false;
  busy_ = true;
  SetDownloading(true);
  // A copy of the handle, because WM_DESTROY sets hwnd_ to null.
  const HWND window = hwnd_;
  worker_ = std::thread([this, window, skip, base = baseFolder_, runner = hooks_.runner] {
    // abort_ is tested before each product, so Stop skips those not yet begun; their runs keep
    // started false.
    for (size_t i = 0; i < runs_.size() && !abort_; ++i) {
      ::PostMessageW(window, kProductStarted, i, 0);
      ProductObserver observer(window, static_cast<int>(i));
      runs_[i].started = true;
      runs_[i].summary = runner(runs_[i].address, &observer, &abort_, skip, base);
    }
    ::PostMessageW(window, kWorkerFinished, 0, 0);
  });
}

// This only raises the flag; the runner sees it through its pointer. The worker still posts
// kWorkerFinished, and the report follows then.
void Win32Window::Stop() {
  abort_ = true;
  ::EnableWindow(control(kStopButton), FALSE);
  ::SetWindowTextW(control(kProgressLine), L"正在停止…");
}

void Win32Window::OnProductStarted(int product) {
  // After a stop, late messages leave "正在停止…" in place.
  if (closing_ || abort_) return;
  currentProduct_ = product;
  mainDone_ = mainCount_ = descriptionDone_ = descriptionCount_ = 0;
  ::SendMessageW(control(kProgressBar), PBM_SETRANGE32, 0, 1);
  ::SendMessageW(control(kProgressBar), PBM_SETPOS, 0, 0);
  ::SetWindowTextW(control(kProgressLine), Wide(ProductPrefix(product, productCount_)).c_str());
}

void Win32Window::OnProgress(int product, const DownloadProgress& progress) {
  // Progress from any product other than the current one is dropped.
  if (closing_ || abort_ || product != currentProduct_) return;
  const bool main = progress.phase == DownloadPhase::kMainPictures;
  int& done = main ? mainDone_ : descriptionDone_;
  (main ? mainCount_ : descriptionCount_) = progress.count;
  // Each phase's count takes the latest value, and its done never goes down. With main 4 and
  // description 6, the range is 10 and the position is the sum done. max(1, …) keeps the range
  // non-empty before any counts arrive.
  done = std::max(done, progress.done);
  ::SendMessageW(control(kProgressBar), PBM_SETRANGE32, 0,
                 std::max(1, mainCount_ + descriptionCount_));
  ::SendMessageW(control(kProgressBar), PBM_SETPOS, mainDone_ + descriptionDone_, 0);
  // For example, the prefix, the phase's folder name and " 3/10", followed by the names still in
  // flight.
  std::string line = ProductPrefix(product, productCount_) + PhaseFolderName(progress.phase) + " " +
                     std::to_string(progress.done) + "/" + std::to_string(progress.count);
  for (const std::string& name : progress.inFlight) line += " " + name;
  ::SetWindowTextW(control(kProgressLine), Wide(line).c_str());
}

void Win32Window::OnWorkerFinished() {
  // The worker has posted its last message, so the join returns at once.
  if (worker_.joinable()) worker_.join();
  if (closing_) {
    busy_ = false;
    ::DestroyWindow(hwnd_);
    return;
  }
  // Read after the join, so it reflects any Stop or close before the worker ended.
  const bool stopped = abort_;
  ::ShowWindow(control(kStopButton), SW_HIDE);
  HWND bar = control(kProgressBar);
  if (!stopped) {
    // With FALSE, PBM_GETRANGE returns the upper limit, so the bar shows full on success.
    const int top = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    ::SendMessageW(bar, PBM_SETPOS, top, 0);
  }
  ::SetWindowTextW(control(kProgressLine), stopped ? L"已停止" : L"完成");
  // The controls come back once the box has been read.
  const DownloadReport report = MakeDownloadReport(runs_, stopped, imgsFolder_);
  // The folder opens only when the report box returns true and the report names a folder.
  if (hooks_.showReport(report) && !report.folder.empty()) hooks_.open(report.folder);
  // The controls come back, and busy_ clears, only after the box is closed.
  SetDownloading(false);
  busy_ = false;
}

void Win32Window::SetDownloading(bool downloading) {
  // The stop button is left out; SetDownloading and OnWorkerFinished show and hide it on their
  // own.
  for (const Control id : {kAddressBox, kDownloadButton, kChangeFolder, kSkipExisting}) {
    ::EnableWindow(control(id), !downloading);
  }
  if (downloading) {
    ::ShowWindow(control(kProgressBar), SW_SHOW);
    ::SetWindowTextW(control(kProgressLine), L"");
    ::EnableWindow(control(kStopButton), TRUE);
    ::ShowWindow(control(kStopButton), SW_SHOW);
    ::SetFocus(control(kStopButton));
  } else {
    ::SetFocus(control(kAddressBox));
  }
}

void Win32Window::ChooseFolder() {
  const std::string chosen = hooks_.chooseFolder(baseFolder_);
  // An empty result means the chooser was cancelled; nothing changes.
  if (chosen.empty()) return;
  baseFolder_ = chosen;
  ShowBaseFolder();
  SaveSettings();
}

void Win32Window::ShowBaseFolder() {
  ::SetWindowTextW(control(kFolderLabel), Wide("保存到：" + baseFolder_).c_str());
}

void Win32Window::LoadSettings() {
  wchar_t value[32768] = {};
  ::GetPrivateProfileStringW(L"General", L"baseFolder", L"", value, 32768, settingsFile_.c_str());
  // A missing or empty key falls back to DefaultBaseFolder.
  baseFolder_ = value[0] != L'\0' ? Utf8(value) : DefaultBaseFolder();
  wchar_t skip[16] = {};
  ::GetPrivateProfileStringW(L"General", L"skipExisting", L"", skip, 16, settingsFile_.c_str());
  // Only the exact text "true" turns the option on.
  skipExisting_ = std::wstring_view(skip) == L"true";
}

void Win32Window::SaveSettings() {
  // With no settings path, nothing is saved, and the choices last only for this run.
  if (settingsFile_.empty()) return;
  // A new file starts with the UTF-16 byte order mark: Windows then keeps
  // it in UTF-16, so a folder of any name survives; without one it would
  // be written in the ANSI code page.
  const HANDLE fresh = ::CreateFileW(settingsFile_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_NEW fails if the file exists, so an existing file keeps its content.
  if (fresh != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(fresh, "\xFF\xFE", 2, &written, nullptr);
    ::CloseHandle(fresh);
  }
  // Reads the checkbox, so the controls must already exist.
  const bool skip = ::SendMessageW(control(kSkipExisting), BM_GETCHECK, 0, 0) == BST_CHECKED;
  skipExisting_ = skip;
  ::WritePrivateProfileStringW(L"General", L"baseFolder", Wide(baseFolder_).c_str(),
                               settingsFile_.c_str());
  ::WritePrivateProfileStringW(L"General", L"skipExisting", skip ? L"true" : L"false",
                               settingsFile_.c_str());
}

// Passing the window routes Tab, Enter and Escape through IsDialogMessageW, which turns Enter into
// IDOK and Escape into IDCANCEL.
int Win32Window::RunMessageLoop(HWND dialog) {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The loop ends on WM_QUIT, whose wParam is PostQuitMessage's code, 0 here.
  return static_cast<int>(message.wParam);
}

}  // namespace qv
