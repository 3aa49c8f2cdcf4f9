#include "app/cli/stop_signals.h"

#include <windows.h>

namespace qv {
namespace {

std::atomic<bool> stopRequested{false};
std::atomic<StopCause> stopCause{StopCause::kNone};

// Runs on a thread of its own that the console starts; the process goes on
// so that the download can end cleanly.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  StopCause cause = StopCause::kNone;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: cause = StopCause::kInterrupt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: cause = StopCause::kTerminate; break;
    default: return FALSE;
  }
  StopCause none = StopCause::kNone;
  stopCause.compare_exchange_strong(none, cause);
  stopRequested.store(true);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& InstallStopSignals() {
  static const bool installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  (void)installed;
  return stopRequested;
}

StopCause RequestedStop() { return stopCause.load(); }

}  // namespace qv
