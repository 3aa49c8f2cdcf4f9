// The program's one window on Windows: a plain Win32 window, the native
// form of the original design, with the same behaviour as the Qt window.
//
// Its client area is 545 x 338 pixels with the five controls where the
// original design puts them, created in its order: the credit label 标签3,
// the title 标签2, the download button 按钮1, "URL：" 标签1 and the address
// box 编辑框1, all in the stock DEFAULT_GUI_FONT on the button-face colour,
// in a fixed frame with a title bar, a system menu and a minimise box,
// centred on the screen. The band between the button and the credit label
// holds the activity row: a progress bar, a line naming the pictures being
// fetched, and 停止. A strip of 30 pixels below holds the settings: where
// pictures go ("保存到：<folder>" with 更改…) and "跳过已存在的图片". Both
// are remembered in an INI file.
//
// The address box may hold several addresses separated by blanks or line
// breaks. A click on 下载 (or Enter) checks them all, then hands them one
// after another to the runner on a worker thread, whose DownloadObserver
// calls come back to the window's thread as posted messages. 停止 or Esc
// raises the abort flag. At the end one box sums up all products of the
// click (MakeDownloadReport) and offers to open the folder. Closing the
// window during a download stops it; the window goes once the worker has
// ended.
//
// Used from the thread that created it, which must run a message loop that
// passes messages through IsDialogMessage (RunMessageLoop does), so that Tab,
// Enter and Esc work.
#ifndef QV_APP_WINDOW_WIN32_WINDOW_H_
#define QV_APP_WINDOW_WIN32_WINDOW_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/download_report.h"
#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"

namespace qv {

// Runs the download of one product (address: UTF-8, checked) on a worker
// thread; reports to observer and stops early once *abort turns true.
// baseFolder is where imgs/ goes (UTF-8, '/').
using Win32DownloadRunner = std::function<DownloadSummary(
    const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
    bool skipExisting, const std::string& baseFolder)>;

// What the window asks of the world; every member has a default.
struct Win32WindowHooks {
  Win32DownloadRunner runner;  // default: the download workflow
  // Opens a web address or a folder (UTF-8) with the user's browser or file
  // manager. Default: ShellExecuteW "open"; a failure is silent.
  std::function<void(const std::string& target)> open;
  // Shows a message with an OK button. Default: MessageBoxW.
  std::function<void(const std::string& text)> showMessage;
  // Shows the closing box; true when the user asked to open the folder.
  // Default: ShowReportBox (win32_report_box.h).
  std::function<bool(const DownloadReport& report)> showReport;
  // Asks for a folder starting at current (UTF-8); empty when cancelled.
  // Default: the shell's folder chooser.
  std::function<std::string(const std::string& current)> chooseFolder;
  // The INI file of the remembered choices (UTF-8 path). Default:
  // %APPDATA%\qvpics\qvpics.ini.
  std::string settingsFile;
};

class Win32Window {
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
  };
  static constexpr int kClientWidth = 545;
  static constexpr int kClientHeight = 338;  // the original design's area
  static constexpr int kStripHeight = 30;    // the settings strip below it

  explicit Win32Window(Win32WindowHooks hooks = {});
  ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window and shows it; false when Windows refused.
  bool Create(int show = SW_SHOW);
  HWND hwnd() const { return hwnd_; }
  HWND control(Control id) const { return ::GetDlgItem(hwnd_, id); }

  // Puts addresses in the address box, separated by blanks.
  void SetAddresses(const std::vector<std::string>& addresses);
  // The folder under which imgs/ goes (UTF-8, '/').
  const std::string& BaseFolder() const { return baseFolder_; }
  // From the click that starts a download until its closing box is closed.
  bool DownloadRunning() const { return busy_; }

  // Runs the message loop until the window is gone; returns the exit code.
  static int RunMessageLoop(HWND dialog);

 private:
  class ProductObserver;
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void CreateControls();
  void OnDownloadClicked();
  void StartDownloads(const std::vector<std::string>& addresses);
  void Stop();
  void OnProgress(int product, const DownloadProgress& progress);
  void OnProductStarted(int product);
  void OnWorkerFinished();
  void SetDownloading(bool downloading);
  void ChooseFolder();
  void ShowBaseFolder();
  void LoadSettings();
  void SaveSettings();

  Win32WindowHooks hooks_;
  HWND hwnd_ = nullptr;
  std::string baseFolder_;
  bool skipExisting_ = false;
  std::wstring settingsFile_;
  std::vector<ProductRun> runs_;  // written by the worker while it runs
  int productCount_ = 0;
  int currentProduct_ = -1;
  int mainDone_ = 0, mainCount_ = 0, descriptionDone_ = 0, descriptionCount_ = 0;
  std::string imgsFolder_;
  std::thread worker_;
  std::atomic<bool> abort_{false};
  bool busy_ = false;
  bool closing_ = false;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WINDOW_H_
