/*
 * Turns the workflow's callbacks into text: progress and per-picture lines go to err_, while
 * product lines, dry-run lists, summaries and totals go to out_. Each public method locks mu_, and
 * the private ClearShown, Write and Error expect it to be held. Whatever writes a whole line first
 * erases a progress line still on screen through ClearShown, so output never lands in the middle
 * of a bar. A dry run's pictures gather in planned_ between StartProduct and ShowSummary, which
 * sorts and prints them.
 */
#include "app/cli/terminal_observer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/cli/messages.h"
#include "app/cli/output_stream.h"
#include "app/cli/platform.h"
#include "app/cli/printable_text.h"
#include "app/cli/reason_text.h"

namespace qv {
namespace {

// Moves to the start of the line and erases it.
constexpr char kClearLine[] = "\r\x1b[K";

// Blanks up to columns after a line of width shown, so that a redraw
// without escape sequences covers what the longer line before it left.
std::string Blanks(int shown, int columns) {
  // Example: a 22-column line after a 28-column one needs 6 blanks. A negative difference gives
  // none.
  return std::string(std::max(columns - shown, 0), ' ');
}

}  // namespace

// Example at 80 columns with "主图" (4 columns wide) and "0/4": room is 79, fixed is 4 + 1 + 3 = 8,
// and bar is min(20, 79 − 8 − 16) = 20. At 30 columns the bar is min(20, 29 − 8 − 16) = 5. At 24
// it is −1, so no bar is drawn.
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
    // Example: 2 of 4 on a 20-column bar gives 10 '#'. Clamping keeps done within the bar; a count
    // of 0 draws an empty bar instead of dividing by zero.
    const int done = p.count > 0 ? std::clamp(p.done, 0, p.count) * bar / p.count : 0;
    line += "[" + std::string(done, '#') + std::string(bar - done, '-') + "] ";
  }
  line += counter;
  std::string names;
  for (const std::string& name : p.inFlight)
    names += (names.empty() ? "" : " ") + PrintableText(name);
  // The room left after the line and one separating blank. Names are added only when at least one
  // column remains, and are cut to fit it.
  const int left = room - DisplayWidth(line) - 1;
  if (!names.empty() && left > 0) line += " " + std::string(FitToColumns(names, left));
  // Cut again as a whole, because on very narrow terminals the label and counter alone can exceed
  // room.
  return std::string(FitToColumns(line, room));
}

// TERM=dumb or a non-empty NO_COLOR forces plain lines before the stream is looked at. Otherwise
// TerminalOf decides, and a stream that is not a terminal gives kLines.
ProgressDisplay ProgressDisplayFor(int fd, const char* term, const char* noColor) {
  const bool plain = (term != nullptr && std::string_view(term) == "dumb") ||
                     (noColor != nullptr && *noColor != '\0');
  if (plain) return ProgressDisplay::kLines;
  switch (TerminalOf(fd)) {
    case Terminal::kEscapes: return ProgressDisplay::kBar;
    case Terminal::kNoEscapes: return ProgressDisplay::kRedraw;
    case Terminal::kNone: break;
  }
  return ProgressDisplay::kLines;
}

TerminalObserver::TerminalObserver(std::FILE* out, std::FILE* err, ProgressDisplay display,
                                   std::function<int()> columns)
    : out_(out), err_(err), display_(display), columns_(std::move(columns)) {}

void TerminalObserver::StartProduct(int index, int count, std::string_view address) {
  std::lock_guard<std::mutex> lock(mu_);
  // Cleared even when quiet, so a previous product's plans never print with this one.
  planned_.clear();
  if (quiet_ || !summaries_) return;
  ClearShown();
  Write((index > 1 ? "\n[" : "[") + std::to_string(index) + "/" + std::to_string(count) + "] " +
        PrintableText(address) + "\n");
}

void TerminalObserver::ShowSummary(const DownloadSummary& summary) {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
  if (summaries_) {
    // Plans arrive in any order when pictures run at once. Sorting by (phase, index) puts the main
    // pictures first, in list order, and the stable sort keeps ties as they came.
    std::stable_sort(planned_.begin(), planned_.end(), [](const Planned& a, const Planned& b) {
      return std::pair(a.phase, a.index) < std::pair(b.phase, b.index);
    });
    std::string lines;
    for (const Planned& p : planned_) lines += p.line;
    if (!lines.empty()) Write(lines);
  }
  planned_.clear();
  // Quiet still prints the dry-run list above; only the summary is replaced by its problem lines
  // on err_.
  if (quiet_ || !summaries_) {
    for (const std::string& line : ProblemLines(summary)) Error(line);
    return;
  }
  const std::string text = SummaryText(summary);
  if (!text.empty()) Write(text + "\n");
}

void TerminalObserver::ShowTotals(const DownloadTotals& totals) {
  std::lock_guard<std::mutex> lock(mu_);
  if (quiet_ || !summaries_) return;
  ClearShown();
  Write("\n" + TotalText(totals) + "\n");
}

int TerminalObserver::OutputError() {
  std::lock_guard<std::mutex> lock(mu_);
  return outputError_;
}

void TerminalObserver::ClearProgress() {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
}

// kRedraw has no erase sequence, so it writes shownWidth_ blanks between two carriage returns.
// After a 22-column line that is 22 blanks.
void TerminalObserver::ClearShown() {
  if (!progressShown_) return;
  WriteOutput(err_, display_ == ProgressDisplay::kBar ? std::string(kClearLine)
                                                      : "\r" + Blanks(0, shownWidth_) + "\r");
  progressShown_ = false;
  shownWidth_ = 0;
}

void TerminalObserver::Write(std::string_view text) {
  const int error = WriteOutput(out_, text);
  // Only the first failing write is kept; later failures do not overwrite its errno.
  if (outputError_ == 0) outputError_ = error;
}

void TerminalObserver::Error(std::string_view line) {
  ClearShown();
  WriteOutput(err_, "qvpics-cli: " + std::string(line) + "\n");
}

void TerminalObserver::OnProgress(const DownloadProgress& progress) {
  std::lock_guard<std::mutex> lock(mu_);
  if (display_ == ProgressDisplay::kLines || quiet_) return;
  // A width below 20, including 0 when it is unknown, counts as 80.
  int columns = columns_ ? columns_() : 0;
  if (columns < 20) columns = 80;
  const std::string line = ProgressLine(progress, columns);
  const int width = DisplayWidth(line);
  // The line and what clears the one before it, in one write.
  WriteOutput(err_, display_ == ProgressDisplay::kBar
                        ? kClearLine + line
                        : "\r" + line + Blanks(width, progressShown_ ? shownWidth_ : 0));
  progressShown_ = true;
  shownWidth_ = width;
}

void TerminalObserver::OnPicturePlanned(const PicturePlanned& planned) {
  std::lock_guard<std::mutex> lock(mu_);
  // Gated only on summaries_, not quiet_, so a quiet dry run still lists its pictures.
  if (!summaries_) return;
  planned_.push_back(
      Planned{planned.phase, planned.index,
              ShownPath(planned.path) + "\t" + PrintableText(planned.address) + "\n"});
}

void TerminalObserver::OnPictureSaved(const PictureSaved& saved) {
  std::lock_guard<std::mutex> lock(mu_);
  if (display_ != ProgressDisplay::kLines || quiet_) return;
  const std::string file = ShownPicture(PhaseFolderName(saved.phase), saved.fileName);
  WriteOutput(err_,
              "qvpics-cli: " +
                  Format(saved.existing ? Tr("already there %s") : Tr("saved %s"), file.c_str()) +
                  "\n");
}

// Neither quiet nor display is checked, so every failed picture reaches err_.
void TerminalObserver::OnPictureFailed(const PictureFailure& failure) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string file = ShownPicture(PhaseFolderName(failure.phase), failure.fileName);
  Error(Format(Tr("not saved %s: %s (%s)"), file.c_str(),
               PrintableText(LocalReason(failure.reason)).c_str(),
               PrintableText(failure.address).c_str()));
}

void TerminalObserver::LogRequest(const RequestRecord& r) {
  std::lock_guard<std::mutex> lock(mu_);
  ClearShown();
  std::string line = "qvpics-cli: " + PrintableText(r.method) + " " + PrintableText(r.url) + " ";
  // A status of 0 or less shows "-", as when no response arrived.
  line += r.status > 0 ? std::to_string(r.status) : std::string("-");
  const long long bytes = r.bytes;
  line += " " + Format(TrCount("%lld byte", "%lld bytes", bytes), bytes);
  line += Format(" %.3f s", r.seconds);
  if (r.outcome.error != TransferError::kNone)
    line += " " + PrintableText(LocalReason(TransferFailure(r.outcome)));
  WriteOutput(err_, line + "\n");
}

}  // namespace qv
