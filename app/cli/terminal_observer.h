// What qvpics-cli shows of a download.
//
// The output stream gets what a script may read: a line naming each
// product and its summary (summary_text.h), and the totals after several
// products; a dry run's pictures come before its summary, one
// "<path>\t<address>" line each, in list order (main pictures first). The
// error stream gets the progress: on a terminal that takes escape sequences
// (ProgressDisplay::kBar) one line redrawn before each picture, with the
// phase (主图 or 详情), a bar, n/N and the names in flight, cut to the
// terminal's width; on a Windows console that takes none (kRedraw) the same
// line redrawn with a carriage return and blanks only; anywhere else (kLines: a pipe, a file,
// TERM=dumb, NO_COLOR) one plain line per picture as it ends, "qvpics-cli: saved 主图/a.jpg" (or
// that it was there already), so a log holds no escape sequence. Each picture not saved gets a line
// on the error stream in every display: "qvpics-cli: not saved 主图/a.jpg: HTTP 404 (<address>)".
// Quiet leaves only those, and, like --json, moves the summary's lines about a failed page or
// folder to the error stream. The words are in the user's language (messages.h). Every message is
// one write (WriteOutput); the first that fails on the output stream is remembered (OutputError).
// Texts are UTF-8; the file names and addresses it prints pass through PrintableText.
#ifndef QV_APP_CLI_TERMINAL_OBSERVER_H_
#define QV_APP_CLI_TERMINAL_OBSERVER_H_

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/summary_text.h"
#include "app/workflow/download_observer.h"
#include "app/workflow/download_workflow.h"
#include "web/request_log.h"

namespace qv {

// The progress line for p in at most columns - 1 terminal columns (so the
// cursor never wraps): "主图 [#####---------------] 3/12 a.jpg b.jpg", the
// pictures of the phase that have ended, and the names being fetched. The
// bar shrinks, then goes, on narrow terminals, and the names are cut last.
std::string ProgressLine(const DownloadProgress& p, int columns);

// How the progress of the pictures shows on the error stream.
enum class ProgressDisplay {
  kBar,     // one line redrawn in place with escape sequences
  kRedraw,  // one line redrawn in place with "\r" and blanks only
  kLines,   // a plain line per picture that ends
};

// When term (TERM) is not "dumb" and noColor (NO_COLOR) is unset or empty:
// kBar when fd is a terminal that takes escape sequences, kRedraw when it is
// a console that takes none. Else kLines. Null stands for unset.
ProgressDisplay ProgressDisplayFor(int fd, const char* term, const char* noColor);

class TerminalObserver : public DownloadObserver {
 public:
  // out and err must outlive the observer; columns gives the terminal's
  // width at each redraw (values below 20 count as 80, the usual default).
  TerminalObserver(std::FILE* out, std::FILE* err, ProgressDisplay display,
                   std::function<int()> columns);

  // Announces product index of count: "[index/count] address", after a
  // blank line for every product but the first.
  void StartProduct(int index, int count, std::string_view address);
  // Ends the product just downloaded: a dry run's pictures, then its
  // summary; quiet or without summaries, the lines about a failed page or
  // folder go to the error stream instead.
  void ShowSummary(const DownloadSummary& summary);
  // After several products: a blank line and the totals.
  void ShowTotals(const DownloadTotals& totals);
  // Removes the progress line, if one is shown (when the run is stopped).
  void ClearProgress();
  // Quiet: no product lines, progress or summaries; the lines about pictures
  // not saved and failed pages or folders still go to the error stream.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // Without summaries (--json) the output stream gets nothing from here.
  void SetSummaries(bool summaries) { summaries_ = summaries; }
  // The errno of the first write to the output stream that failed; 0 when
  // none has.
  int OutputError();

  void OnProgress(const DownloadProgress& progress) override;
  // A dry run's picture, printed with the summary.
  void OnPicturePlanned(const PicturePlanned& planned) override;
  void OnPictureSaved(const PictureSaved& saved) override;
  void OnPictureFailed(const PictureFailure& failure) override;

  // --verbose: one line per request on the error stream, "qvpics-cli: GET
  // <address> <status> <n> bytes <seconds> s" and why it failed, if it did.
  // Called from the threads requests run on.
  void LogRequest(const RequestRecord& record);

 private:
  // A dry run's picture and where it stands in its phase's list.
  struct Planned {
    DownloadPhase phase;
    int index;  // 1-based list number in its phase
    std::string line;
  };

  void ClearShown();             // REQUIRES: mu_ held
  void Write(std::string_view);  // to the output stream; REQUIRES: mu_ held
  void Error(std::string_view);  // a "qvpics-cli: " line; REQUIRES: mu_ held

  std::mutex mu_;  // one write at a time, whichever thread calls
  std::FILE* out_;
  std::FILE* err_;
  ProgressDisplay display_;
  std::function<int()> columns_;
  bool progressShown_ = false;
  int shownWidth_ = 0;  // columns of the progress line shown (kRedraw)
  bool quiet_ = false;
  bool summaries_ = true;
  int outputError_ = 0;
  // The dry run's pictures of the current product, printed in list order
  // when it ends.
  std::vector<Planned> planned_;
};

// The width of the terminal on standard error, 0 when unknown
// (platform_posix.cpp, platform_win.cpp).
int StandardErrorColumns();

}  // namespace qv

#endif  // QV_APP_CLI_TERMINAL_OBSERVER_H_
