#include "app/cli/exit_status.h"

namespace qv {
namespace {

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

int ExitStatusOf(const DownloadSummary& summary) {
  if (summary.cancelled) return kExitStopped;
  if (summary.page == PageOutcome::kNotFetched || summary.page == PageOutcome::kNotProductPage) {
    return kExitNoProductPage;
  }
  return summary.Succeeded() ? kExitSaved : kExitFailed;
}

int MoreSevere(int a, int b) { return Severity(a) >= Severity(b) ? a : b; }

}  // namespace qv
