/*
 * Maps one product's download summary to a process exit status, and ranks statuses so that a run
 * of several products ends with the worst one.
 */
#include "app/cli/exit_status.h"

namespace qv {
namespace {

// Rank of a status; 130, 143 and any unlisted value share the top rank 4.
int Severity(int status) {
  switch (status) {
    case kExitSaved: return 0;
    case kExitFailed: return 1;
    case kExitUsage: return 2;
    case kExitNoProductPage: return 3;
    default: return 4;  // stopped
  }
}

}  // namespace

int StoppedExitStatus(StopCause cause) {
  return cause == StopCause::kTerminate ? kExitTerminated : kExitStopped;
}

int ExitStatusOf(const DownloadSummary& summary, StopCause cause) {
  if (summary.cancelled) return StoppedExitStatus(cause);
  switch (summary.page) {
    case PageOutcome::kNotFetched:
    case PageOutcome::kNotProductPage: return kExitNoProductPage;
    // The command line checks every address first; one that slips through
    // is a usage error.
    case PageOutcome::kNoAddress:
    case PageOutcome::kBadAddress: return kExitUsage;
    case PageOutcome::kNotTried:
    case PageOutcome::kRead: break;
  }
  return summary.Succeeded() ? kExitSaved : kExitFailed;
}

// Equal ranks keep a, so MoreSevere(130, 143) gives 130.
int MoreSevere(int a, int b) { return Severity(a) >= Severity(b) ? a : b; }

}  // namespace qv
