// The summary qvpics-cli prints after each product, in the user's language
// (messages.h): what became of the product page and the description page,
// the pictures saved, found and failed per phase, the first failures with
// their reasons, and the product folder.
#ifndef QV_APP_CLI_SUMMARY_TEXT_H_
#define QV_APP_CLI_SUMMARY_TEXT_H_

#include <string>
#include <string_view>

#include "app/workflow/download_workflow.h"

namespace qv {

// The summary of the download of address, lines without a final line
// break; "" when there is nothing to sum up (no download ran, or it was
// stopped).
std::string SummaryText(const DownloadSummary& summary, std::string_view address);

}  // namespace qv

#endif  // QV_APP_CLI_SUMMARY_TEXT_H_
