// The program's one window on Qt Widgets: a view of the WindowController
// (app/window/controller/window_controller.h), which decides what the
// window does; this class draws the controls and hands their clicks on.
//
// Its top 545 x 338 pixels hold the five main controls:
// the title (标签2), "URL：" (标签1), the address box (编辑框1), the
// download button (按钮1) and the credit label (标签3); those names are the
// controls' object names, by which tests and screenshots find them. The
// band between the button and the credit label is the activity row: a
// progress bar over the pictures of the click, a line naming the pictures
// being fetched, and 停止. Below that area a strip holds the
// settings: where pictures go ("保存到：<folder>" with 更改…), the choice
// to skip pictures already saved, and the choice to give up the
// certificate checks (shown in red while ticked). All are remembered in the
// user's settings.
//
// The address box may hold several addresses separated by blanks or line
// breaks. A click on the button (or Enter in the box) hands its text to the
// controller, which checks them and downloads them one after another on a
// worker thread, so the window keeps repainting and answering. When the
// last one is over, one box sums them all up and offers to open the folder.
// 停止 or Esc stops the downloads; closing the window during a download
// stops it too, and the window closes once the worker has ended, without a
// box.
//
// Size: at an ordinary font the top area is 545 x 338, which with a 3-pixel
// border on each side and a 22-pixel title bar (a fixed single frame) gives
// the outer 551 x 366 of the window; the settings strip adds its
// own height below. A font too large for that area scales every position
// and size by one factor, so that no text is clipped. The window cannot be
// resized. Window managers draw frames of their own size, so only the
// client area is fixed; the outer rectangle is placed centred on the screen.
#ifndef QV_APP_WINDOW_QT_MAIN_WINDOW_H_
#define QV_APP_WINDOW_QT_MAIN_WINDOW_H_

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/window/controller/window_controller.h"
#include "app/window/controller/window_view.h"
#include "app/window/qt/qt_settings_store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStatusBar;

namespace qv {

// Opens an address (a web page, or a folder as a file: address) with the
// user's browser or file manager; false when it could not. The default is
// QDesktopServices::openUrl.
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener DesktopOpener();

// Asks the user for a folder, starting at current; returns it, or an empty
// text when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;
// The default: QFileDialog's folder chooser.
FolderChooser DialogFolderChooser();

class MainWindow : public QWidget, private WindowView {
  Q_OBJECT

 public:
  // The top area at an ordinary font, and the frame around it.
  static constexpr int kOuterWidth = 551;
  static constexpr int kOuterHeight = 366;
  static constexpr int kClientWidth = 545;
  static constexpr int kClientHeight = 338;

  // settingsFile is where the window keeps the user's choices (an INI file);
  // empty: qvpics/qvpics.ini in the user's configuration folder
  // ($XDG_CONFIG_HOME, else ~/.config). runner downloads each product (null:
  // nothing is downloaded); opener serves the credit label and the box's
  // 打开文件夹; chooser serves 更改….
  explicit MainWindow(DownloadRunner runner = WorkflowRunner(), UrlOpener opener = DesktopOpener(),
                      const QString& settingsFile = QString(),
                      FolderChooser chooser = DialogFolderChooser());
  ~MainWindow() override;

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Puts addresses in the address box, separated by blanks.
  void SetAddresses(const QStringList& addresses);
  // What every later download's session is made from (the command line).
  void SetSessionSettings(SessionSettings settings) {
    controller_->SetSessionSettings(std::move(settings));
  }

  // The folder under which imgs/ goes: the one chosen with 更改…, else the
  // program's folder when it is writable, else the user's pictures folder.
  QString BaseFolder() const { return baseFolder_; }

  // The factor by which positions and sizes were scaled for the font: 1
  // unless the font is too large for the top area's layout.
  double LayoutScale() const { return scale_; }

  // True from the click that starts a download until its closing box has
  // been closed and the controls are back (or the window has closed).
  bool DownloadRunning() const { return controller_->DownloadRunning(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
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

  // 按钮1 clicked, or Enter in 编辑框1: the box's text to the controller.
  void OnDownloadClicked();
  void SetProgressLine(const QString& text);
  void ShowFolderLabel();
  // Shows whether the certificate checks are given up: the box in red.
  void ShowCertificateChecks();
  void LayOut();

  UrlOpener opener_;
  FolderChooser chooser_;
  QtSettingsStore settings_;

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
  QCheckBox* skipChecksBox_ = nullptr;     // 不检查证书
  QShortcut* stopShortcut_ = nullptr;      // Esc
  QString baseFolder_;
  double scale_ = 1.0;

  // Made after the controls, gone before them.
  std::unique_ptr<WindowController> controller_;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_MAIN_WINDOW_H_
