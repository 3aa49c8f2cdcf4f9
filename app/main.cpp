// qvpics: the download window.
//
// Start-up: the core, the program's regular-expression object, the exit
// routine, then the window and its event loop. Closing
// the window ends the program; ExitCleanup runs on the way out.
//
// --help and --version print and exit before anything of the window is
// made, so they need no display.
//
// A hidden option for documentation and smoke tests: --screenshot FILE saves
// a picture of the window's client area once it is shown, then closes it.
// The program then exits with 1 when the picture could not be saved.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/version.h"
#include "app/window/app_lifetime.h"
#include "app/window/main_window.h"
#include "core/fatal.h"
#include "regex/page_regex.h"

namespace {

constexpr char kHelp[] =
    "Usage: qvpics [--help | --version]\n"
    "Opens the window that saves every picture of a Quorvel product: paste the\n"
    "product page's address and click 下载 (or press Enter). The pictures go to\n"
    "imgs/<product name>/主图/ and 详情/ under the program's folder, or under the\n"
    "pictures folder when the program's folder cannot be written to.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "qvpics-cli does the same from the command line.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("qvpics %s\n", qv::kProgramVersion);
      return 0;
    }
  }
  qv::InitCore();
  qv::SetFatalReporter(&qv::ReportFatalInBox);
  qv::ConstructPageRegex();
  std::atexit(&qv::ExitCleanup);

  QApplication app(argc, argv);
  qv::MainWindow window;
  window.show();

  bool screenshotFailed = false;
  const QStringList args = QApplication::arguments();
  const qsizetype option = args.indexOf(QStringLiteral("--screenshot"));
  if (option >= 0) {
    const QString file = option + 1 < args.size() ? args[option + 1] : QString();
    QTimer::singleShot(0, &window, [&window, &screenshotFailed, file] {
      screenshotFailed = file.isEmpty() || !window.grab().save(file);
      window.close();
    });
  }

  const int status = app.exec();
  return screenshotFailed ? 1 : status;
}
