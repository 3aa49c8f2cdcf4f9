// What the window does, whichever toolkit draws it: the address box's text
// split into addresses and checked, the products downloaded one after
// another on a worker thread, the progress over all of them, 停止 and
// closing during a download, the one box at the end, the remembered
// settings, and opening the folder or the credit link. Plain C++: the
// window is a WindowView (window_view.h) the controller calls, and its
// controls call the controller's On... methods.
//
// Threading: the controller is used on the window's thread only. The
// worker runs the DownloadRunner and hands every event of the download
// over to the window's thread through WindowView::Post.
//
// A click (or Enter) checks every address first; one that is no http(s)
// address stops everything before a download starts. While the downloads
// run, the controls are off and 停止 (or Esc) raises the abort flag: the
// runner ends soon, the products not yet begun are left out, and the box
// says "已停止" with what was saved. Closing the window during a download
// stops it too, and the window closes once the worker has ended, without a
// box. Each click is one run with a session of its own (web/session.h),
// made from the window's session settings, which checks the shops'
// certificates unless the user ticked "不检查证书（不安全）".
#ifndef QV_APP_WINDOW_CONTROLLER_WINDOW_CONTROLLER_H_
#define QV_APP_WINDOW_CONTROLLER_WINDOW_CONTROLLER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window/controller/batch_progress.h"
#include "app/window/controller/download_report.h"
#include "app/window/controller/settings_store.h"
#include "app/window/controller/window_view.h"
#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"
#include "web/session.h"

namespace qv {

// What the user chose in the window for the downloads of a click.
struct DownloadChoices {
  bool skipExisting = false;  // the "跳过已存在的图片" box
  // The folder under which imgs/ goes: a file-system path (UTF-8, '/').
  std::string baseFolder;
  // The click's session: every product of it runs on this one (null:
  // DefaultSession()).
  std::shared_ptr<Session> session;
};

// Runs the download of one product: address is one address of the box
// (UTF-8, without blanks, checked). Called on the worker thread; reports to
// observer and stops early once *abort turns true. Returns what was done.
using DownloadRunner =
    std::function<DownloadSummary(const std::string& address, DownloadObserver* observer,
                                  const std::atomic<bool>* abort, const DownloadChoices& choices)>;

// The real download: DownloadWorkflow with the choices' folder.
DownloadRunner WorkflowRunner();

class WindowController {
 public:
  // view and settings must outlive the controller. A null runner downloads
  // nothing: each product ends with an empty summary.
  WindowController(WindowView& view, SettingsStore& settings,
                   DownloadRunner runner = WorkflowRunner());
  // A download still running is stopped and waited for; nothing more is
  // shown.
  ~WindowController();

  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // 下载, or Enter in the address box; boxText is the box's text.
  void OnDownloadClicked(const std::string& boxText);
  // 停止, or Esc.
  void OnStopClicked();
  // The user closes the window: true when it may close now. While a
  // download runs, false: the download stops, the line says
  // "正在停止下载……", and WindowView::Close follows once it has ended.
  bool OnCloseRequested();
  // The credit label: the author's page in the browser.
  void OnCreditClicked();
  // 更改…: a folder chosen is used and remembered.
  void OnChangeFolderClicked();
  // "跳过已存在的图片" ticked or cleared: used and remembered.
  void OnSkipExistingChanged(bool skip);
  // "不检查证书（不安全）" ticked or cleared: used from the next click on,
  // and remembered.
  void OnSkipCertificateChecksChanged(bool skip);

  // The folder under which imgs/ goes: the one chosen with 更改…, else
  // DefaultBaseFolder().
  const std::string& BaseFolder() const { return baseFolder_; }
  bool SkipExisting() const { return skipExisting_; }
  // While true, the downloads take any certificate (tls_trust.h); the
  // authorities trusted otherwise are those of the session settings, which
  // the window's --cacert adds to.
  bool SkipCertificateChecks() const { return skipCertificateChecks_; }
  // What every later click's session is made from (the window's command
  // line); its certificate check follows SkipCertificateChecks().
  void SetSessionSettings(SessionSettings settings) { sessionSettings_ = std::move(settings); }
  // From the click that starts a download until its closing box has been
  // closed and the controls are back (or the window has closed).
  bool DownloadRunning() const { return busy_; }

 private:
  class ProductObserver;

  void StartDownloads(const std::vector<std::string>& addresses);
  // Worker side: hands task over to the window's thread; it does not run
  // once the controller is gone.
  void PostToWindow(std::function<void()> task);
  // Window side, in the order the worker posted them.
  void OnProductStarted(int product);
  void OnProgress(int product, const DownloadProgress& progress);
  void OnProductEnded(int product, const DownloadSummary& summary);
  void OnWorkerFinished();
  // Shows bar and line, and keeps the line for the next update of the bar.
  void ShowProgress(const ProgressBar& bar, const std::string& line);
  // The bar and line are frozen: a stop or a close was asked.
  bool Halted() const { return closing_ || abort_.load(); }

  WindowView& view_;
  SettingsStore& settings_;
  DownloadRunner runner_;
  std::string baseFolder_;
  bool skipExisting_ = false;
  bool skipCertificateChecks_ = false;
  SessionSettings sessionSettings_;

  // The addresses of the click and their outcomes, written on the window's
  // thread as each product ends.
  std::vector<ProductRun> runs_;
  std::string imgsFolder_;  // <base folder>/imgs at the click
  BatchProgress progress_;
  int currentProduct_ = -1;
  std::string line_;  // the progress line as last shown

  std::thread worker_;
  std::atomic<bool> abort_{false};
  bool busy_ = false;     // from the click until the controls are back
  bool closing_ = false;  // a close is waiting for the worker
  // Lives as long as the controller: tasks posted to the window check it.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_WINDOW_CONTROLLER_H_
