// The exit status of qvpics-cli, and how the statuses of several products
// make one.
//
//   0    every picture of every product saved
//   1    some picture, description page or product folder failed, or the
//        output could not be written
//   2    a usage error: nothing was downloaded
//   3    a product page could not be had, or was no product page
//   130  interrupted: Ctrl-C (SIGINT), as a shell reports it
//   143  terminated: SIGTERM (on Windows the console closing), likewise
#ifndef QV_APP_CLI_EXIT_STATUS_H_
#define QV_APP_CLI_EXIT_STATUS_H_

#include "app/cli/stop_signals.h"
#include "app/workflow/download_workflow.h"

namespace qv {

inline constexpr int kExitSaved = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoProductPage = 3;
inline constexpr int kExitStopped = 130;
inline constexpr int kExitTerminated = 143;

// The status of a run that cause stopped.
int StoppedExitStatus(StopCause cause);

// The status one product's download ends with; cause says what stopped it,
// when it was stopped.
int ExitStatusOf(const DownloadSummary& summary, StopCause cause);

// The more severe of two statuses: stopped, then no product page, then a
// usage error, then a failure, then success.
int MoreSevere(int a, int b);

}  // namespace qv

#endif  // QV_APP_CLI_EXIT_STATUS_H_
