// The program's one window.
//
// Its top 545 x 338 pixels hold the five controls of the original design
// where they have always been: the title (标签2), "URL：" (标签1), the
// address box (编辑框1), the download button (按钮1) and the credit label
// (标签3). The band between the button and the credit label is the activity
// row: a progress bar over the pictures of the current product, a line
// naming the pictures being fetched, and 停止. Below that area a strip holds
// the settings: where pictures go ("保存到：<folder>" with 更改…) and the
// choice to skip pictures already saved. Both are remembered in the user's
// settings.
//
// The address box may hold several addresses separated by blanks or line
// breaks. A click on the button (or Enter in the box) checks them all, then
// hands them one after another to a DownloadRunner on a worker thread, so
// the window keeps repainting and answering. The runner reports through a
// DownloadObserver whose calls are carried over to the window's thread.
// When the last one is over, one box sums them all up and offers to open
// the folder.
//
// 停止 or Esc raises the abort flag: the worker ends within about a second,
// the box says "已停止" with what was saved, and the controls come back.
// Closing the window during a download raises the flag too, and the window
// closes once the worker has ended, without a box.
//
// Size: at an ordinary font the top area is 545 x 338, which with a 3-pixel
// border on each side and a 22-pixel title bar (a fixed single frame) gives
// the outer 551 x 366 of the original design; the settings strip adds its
// own height below. A font too large for that area scales every position
// and size by one factor, so that no text is clipped. The window cannot be
// resized. Window managers draw frames of their own size, so only the
// client area is fixed; the outer rectangle is placed centred on the screen.
#ifndef QV_APP_WINDOW_MAIN_WINDOW_H_
#define QV_APP_WINDOW_MAIN_WINDOW_H_

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window/download_report.h"
#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class QShortcut;
class QStatusBar;

namespace qv {

// What the user chose in the window for the downloads of a click.
struct DownloadChoices {
  bool skipExisting = false;  // the "跳过已存在的图片" box
  // The folder under which imgs/ goes: a file-system path (UTF-8, '/').
  std::string baseFolder;
};

// Runs the download of one product: address is one address of the box
// (UTF-8, without blanks, checked). Called on a worker thread; reports to
// observer and stops early once *abort turns true. Returns what was done.
// The observer's DisableControls, EnableControls and ShowMessage change
// nothing: the window handles its controls itself and sums up all the
// products of a click in one box.
using DownloadRunner =
    std::function<DownloadSummary(const std::string& address, DownloadObserver* observer,
                                  const std::atomic<bool>* abort, const DownloadChoices& choices)>;

// The real download: DownloadWorkflow with the choices' folder.
DownloadRunner WorkflowRunner();

// Opens an address (a web page, or a folder as a file: address) with the
// user's browser or file manager. The default is QDesktopServices::openUrl;
// a failure is silent.
using UrlOpener = std::function<void(const QUrl& url)>;
UrlOpener DesktopOpener();

// Asks the user for a folder, starting at current; returns it, or an empty
// text when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;
// The default: QFileDialog's folder chooser.
FolderChooser DialogFolderChooser();

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The top area at an ordinary font, and the frame of the original design
  // around it.
  static constexpr int kOuterWidth = 551;
  static constexpr int kOuterHeight = 366;
  static constexpr int kClientWidth = 545;
  static constexpr int kClientHeight = 338;

  // settingsFile is where the window keeps the user's choices (an INI file);
  // empty: qvpics/qvpics.ini in the user's configuration folder
  // ($XDG_CONFIG_HOME, else ~/.config). opener serves the credit label and
  // the box's 打开文件夹; chooser serves 更改….
  explicit MainWindow(DownloadRunner runner = WorkflowRunner(), UrlOpener opener = DesktopOpener(),
                      const QString& settingsFile = QString(),
                      FolderChooser chooser = DialogFolderChooser());
  ~MainWindow() override;

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Puts addresses in the address box, separated by blanks.
  void SetAddresses(const QStringList& addresses);

  // The folder under which imgs/ goes: the one chosen with 更改…, else the
  // program's folder when it is writable, else the user's pictures folder.
  QString BaseFolder() const { return baseFolder_; }

  // The factor by which positions and sizes were scaled for the font: 1
  // unless the font is too large for the original design.
  double LayoutScale() const { return scale_; }

  // True from the click that starts a download until its closing box has
  // been closed and the controls are back (or the window has closed).
  bool DownloadRunning() const { return busy_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class ProductObserver;

  void OnDownloadClicked();
  void StartDownloads(const std::vector<std::string>& addresses);
  void StopDownloads();
  void OnProductStarted(int product);
  void OnWorkerFinished();
  void SetDownloading(bool downloading);
  void ShowProgress(int product, const DownloadProgress& progress);
  void SetProgressLine(const QString& text);
  void ChooseFolder();
  void ShowBaseFolder();
  void LayOut();

  DownloadRunner runner_;
  UrlOpener opener_;
  FolderChooser chooser_;
  std::unique_ptr<QSettings> settings_;

  QLabel* creditLabel_ = nullptr;          // 标签3
  QLabel* titleLabel_ = nullptr;           // 标签2
  QPushButton* downloadButton_ = nullptr;  // 按钮1
  QLabel* urlLabel_ = nullptr;             // 标签1
  QLineEdit* addressBox_ = nullptr;        // 编辑框1
  QProgressBar* progressBar_ = nullptr;    // 进度条
  QLabel* progressLine_ = nullptr;         // 进度
  QPushButton* stopButton_ = nullptr;      // 停止
  QStatusBar* settingsStrip_ = nullptr;    // 设置栏
  QLabel* folderLabel_ = nullptr;          // 保存到
  QLabel* changeFolderLink_ = nullptr;     // 更改
  QCheckBox* skipExistingBox_ = nullptr;   // 跳过已存在
  QShortcut* stopShortcut_ = nullptr;      // Esc
  QString baseFolder_;
  double scale_ = 1.0;

  // The addresses of the click and their outcomes. Written by the worker
  // while it runs; read on the window's thread only after it has ended.
  std::vector<ProductRun> runs_;
  int productCount_ = 0;
  std::string imgsFolder_;  // <base folder>/imgs at the click

  // The current product's pictures: the bar shows done of both phases out
  // of the pictures known so far.
  int currentProduct_ = -1;
  int mainDone_ = 0, mainCount_ = 0, descriptionDone_ = 0, descriptionCount_ = 0;

  std::thread worker_;
  std::atomic<bool> abort_{false};
  bool busy_ = false;        // from the click until the controls are back
  bool closing_ = false;     // a close is waiting for the worker
  bool destroying_ = false;  // the destructor is joining the worker
};

}  // namespace qv

#endif  // QV_APP_WINDOW_MAIN_WINDOW_H_
