// What the window controller asks of a window: the toolkit's side of the
// window (Qt on Linux, Win32 on Windows). Texts and paths are UTF-8; paths
// use '/'.
//
// Every method but Post is called on the window's thread and may be called
// only there.
#ifndef QV_APP_WINDOW_CONTROLLER_WINDOW_VIEW_H_
#define QV_APP_WINDOW_CONTROLLER_WINDOW_VIEW_H_

#include <functional>
#include <string>

#include "app/window/controller/batch_progress.h"
#include "app/window/controller/download_report.h"

namespace qv {

// 停止 (and Esc, which acts as it does).
enum class StopButton {
  kHidden,    // no download runs
  kUsable,    // a download runs
  kDisabled,  // shown, but a stop has been asked already
};

class WindowView {
 public:
  virtual ~WindowView() = default;

  // Runs task on the window's thread after what was posted before it, in
  // order. Called from any thread. Tasks still waiting when the window is
  // destroyed are dropped without running.
  virtual void Post(std::function<void()> task) = 0;

  // A box with text under caption and one 确定 button; returns once closed.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;

  // downloading: the address box, 下载 and the settings become unusable, the
  // progress bar shows (it stays from then on) and the focus goes to 停止.
  // Else they become usable again and the focus goes to the address box.
  virtual void SetDownloading(bool downloading) = 0;
  virtual void SetStopButton(StopButton state) = 0;

  // The progress bar and the line beside it.
  virtual void ShowProgress(const ProgressBar& bar, const std::string& line) = 0;

  // The box at the end of a download (caption "提示"), with an 打开文件夹
  // button when report.folder is not empty; returns once closed, true when
  // 打开文件夹 was chosen.
  virtual bool ShowReport(const DownloadReport& report) = 0;

  // Opens a folder in the file manager, or a web page in the browser;
  // false when that could not be done.
  virtual bool OpenFolder(const std::string& path) = 0;
  virtual bool OpenWebPage(const std::string& address) = 0;

  // Asks the user for a folder, starting at current; "" when cancelled.
  virtual std::string ChooseFolder(const std::string& current) = 0;
  // The folder under which pictures go, in the settings strip.
  virtual void ShowBaseFolder(const std::string& folder) = 0;

  // Closes the window for good (a close that waited for the download).
  virtual void Close() = 0;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_WINDOW_VIEW_H_
