// Ctrl-C (SIGINT) and SIGTERM as a request to stop (on Windows the
// console's Ctrl-C and Ctrl-Break events, and its close, log-off and
// shutdown events): instead of ending the process at once, they set a flag
// that the download watches (its abort flag,
// app/workflow/download_workflow.h), so the current transfer ends within a
// fraction of a second and no partial file is left.
#ifndef QV_APP_CLI_STOP_SIGNALS_H_
#define QV_APP_CLI_STOP_SIGNALS_H_

#include <atomic>

namespace qv {

// What asked the download to stop, by the first request that arrived.
enum class StopCause {
  kNone,
  kInterrupt,  // SIGINT; on Windows Ctrl-C or Ctrl-Break
  kTerminate,  // SIGTERM; on Windows the console closing, log-off or shutdown
};

// Installs the handlers (once; later calls only return the flag) and
// returns the flag they set. Call from the main thread before the download.
const std::atomic<bool>& InstallStopSignals();

// The cause of the first stop request; kNone while none has arrived.
StopCause RequestedStop();

}  // namespace qv

#endif  // QV_APP_CLI_STOP_SIGNALS_H_
