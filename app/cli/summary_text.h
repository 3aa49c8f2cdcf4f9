// The summary qvpics-cli prints after each product, in the user's language
// (messages.h): a first line saying how it went, what became of the
// product page, the product folder and the description page, the pictures
// saved, found and failed per phase, the first failures with their
// reasons, and the product folder; after several products, the totals.
//
// The first line is "Download done!" only when everything was saved;
// "Download incomplete: " and what failed ("cannot get the description
// page", "3 pictures not saved") when something did; "Download failed"
// when no product page was read. A dry run says that nothing was
// downloaded or written, and where the pictures would go.
#ifndef QV_APP_CLI_SUMMARY_TEXT_H_
#define QV_APP_CLI_SUMMARY_TEXT_H_

#include <string>
#include <vector>

#include "app/workflow/download_workflow.h"

namespace qv {

// The summary of the download of summary.address, lines without a final
// line break; "" when there is nothing to sum up (no download ran, or it
// was stopped).
std::string SummaryText(const DownloadSummary& summary);

// The lines of the summary that name a failed page or folder: the product
// page, the product folder, the description page; none when all of them
// could be had. What a run prints as errors when it prints no summary.
std::vector<std::string> ProblemLines(const DownloadSummary& summary);

// The pictures of several products together.
struct DownloadTotals {
  int saved = 0;
  int existing = 0;
  int failed = 0;
  int planned = 0;
  bool dryRun = false;

  void Add(const DownloadSummary& summary);
};

// "total: 40 saved, 2 already there, 1 failed", without a line break.
std::string TotalText(const DownloadTotals& totals);

}  // namespace qv

#endif  // QV_APP_CLI_SUMMARY_TEXT_H_
