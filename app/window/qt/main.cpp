// qvpics: the download window.
//
// Start-up: the core, the program's regular-expression object, the exit
// routine, then the window and its event loop. Closing
// the window ends the program; ExitCleanup runs on the way out.
//
// --help and --version print and exit before anything of the window is
// made, so they need no display. The addresses given on the command line
// are put in the address box; --cacert and --connect-to apply to every
// download (start_arguments.h).
//
// Hidden options for documentation and smoke tests: --screenshot FILE saves
// a picture of the window's client area once it is shown, then closes it;
// --screenshots FOLDER saves pictures of it at start, during a download of
// the addresses given and at the end (app/window/qt/screenshots.h). The
// program then exits with 1 when a picture could not be saved.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/version.h"
#include "app/window/controller/start_arguments.h"
#include "app/window/qt/app_lifetime.h"
#include "app/window/qt/main_window.h"
#include "app/window/qt/qt_translations.h"
#include "app/window/qt/screenshots.h"
#include "app/window/qt/window_icon.h"
#include "core/fatal.h"
#include "regex/page_regex.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  {
    // Qt's own options are not known yet: only --help and --version count.
    const qv::StartArguments early = qv::ParseStartArguments(Arguments(argc, argv));
    if (early.help) {
      std::fputs(qv::StartHelp().c_str(), stdout);
      return 0;
    }
    if (early.version) {
      std::printf("qvpics %s\n", qv::kProgramVersion);
      return 0;
    }
  }
  qv::InitCore();
  qv::SetFatalReporter(&qv::ReportFatalInBox);
  qv::ConstructPageRegex();
  std::atexit(&qv::ExitCleanup);

  QApplication app(argc, argv);
  // QApplication has taken its own options out of argv.
  const qv::StartArguments start = qv::ParseStartArguments(Arguments(argc, argv));
  if (!start.error.empty()) {
    std::fprintf(stderr, "qvpics: %s\nTry 'qvpics --help'.\n", start.error.c_str());
    return 2;
  }
  // --cacert, --connect-to and --http1.1, for every download.
  qv::SessionSettings session;
  const std::string why = qv::ApplyStartArguments(start, &session);
  if (!why.empty()) {
    std::fprintf(stderr, "qvpics: %s\n", why.c_str());
    return 2;
  }
  qv::InstallQtTranslations();  // without them Qt's texts stay English
  QApplication::setWindowIcon(qv::WindowIcon());

  qv::MainWindow window;
  window.SetSessionSettings(std::move(session));
  QStringList addresses;
  for (const std::string& address : start.addresses) addresses << QString::fromStdString(address);
  window.SetAddresses(addresses);
  window.show();

  bool screenshotFailed = false;
  if (!start.screenshot.empty()) {
    const QString file = QString::fromStdString(start.screenshot);
    QTimer::singleShot(0, &window, [&window, &screenshotFailed, file] {
      screenshotFailed = !window.grab().save(file);
      window.close();
    });
  }

  if (!start.screenshots.empty()) {
    qv::TakeScreenshots(&window, QString::fromStdString(start.screenshots),
                        [&screenshotFailed](bool ok) { screenshotFailed = !ok; });
  }

  const int status = app.exec();
  return screenshotFailed ? 1 : status;
}
