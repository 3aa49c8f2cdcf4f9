#include "app/cli/terminal_observer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/cli/messages.h"
#include "app/cli/platform.h"
#include "app/cli/printable_text.h"
#include "app/cli/reason_text.h"
#include "app/cli/summary_text.h"
#include "app/workflow/failure_reason.h"

namespace qv {
namespace {

// Moves to the start of the line and erases it.
constexpr char kClearLine[] = "\r\x1b[K";

}  // namespace

std::string ProgressLine(const DownloadProgress& p, int columns) {
  const int room = std::max(columns - 1, 1);
  const std::string label = PhaseFolderName(p.phase);
  const std::string counter = std::to_string(p.done) + "/" + std::to_string(p.count);
  const int fixed = DisplayWidth(label) + 1 + static_cast<int>(counter.size());
  // The bar takes 20 columns plus brackets and a blank, less when that
  // would leave under 12 columns for the names.
  int bar = std::min(20, room - fixed - 4 - 12);
  std::string line = label + " ";
  if (bar >= 5) {
    const int done = p.count > 0 ? std::clamp(p.done, 0, p.count) * bar / p.count : 0;
    line += "[" + std::string(done, '#') + std::string(bar - done, '-') + "] ";
  }
  line += counter;
  std::string names;
  for (const std::string& name : p.inFlight)
    names += (names.empty() ? "" : " ") + PrintableText(name);
  const int left = room - DisplayWidth(line) - 1;
  if (!names.empty() && left > 0) line += " " + std::string(FitToColumns(names, left));
  return std::string(FitToColumns(line, room));
}

ProgressDisplay ProgressDisplayFor(int fd, const char* term, const char* noColor) {
  const bool plain = (term != nullptr && std::string_view(term) == "dumb") ||
                     (noColor != nullptr && *noColor != '\0');
  return IsTerminal(fd) && !plain ? ProgressDisplay::kBar : ProgressDisplay::kLines;
}

TerminalObserver::TerminalObserver(std::FILE* out, std::FILE* err, ProgressDisplay display,
                                   std::function<int()> columns)
    : out_(out), err_(err), display_(display), columns_(std::move(columns)) {}

void TerminalObserver::StartProduct(int index, int count, std::string_view address) {
  std::lock_guard<std::mutex> lock(mu_);
  if (quiet_ || !summaries_) return;
  ClearShown();
  std::fprintf(out_, "%s[%d/%d] %s\n", index > 1 ? "\n" : "", index, count,
               PrintableText(address).c_str());
  std::fflush(out_);
}

void TerminalObserver::ShowSummary(const DownloadSummary& summary, std::string_view address) {
  std::lock_guard<std::mutex> lock(mu_);
  if (quiet_ || !summaries_) return;
  const std::string text = SummaryText(summary, address);
  if (text.empty()) return;
  ClearShown();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void TerminalObserver::ClearProgress() {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
}

void TerminalObserver::ClearShown() {
  if (!progressShown_) return;
  std::fputs(kClearLine, err_);
  std::fflush(err_);
  progressShown_ = false;
}

void TerminalObserver::OnProgress(const DownloadProgress& progress) {
  std::lock_guard<std::mutex> lock(mu_);
  if (display_ != ProgressDisplay::kBar || quiet_) return;
  int columns = columns_ ? columns_() : 0;
  if (columns < 20) columns = 80;
  std::fputs(kClearLine, err_);
  std::fputs(ProgressLine(progress, columns).c_str(), err_);
  std::fflush(err_);
  progressShown_ = true;
}

void TerminalObserver::OnPicturePlanned(const PicturePlanned& planned) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!summaries_) return;
  ClearShown();
  std::fprintf(out_, "%s\t%s\n", PrintableText(planned.path).c_str(),
               PrintableText(planned.address).c_str());
  std::fflush(out_);
}

void TerminalObserver::OnPictureSaved(const PictureSaved& saved) {
  std::lock_guard<std::mutex> lock(mu_);
  if (display_ != ProgressDisplay::kLines || quiet_) return;
  const std::string file =
      std::string(PhaseFolderName(saved.phase)) + "/" + PrintableText(saved.fileName);
  std::fprintf(
      err_, "qvpics-cli: %s\n",
      Format(saved.existing ? Tr("already there %s") : Tr("saved %s"), file.c_str()).c_str());
  std::fflush(err_);
}

void TerminalObserver::OnPictureFailed(const PictureFailure& failure) {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
  const std::string file =
      std::string(PhaseFolderName(failure.phase)) + "/" + PrintableText(failure.fileName);
  std::fprintf(err_, "qvpics-cli: %s\n",
               Format(Tr("not saved %s: %s (%s)"), file.c_str(),
                      PrintableText(LocalReason(failure.reason)).c_str(),
                      PrintableText(failure.address).c_str())
                   .c_str());
  std::fflush(err_);
}

void TerminalObserver::LogRequest(const RequestRecord& r) {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
  std::string line = "qvpics-cli: " + PrintableText(r.method) + " " + PrintableText(r.url) + " ";
  line += r.status > 0 ? std::to_string(r.status) : std::string("-");
  const long long bytes = r.bytes;
  line += " " + Format(TrCount("%lld byte", "%lld bytes", bytes), bytes);
  line += Format(" %.3f s", r.seconds);
  if (r.outcome.error != TransferError::kNone)
    line += " " + PrintableText(LocalReason(DescribeTransfer(r.outcome)));
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

}  // namespace qv
