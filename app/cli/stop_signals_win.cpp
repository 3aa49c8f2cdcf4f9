#include "app/cli/stop_signals.h"

#include <windows.h>

#include <csignal>

namespace qv {
namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

// Runs on a thread of its own that the console starts; the process goes on
// so that the download can end cleanly.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT: signal = SIGTERM; break;
    default: return FALSE;
  }
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  stopRequested.store(true);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& InstallStopSignals() {
  static const bool installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  (void)installed;
  return stopRequested;
}

int StopSignalNumber() { return stopSignal.load(); }

}  // namespace qv
