// The exit status of qvpics-cli, and how the statuses of several products
// make one.
//
//   0    every picture of every product saved
//   1    some picture or description page could not be saved or fetched
//   2    a usage error: nothing was downloaded
//   3    a product page could not be had, or was no product page
//   130  stopped by a signal (Ctrl-C or SIGTERM), as a shell reports SIGINT
#ifndef QV_APP_CLI_EXIT_STATUS_H_
#define QV_APP_CLI_EXIT_STATUS_H_

#include "app/workflow/download_workflow.h"

namespace qv {

inline constexpr int kExitSaved = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoProductPage = 3;
inline constexpr int kExitStopped = 130;

// The status one product's download ends with.
int ExitStatusOf(const DownloadSummary& summary);

// The more severe of two statuses: stopped, then no product page, then a
// usage error, then failed pictures, then success.
int MoreSevere(int a, int b);

}  // namespace qv

#endif  // QV_APP_CLI_EXIT_STATUS_H_
