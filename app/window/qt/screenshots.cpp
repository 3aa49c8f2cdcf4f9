/*
 * Walks the main window through a download for documentation pictures, using a 5 ms polling timer
 * and a four-step state machine. On each tick the timer checks whether the current step's
 * condition holds; if so, it grabs a widget into a PNG and advances. The step, the success flag
 * and the clock live in shared_ptrs that the timer's lambda captures by copy. Finish stops and
 * deletes the timer, closes the window, and reports the result.
 */
#include "app/window/qt/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <utility>

#include "app/window/qt/main_window.h"

namespace qv {
namespace {

// The clock starts once and is never restarted, so this limit bounds all steps together.
constexpr int kStepLimitMs = 60000;

enum class Step { kStart, kDownloading, kDone, kClosing };

}  // namespace

void TakeScreenshots(MainWindow* window, const QString& folder, std::function<void(bool)> done) {
  auto* timer = new QTimer(window);
  auto step = std::make_shared<Step>(Step::kStart);
  auto ok = std::make_shared<bool>(true);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto save = [folder, ok](QWidget* widget, const char* name) {
    *ok = widget->grab().save(QDir(folder).filePath(QString::fromLatin1(name))) && *ok;
  };
  auto finish = [window, timer, ok, done = std::move(done)](bool reached) {
    timer->stop();
    timer->deleteLater();
    window->close();
    if (done) done(reached && *ok);
  };
  QObject::connect(timer, &QTimer::timeout, window, [=] {
    if (clock->elapsed() > kStepLimitMs) return finish(false);
    switch (*step) {
      case Step::kStart:
        if (!window->isVisible()) return;
        save(window, "window-start.png");
        *step = Step::kDownloading;
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        return;
      case Step::kDownloading: {
        // A picture count is known and a picture named on the line.
        const auto* bar = window->findChild<QProgressBar*>(QStringLiteral("进度条"));
        const auto* line = window->findChild<QLabel*>(QStringLiteral("进度"));
        // A maximum of 0 means no picture count yet; a dot means a file name such as a.jpg is on
        // the line.
        if (bar->maximum() == 0 || !line->text().contains(QLatin1Char('.'))) return;
        save(window, "window-downloading.png");
        *step = Step::kDone;
        return;
      }
      case Step::kDone: {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        save(box, "window-done.png");
        *step = Step::kClosing;
        box->button(QMessageBox::Ok)->click();
        return;
      }
      case Step::kClosing:
        // Closes only after the worker has finished.
        if (!window->DownloadRunning()) finish(true);
        return;
    }
  });
  timer->start(5);
}

}  // namespace qv
