/*
 * Tests ProgressLine against fixed widths, then drives a TerminalObserver whose two streams share
 * one temporary file, so the exact order of progress, product lines, summaries and errors can be
 * compared. The cases cover each ProgressDisplay, quiet mode, running without summaries, the
 * ordering of a dry run's list, a failed write to the output stream, and ProgressDisplayFor
 * against a pseudo-terminal.
 */
#include "app/cli/terminal_observer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pty.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/printable_text.h"
#include "testing/shown_path.h"

namespace qv {
namespace {

using testing::Shown;
using testing::WithShown;
using testing::WithShownPictures;

// A progress report for phase: done of count ended, with inFlight as the names being fetched.
DownloadProgress Progress(DownloadPhase phase, int done, int count,
                          std::vector<std::string> inFlight) {
  DownloadProgress p;
  p.phase = phase;
  p.count = count;
  p.done = done;
  p.inFlight = std::move(inFlight);
  return p;
}

TEST(ProgressLineTest, PhaseBarCountAndNameFitTheWidth) {
  struct Row {
    const char* name;
    DownloadProgress p;
    int columns;
    std::string want;
  };
  // At 50 columns the fixed part "主图 [--------------------] 0/2" is 31 columns wide, leaving 49 −
  // 31 − 1 = 17 for names. The names are cut as one string, so "x.jpg" is lost. At 24 columns the
  // bar goes and the name keeps 14 characters.
  const Row rows[] = {
      {"first of four", Progress(DownloadPhase::kMainPictures, 0, 4, {"a.jpg"}), 80,
       "主图 [--------------------] 0/4 a.jpg"},
      {"half done", Progress(DownloadPhase::kMainPictures, 2, 4, {"b.png"}), 80,
       "主图 [##########----------] 2/4 b.png"},
      {"several in flight",
       Progress(DownloadPhase::kMainPictures, 3, 10, {"a.jpg", "b.jpg", "c.jpg"}), 80,
       "主图 [######--------------] 3/10 a.jpg b.jpg c.jpg"},
      {"description", Progress(DownloadPhase::kDescriptionPictures, 59, 60, {"详情图.jpg"}), 80,
       "详情 [###################-] 59/60 详情图.jpg"},
      {"all done", Progress(DownloadPhase::kMainPictures, 4, 4, {}), 80,
       "主图 [####################] 4/4"},
      {"names cut to the width",
       Progress(DownloadPhase::kMainPictures, 0, 2, {std::string(100, 'n'), "x.jpg"}), 50,
       "主图 [--------------------] 0/2 " + std::string(17, 'n')},
      {"narrow: no bar", Progress(DownloadPhase::kMainPictures, 1, 2, {"abcdefghijklmnop"}), 24,
       "主图 1/2 abcdefghijklmn"},
      {"control bytes escaped", Progress(DownloadPhase::kMainPictures, 0, 1, {"a\r\x1b[2Jb"}), 80,
       "主图 [--------------------] 0/1 a\\x0D\\x1B[2Jb"},
      {"empty name", Progress(DownloadPhase::kMainPictures, 0, 1, {""}), 80,
       "主图 [--------------------] 0/1"},
      {"no count yet", Progress(DownloadPhase::kMainPictures, 0, 0, {"x"}), 80,
       "主图 [--------------------] 0/0 x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string line = ProgressLine(row.p, row.columns);
    EXPECT_EQ(line, row.want);
    EXPECT_LT(DisplayWidth(line), row.columns);
  }
  // However narrow, the line stays inside the width.
  for (int columns = 1; columns < 40; ++columns) {
    SCOPED_TRACE(columns);
    const std::string line = ProgressLine(
        Progress(DownloadPhase::kDescriptionPictures, 7, 9, {"宽字符名字.jpg", "b.jpg"}), columns);
    EXPECT_LE(DisplayWidth(line), std::max(columns - 1, 1));
  }
}

// Runs calls on an observer writing to a temporary file and returns what it
// wrote.
template <typename Calls>
std::string Output(ProgressDisplay display, Calls calls) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  {
    TerminalObserver observer(f, f, display, [] { return 30; });
    calls(observer);
  }
  std::rewind(f);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

// Two products, the second not a product page, then the totals. Only the first product reports
// progress and saved pictures.
void OneProductOfTwo(TerminalObserver& o) {
  o.StartProduct(1, 2, "https://item.quorvel.example/1.html");
  o.OnProgress(Progress(DownloadPhase::kMainPictures, 0, 2, {"a.jpg"}));
  o.OnProgress(Progress(DownloadPhase::kMainPictures, 0, 2, {"a.jpg", "b.jpg"}));
  o.OnPictureSaved({.phase = DownloadPhase::kMainPictures,
                    .fileName = "a.jpg",
                    .address = "https://img.quorvel.example/n12/a.jpg",
                    .existing = false,
                    .bytes = 10});
  o.OnProgress(Progress(DownloadPhase::kMainPictures, 1, 2, {"b.jpg"}));
  o.OnPictureSaved({.phase = DownloadPhase::kMainPictures,
                    .fileName = "b.jpg",
                    .address = "https://img.quorvel.example/n12/b.jpg",
                    .existing = true,
                    .bytes = 0});
  o.OnProgress(Progress(DownloadPhase::kDescriptionPictures, 0, 1, {"c.png"}));
  DownloadSummary first;
  first.page = PageOutcome::kRead;
  first.address = "https://item.quorvel.example/1.html";
  first.mainSaved = 1;
  first.mainExisting = 1;
  first.productFolder = "/out/imgs/P";
  o.ShowSummary(first);
  o.StartProduct(2, 2, "https://item.quorvel.example/2.html");
  DownloadSummary second;
  second.page = PageOutcome::kNotProductPage;
  second.address = "https://item.quorvel.example/2.html";
  o.ShowSummary(second);
  DownloadTotals totals;
  totals.Add(first);
  totals.Add(second);
  o.ShowTotals(totals);
}

// No "already there" on the description line, because nothing there was already there; the main
// line shows it for its one existing picture.
constexpr char kFirstSummary[] =
    "Download done!\n"
    "main pictures: 1 saved, 1 already there, 0 failed\n"
    "description pictures: 0 saved, 0 failed\n"
    "saved in: /out/imgs/P\n";
// Ends with the totals after a blank line, since two products ran.
constexpr char kSecondSummary[] =
    "Download failed\nnot a product page: https://item.quorvel.example/2.html\n"
    "\ntotal: 1 saved, 1 already there, 0 failed\n";

// kLines draws no progress, so each saved picture shows as its own line between the product line
// and the summary.
TEST(TerminalObserverTest, PlainLinesWhenNotATerminal) {
  EXPECT_EQ(Output(ProgressDisplay::kLines, OneProductOfTwo),
            "[1/2] https://item.quorvel.example/1.html\n" +
                WithShownPictures("qvpics-cli: saved 主图/a.jpg\n"
                                  "qvpics-cli: already there 主图/b.jpg\n") +
                WithShown(kFirstSummary, "/out/imgs/P") +
                "\n[2/2] https://item.quorvel.example/2.html\n" + kSecondSummary);
}

TEST(TerminalObserverTest, RedrawnProgressLineOnATerminal) {
  // Each redraw begins with "\r\x1b[K", and one more clears the line before the summary.
  EXPECT_EQ(Output(ProgressDisplay::kBar, OneProductOfTwo),
            "[1/2] https://item.quorvel.example/1.html\n"
            "\r\x1b[K主图 [-----] 0/2 a.jpg"
            "\r\x1b[K主图 [-----] 0/2 a.jpg b.jpg"
            "\r\x1b[K主图 [##---] 1/2 b.jpg"
            "\r\x1b[K详情 [-----] 0/1 c.png"
            "\r\x1b[K" +
                WithShown(kFirstSummary, "/out/imgs/P") +
                "\n[2/2] https://item.quorvel.example/2.html\n" + kSecondSummary);
  // A stop while a picture is fetched leaves no progress line behind.
  EXPECT_EQ(Output(ProgressDisplay::kBar,
                   [](TerminalObserver& o) {
                     // The second ClearProgress writes nothing, since the first reset
                     // progressShown_.
                     o.OnProgress(Progress(DownloadPhase::kMainPictures, 0, 1, {"a.jpg"}));
                     o.ClearProgress();
                     o.ClearProgress();
                   }),
            "\r\x1b[K主图 [-----] 0/1 a.jpg\r\x1b[K");
}

// A console that takes no escape sequences gets the same line redrawn with
// a carriage return, and blanks over what a longer line left.
TEST(TerminalObserverTest, RedrawnWithoutEscapesOnAConsoleThatTakesNone) {
  const std::string out = Output(ProgressDisplay::kRedraw, OneProductOfTwo);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // The 6 blanks cover "a.jpg b.jpg" being shortened to "b.jpg" (28 → 22 columns). The 22 blanks
  // erase "详情 [-----] 0/1 c.png" before the summary.
  EXPECT_EQ(out,
            "[1/2] https://item.quorvel.example/1.html\n"
            "\r主图 [-----] 0/2 a.jpg"
            "\r主图 [-----] 0/2 a.jpg b.jpg"
            "\r主图 [##---] 1/2 b.jpg" +
                std::string(6, ' ') +
                "\r详情 [-----] 0/1 c.png"
                "\r" +
                std::string(22, ' ') + "\r" + WithShown(kFirstSummary, "/out/imgs/P") +
                "\n[2/2] https://item.quorvel.example/2.html\n" + kSecondSummary);
  EXPECT_EQ(Output(ProgressDisplay::kRedraw,
                   [](TerminalObserver& o) {
                     o.OnProgress(Progress(DownloadPhase::kMainPictures, 0, 1, {"a.jpg"}));
                     o.ClearProgress();
                     o.ClearProgress();
                   }),
            "\r主图 [-----] 0/1 a.jpg\r" + std::string(22, ' ') + "\r");
}

// Quiet, or with the summaries left to --json, every error still reaches
// the error stream: the pictures not saved and the pages and folders that
// failed.
TEST(TerminalObserverTest, QuietKeepsEveryError) {
  // Adds, after both products, a failed picture, a product page that could not be fetched, and a
  // read page whose folder and description page both failed.
  const auto calls = [](TerminalObserver& o) {
    OneProductOfTwo(o);
    o.OnPictureFailed({.phase = DownloadPhase::kDescriptionPictures,
                       .fileName = "c.png",
                       .address = "https://cdn.quorvel.example/c.png",
                       .reason = Failure(FailureCode::kHttpStatus, 404)});
    DownloadSummary noPage;
    noPage.page = PageOutcome::kNotFetched;
    noPage.address = "https://item.quorvel.example/3.html";
    noPage.pageFailure = Failure(FailureCode::kHttpStatus, 503);
    o.ShowSummary(noPage);
    DownloadSummary noFolder;
    noFolder.page = PageOutcome::kRead;
    noFolder.productFolder = "/out/imgs/Q";
    noFolder.folderFailed = true;
    noFolder.folderFailure = Failure(FailureCode::kSymbolicLink);
    noFolder.descriptionPageFailed = true;
    noFolder.descriptionAddress = "http://d.quorvel.example/desc/4.html";
    noFolder.descriptionFailure = Failure(FailureCode::kTimeout);
    o.ShowSummary(noFolder);
  };
  // The order follows the calls, and within one summary runs product page, folder, description
  // page. Product 1 adds nothing, as its summary has no problem lines.
  const std::string errors =
      std::string(
          "qvpics-cli: not a product page: https://item.quorvel.example/2.html\n"
          "qvpics-cli: not saved " +
          WithShownPictures("详情/c.png") +
          ": HTTP 404 (https://cdn.quorvel.example/c.png)\n"
          "qvpics-cli: cannot get the product page: https://item.quorvel.example/3.html "
          "(HTTP 503)\n") +
      WithShown("qvpics-cli: cannot write the folder /out/imgs/Q (symbolic link in the path)\n",
                "/out/imgs/Q") +
      "qvpics-cli: cannot get the description page: http://d.quorvel.example/desc/4.html "
      "(timed out)\n";
  // Quiet suppresses progress, so the three displays must write the same text.
  for (const ProgressDisplay display :
       {ProgressDisplay::kBar, ProgressDisplay::kRedraw, ProgressDisplay::kLines}) {
    SCOPED_TRACE(static_cast<int>(display));
    EXPECT_EQ(Output(display,
                     [&](TerminalObserver& o) {
                       o.SetQuiet(true);
                       calls(o);
                     }),
              errors);
  }
  // Without summaries the picture lines remain as well.
  const std::string json = Output(ProgressDisplay::kLines, [&](TerminalObserver& o) {
    o.SetSummaries(false);
    calls(o);
  });
  EXPECT_EQ(json, WithShownPictures("qvpics-cli: saved 主图/a.jpg\n"
                                    "qvpics-cli: already there 主图/b.jpg\n") +
                      errors);
}

// A planned picture whose path is /out/imgs/P/<phase folder>/<name> and whose address ends in
// name.
PicturePlanned Planned(DownloadPhase phase, int index, const std::string& name) {
  return {.phase = phase,
          .index = index,
          .fileName = name,
          .address = "https://img.quorvel.example/" + name,
          .path = std::string("/out/imgs/P/") + PhaseFolderName(phase) + "/" + name};
}

// Several pictures at once plan in any order; the list comes out in list
// order, main pictures first, with the summary.
TEST(TerminalObserverTest, DryRunListsThePicturesInListOrder) {
  // Planned out of order, description first and main pictures backwards, to show the sort in
  // ShowSummary.
  const auto calls = [](TerminalObserver& o) {
    o.StartProduct(1, 1, "https://item.quorvel.example/1.html");
    o.OnPicturePlanned(Planned(DownloadPhase::kDescriptionPictures, 1, "d.jpg"));
    o.OnPicturePlanned(Planned(DownloadPhase::kMainPictures, 3, "c.jpg"));
    o.OnPicturePlanned(Planned(DownloadPhase::kMainPictures, 2, "b.jpg"));
    o.OnPicturePlanned(Planned(DownloadPhase::kMainPictures, 1, "a.jpg"));
    DownloadSummary s;
    s.page = PageOutcome::kRead;
    s.dryRun = true;
    s.mainPlanned = 3;
    s.descriptionPlanned = 1;
    s.productFolder = "/out/imgs/P";
    o.ShowSummary(s);
  };
  const std::string list =
      Shown("/out/imgs/P/主图/a.jpg") + "\thttps://img.quorvel.example/a.jpg\n" +
      Shown("/out/imgs/P/主图/b.jpg") + "\thttps://img.quorvel.example/b.jpg\n" +
      Shown("/out/imgs/P/主图/c.jpg") + "\thttps://img.quorvel.example/c.jpg\n" +
      Shown("/out/imgs/P/详情/d.jpg") + "\thttps://img.quorvel.example/d.jpg\n";
  EXPECT_EQ(Output(ProgressDisplay::kLines, calls),
            "[1/1] https://item.quorvel.example/1.html\n" + list +
                "Dry run done: no picture was downloaded or written\n"
                "main pictures: 3 to save, 0 failed\n"
                "description pictures: 1 to save, 0 failed\n"
                "would be saved in: " +
                Shown("/out/imgs/P") + ", as listed above\n");
  // Quiet keeps the list, which is what a dry run is for.
  EXPECT_EQ(Output(ProgressDisplay::kLines,
                   [&](TerminalObserver& o) {
                     o.SetQuiet(true);
                     calls(o);
                   }),
            list);
}

#ifndef _WIN32
// A full disk under the output stream: the first failed write is kept.
TEST(TerminalObserverTest, RemembersAFailedWrite) {
  // Every write to /dev/full fails with ENOSPC; the stream for errors is a separate file, so it
  // still works.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  {
    TerminalObserver observer(full, err, ProgressDisplay::kLines, [] { return 80; });
    EXPECT_EQ(observer.OutputError(), 0);
    // The product line is the first write to the output stream, so its failure is recorded at
    // once.
    observer.StartProduct(1, 1, "https://item.quorvel.example/1.html");
    EXPECT_EQ(observer.OutputError(), ENOSPC);
    DownloadSummary s;
    s.page = PageOutcome::kRead;
    // The summary's write fails too, but the first errno stays.
    observer.ShowSummary(s);
    EXPECT_EQ(observer.OutputError(), ENOSPC);
  }
  std::fclose(full);
  std::fclose(err);
}
#endif

#ifdef _WIN32
// A file is no console, whatever TERM says.
TEST(TerminalObserverTest, BarNeverOnAFile) {
  // Even with TERM naming a terminal type, a file gives kLines, because only a console gets a bar.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ProgressDisplayFor(::_fileno(file), "xterm", nullptr), ProgressDisplay::kLines);
  std::fclose(file);
}
#else
TEST(TerminalObserverTest, BarOnlyOnATerminalThatTakesEscapes) {
  // The pseudo-terminal's slave end is a terminal that takes escape sequences; a temporary file
  // serves as the non-terminal.
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct Row {
    int fd;
    const char* term;
    const char* noColor;
    ProgressDisplay want;
  };
  // An empty NO_COLOR counts as unset, so the bar stays; "1" turns it off.
  const Row rows[] = {
      {slave, "xterm", nullptr, ProgressDisplay::kBar},
      {slave, nullptr, "", ProgressDisplay::kBar},
      {slave, "dumb", nullptr, ProgressDisplay::kLines},
      {slave, "xterm", "1", ProgressDisplay::kLines},
      {::fileno(file), "xterm", nullptr, ProgressDisplay::kLines},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ProgressDisplayFor(row.fd, row.term, row.noColor), row.want)
        << row.fd << " " << (row.term ? row.term : "-") << " " << (row.noColor ? row.noColor : "-");
  }
  std::fclose(file);
  ::close(master);
  ::close(slave);
}
#endif

}  // namespace
}  // namespace qv
