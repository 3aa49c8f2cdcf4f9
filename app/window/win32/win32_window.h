// The program's one window on Windows: a plain Win32 window with the
// controls of the Qt one, and a view of the same WindowController
// (app/window/controller/window_controller.h) as the Qt window, which
// decides what the window does.
//
// Its client area is 545 x 338 pixels at 96 DPI with the five main
// controls: the credit label 标签3, the title 标签2, the download
// button 按钮1, "URL：" 标签1 and the address box 编辑框1 (several lines),
// in the system's message font on the button-face colour, in a fixed frame
// with a title bar, a system menu and a minimise box, centred on the
// screen. The band between the button and the credit label holds the
// activity row: a progress bar, a line naming the pictures being fetched,
// and 停止. A strip of two rows below holds the settings: where pictures go
// ("保存到：<folder>" with 更改…), then "跳过已存在的图片" and
// "不检查证书（不安全）" (in red while ticked). All are remembered in an INI
// file (win32_settings_store.h). Every position, size and the font follow
// the window's DPI, also when it changes (WM_DPICHANGED); a message font
// larger than usual grows the whole layout by one factor.
//
// Tab goes from the box to 下载, 停止 (while shown), the credit label (Enter
// or Space opens it), 更改… and the check boxes. When the window is
// activated again, the control that had the focus gets it back.
//
// What the worker hands over to the window's thread arrives as posted
// window messages. At the end one box sums up all products of the click
// (win32_report_box.h) and offers to open the folder.
//
// Used from the thread that created it, which must run a message loop that
// passes messages through IsDialogMessage (RunMessageLoop does), so that Tab,
// Enter and Esc work.
#ifndef QV_APP_WINDOW_WIN32_WIN32_WINDOW_H_
#define QV_APP_WINDOW_WIN32_WIN32_WINDOW_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/window/controller/window_controller.h"
#include "app/window/controller/window_view.h"
#include "app/window/win32/win32_settings_store.h"

namespace qv {

// What the window asks of the world; every member has a default.
struct Win32WindowHooks {
  DownloadRunner runner;  // default: the download workflow
  // Opens a web address or a folder (UTF-8) with the user's browser or file
  // manager; false when it could not. Default: ShellExecuteW "open".
  std::function<bool(const std::string& target)> open;
  // Shows a message with an OK button. Default: MessageBoxW.
  std::function<void(const std::string& text, const std::string& caption)> showMessage;
  // Shows the closing box; true when the user asked to open the folder.
  // Default: ShowReportBox (win32_report_box.h).
  std::function<bool(const DownloadReport& report)> showReport;
  // Asks for a folder starting at current (UTF-8); empty when cancelled.
  // Default: the shell's folder picker (win32_folder_picker.h).
  std::function<std::string(const std::string& current)> chooseFolder;
  // The system's message font at a DPI. Default: MessageFontAt
  // (win32_dpi.h).
  std::function<LOGFONTW(UINT dpi)> messageFont;
  // The INI file of the remembered choices (UTF-8 path). Default:
  // %APPDATA%\qvpics\qvpics.ini.
  std::string settingsFile;
};

class Win32Window : private WindowView {
 public:
  // The controls' identifiers (GetDlgItem).
  enum Control : int {
    kDownloadButton = 1001,  // 按钮1
    kTitleLabel = 1002,      // 标签2
    kCreditLabel = 1003,     // 标签3
    kUrlLabel = 1004,        // 标签1
    kAddressBox = 1005,      // 编辑框1
    kProgressBar = 1010,
    kProgressLine = 1011,
    kStopButton = 1012,
    kFolderLabel = 1020,
    kChangeFolder = 1021,
    kSkipExisting = 1022,
    kSkipCertificateChecks = 1023,
  };
  static constexpr int kClientWidth = 545;
  static constexpr int kClientHeight = 338;  // the top area
  static constexpr int kStripHeight = 56;    // the settings strip below it, two rows
  // The message font's height the layout is made for, at 96 DPI.
  static constexpr int kUsualFontHeight = 12;

  explicit Win32Window(Win32WindowHooks hooks = {});
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window and shows it; false when Windows refused.
  bool Create(int show = SW_SHOW);
  HWND hwnd() const { return hwnd_; }
  HWND control(Control id) const { return ::GetDlgItem(hwnd_, id); }

  // The DPI the window is laid out for.
  UINT dpi() const { return dpi_; }
  // The DPI its layout is scaled to: dpi(), or more for a large font.
  UINT layoutScale() const { return scale_; }

  // Puts addresses in the address box, separated by blanks.
  void SetAddresses(const std::vector<std::string>& addresses);
  // What every later download's session is made from (the command line).
  void SetSessionSettings(SessionSettings settings) {
    controller_->SetSessionSettings(std::move(settings));
  }
  // The folder under which imgs/ goes (UTF-8, '/').
  const std::string& BaseFolder() const { return controller_->BaseFolder(); }
  // From the click that starts a download until its closing box is closed.
  bool DownloadRunning() const { return controller_->DownloadRunning(); }

  // Runs the message loop until the window is gone; returns the exit code.
  static int RunMessageLoop(HWND dialog);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void CreateControls();
  // The window's outer rectangle around its scaled client area.
  RECT FrameFor() const;
  // Places the controls and gives them the message font for dpi.
  void Layout(UINT dpi);

  // WindowView: what the controller asks of the window.
  void Post(std::function<void()> task) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void SetDownloading(bool downloading) override;
  void SetStopButton(StopButton state) override;
  void ShowProgress(const ProgressBar& bar, const std::string& line) override;
  bool ShowReport(const DownloadReport& report) override;
  bool OpenFolder(const std::string& path) override;
  bool OpenWebPage(const std::string& address) override;
  std::string ChooseFolder(const std::string& current) override;
  void ShowBaseFolder(const std::string& folder) override;
  void Close() override;

  Win32WindowHooks hooks_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  UINT scale_ = 96;
  HFONT font_ = nullptr;  // the controls' font, owned
  HWND focus_ = nullptr;  // the control to focus when activated again
  // Where the worker posts: the window once made, also while it is being
  // destroyed (posting to a window that is gone fails).
  std::atomic<HWND> postTo_{nullptr};
  Win32SettingsStore settings_;
  std::unique_ptr<WindowController> controller_;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_WINDOW_H_
