// What the program does around its window: the exit routine and the fatal
// report.
//
// ExitCleanup is registered with std::atexit at start-up. It does its work
// once: a second call returns at once, so an explicit call before exit and
// the one at exit cannot free anything twice. Nothing here reports failure.
#ifndef QV_APP_WINDOW_QT_APP_LIFETIME_H_
#define QV_APP_WINDOW_QT_APP_LIFETIME_H_

#include <string_view>

namespace qv {

// Destroys PageRegex (nothing happens when it is already gone). Runs its
// body once per process.
void ExitCleanup();

// A FatalReporter for qv::SetFatalReporter: writes the report to stderr and,
// when a QApplication exists, shows it in a modal box with the error icon
// (on the window's thread, whichever thread reports).
void ReportFatalInBox(std::string_view message);

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_APP_LIFETIME_H_
