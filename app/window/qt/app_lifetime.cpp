/*
 * Implements the exit routine and the fatal reporter: ExitCleanup frees the page regex once per
 * process, and ReportFatalInBox writes a report to stderr, then shows it in an error box on the
 * application's thread.
 */
#include "app/window/qt/app_lifetime.h"

#include <QApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "app/window/qt/message_boxes.h"
#include "regex/page_regex.h"

namespace qv {
namespace {

// Set by the first ExitCleanup call; exchange tests and sets in one atomic step, so two threads
// calling together still free only once.
std::atomic<bool> g_cleanedUp{false};

}  // namespace

void ExitCleanup() {
  if (g_cleanedUp.exchange(true)) return;
  DestroyPageRegex();
}

void ReportFatalInBox(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  // Flushed first, so the text reaches stderr before a box, which blocks until closed, appears.
  std::fflush(stderr);
  QCoreApplication* app = QCoreApplication::instance();
  // Without a QApplication there are no widgets to show, so the stderr line is the whole report.
  if (qobject_cast<QApplication*>(app) == nullptr) return;
  const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  // Captures text by value, so the call queued to the other thread has its own copy.
  auto show = [text] { MessageBoxes::ShowError(text, QStringLiteral("错误")); };
  if (QThread::currentThread() == app->thread()) {
    show();
  } else {
    // Widgets live on the window's thread; wait there until the box is closed.
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
  }
}

}  // namespace qv
