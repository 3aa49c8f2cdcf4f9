/*
 * Tests SummaryText, ProblemLines, DownloadTotals and TotalText. MakeSummaries builds one set of
 * DownloadSummary values, and each case compares the text made from them against an exact expected
 * string, first in English and then in Chinese. Before the comparison, expected texts pass through
 * the testing helpers WithShown and WithShownPictures with the folder "/out/imgs/P". Two further
 * tests cover the cap on the list of failures and the escaping of control bytes in names,
 * addresses and failure details.
 */
#include "app/cli/summary_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/language_for_test.h"
#include "testing/shown_path.h"

namespace qv {
namespace {

// The product page address that every summary from MakeSummaries carries; it is repeated literally
// in the expected texts.
constexpr char kAddress[] = "https://item.quorvel.example/1.html";

// The base of most cases: a product page that was read, with its folder at /out/imgs/P. Each case
// then sets only the counts and failures it needs.
DownloadSummary ReadPage() {
  DownloadSummary s;
  s.page = PageOutcome::kRead;
  s.pageFetched = true;
  s.address = kAddress;
  s.productFolder = "/out/imgs/P";
  return s;
}

PictureFailure NotSaved(DownloadPhase phase, std::string name, Failure reason) {
  return {.phase = phase,
          .fileName = std::move(name),
          .address = "https://img.quorvel.example/x",
          .reason = std::move(reason)};
}

// The summaries the tests read, in either language.
struct Summaries {
  DownloadSummary notFetched, notProduct, saved, failed, noDescription, noFolder, planned,
      plannedFailed, stopped;
};

// notFetched and notProduct do not start from ReadPage, so they carry no folder and no counts;
// their texts stop after the page line.
Summaries MakeSummaries() {
  Summaries m;
  m.notFetched.page = PageOutcome::kNotFetched;
  m.notFetched.address = kAddress;
  m.notFetched.pageFailure = Failure(FailureCode::kTimeout);
  m.notProduct.page = PageOutcome::kNotProductPage;
  m.notProduct.address = kAddress;

  m.saved = ReadPage();
  m.saved.mainSaved = 3;
  m.saved.descriptionSaved = 2;
  m.saved.descriptionExisting = 4;

  // The first line's "2 pictures not saved" is mainFailed + descriptionFailed (1 + 1). The
  // failures list only supplies the "not saved:" lines below it.
  m.failed = ReadPage();
  m.failed.mainSaved = 1;
  m.failed.mainFailed = 1;
  m.failed.descriptionFailed = 1;
  m.failed.descriptionPageFailed = true;
  m.failed.descriptionAddress = "https://d.quorvel.example/desc/1.html";
  m.failed.descriptionFailure = Failure(FailureCode::kHttpStatus, 503);
  m.failed.failures = {
      NotSaved(DownloadPhase::kMainPictures, "a.jpg", Failure(FailureCode::kDiskFull)),
      NotSaved(DownloadPhase::kDescriptionPictures, "", Failure(FailureCode::kConnectionReset))};

  // The description page failing with no picture failures still makes the run "incomplete", and it
  // is named in the first line.
  m.noDescription = ReadPage();
  m.noDescription.mainSaved = 2;
  m.noDescription.descriptionPageFailed = true;
  m.noDescription.descriptionAddress = "http://d.quorvel.example/desc/1.html";
  m.noDescription.descriptionFailure = Failure(FailureCode::kTooManyRedirects);

  // mainFailed 3 with an empty failures list still gives "3 pictures not saved": the count comes
  // from the counters. A failed folder also drops the "saved in" line.
  m.noFolder = ReadPage();
  m.noFolder.folderFailed = true;
  m.noFolder.folderFailure = Failure(FailureCode::kNotAFolder);
  m.noFolder.mainFailed = 3;

  m.planned = ReadPage();
  m.planned.dryRun = true;
  m.planned.mainPlanned = 2;
  m.planned.descriptionPlanned = 1;

  // Copies the dry run and adds one picture whose name "b|c.jpg" is refused, so the first line
  // turns to "Dry run incomplete".
  m.plannedFailed = m.planned;
  m.plannedFailed.mainFailed = 1;
  m.plannedFailed.failures = {
      NotSaved(DownloadPhase::kMainPictures, "b|c.jpg", Failure(FailureCode::kNameNotAllowed))};

  // cancelled yields "" even though the page was read.
  m.stopped = ReadPage();
  m.stopped.cancelled = true;
  return m;
}

struct Row {
  const char* name;
  DownloadSummary summary;
  std::string want;
};

// Compares each row under its own trace name, so a failing row names itself in the test output.
void ExpectSummaries(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SummaryText(row.summary),
              testing::WithShownPictures(testing::WithShown(row.want, "/out/imgs/P")));
  }
}

// The texts are the English ones: the tests do not pick a language.
TEST(SummaryTextTest, SaysWhatBecameOfTheProduct) {
  // The rows run from no page at all, through partial failures, to dry runs, a stop, and a default
  // summary that gives "".
  const Summaries m = MakeSummaries();
  ExpectSummaries({
      {"product page not fetched", m.notFetched,
       "Download failed\ncannot get the product page: https://item.quorvel.example/1.html "
       "(timed out)"},
      {"not a product page", m.notProduct,
       "Download failed\nnot a product page: https://item.quorvel.example/1.html"},
      {"all saved, some there already", m.saved,
       "Download done!\nmain pictures: 3 saved, 0 failed\n"
       "description pictures: 2 saved, 4 already there, 0 failed\nsaved in: /out/imgs/P"},
      {"failures, named by file or else by address", m.failed,
       "Download incomplete: cannot get the description page, 2 pictures not saved\n"
       "cannot get the description page: https://d.quorvel.example/desc/1.html (HTTP 503)\n"
       "main pictures: 1 saved, 1 failed\ndescription pictures: 0 saved, 1 failed\n"
       "not saved: 主图/a.jpg: disk full\n"
       "not saved: 详情/https://img.quorvel.example/x: connection reset\n"
       "saved in: /out/imgs/P"},
      {"only the description page failed", m.noDescription,
       "Download incomplete: cannot get the description page\n"
       "cannot get the description page: http://d.quorvel.example/desc/1.html "
       "(too many redirects)\n"
       "main pictures: 2 saved, 0 failed\ndescription pictures: 0 saved, 0 failed\n"
       "saved in: /out/imgs/P"},
      {"the folder failed: nothing is in it", m.noFolder,
       "Download incomplete: cannot write the folder, 3 pictures not saved\n"
       "cannot write the folder /out/imgs/P (a file stands where a folder must be)\n"
       "main pictures: 0 saved, 3 failed\ndescription pictures: 0 saved, 0 failed"},
      {"dry run", m.planned,
       "Dry run done: no picture was downloaded or written\n"
       "main pictures: 2 to save, 0 failed\ndescription pictures: 1 to save, 0 failed\n"
       "would be saved in: /out/imgs/P, as listed above"},
      {"dry run with a name that cannot be", m.plannedFailed,
       "Dry run incomplete: 1 picture would not be saved; no picture was downloaded or written\n"
       "main pictures: 2 to save, 1 failed\ndescription pictures: 1 to save, 0 failed\n"
       "not saved: 主图/b|c.jpg: file name not allowed\n"
       "would be saved in: /out/imgs/P, as listed above"},
      {"stopped: nothing to sum up", m.stopped, ""},
      {"no download ran", DownloadSummary(), ""},
  });
}

// The first lines read as the window's do.
TEST(SummaryTextTest, SaysItInChinese) {
  // The expected texts below are in Chinese while chinese is in scope.
  const testing::LanguageForTest chinese("zh_CN.UTF-8");
  const Summaries m = MakeSummaries();
  ExpectSummaries({
      {"product page not fetched", m.notFetched,
       "下载失败\n无法获取商品页面：https://item.quorvel.example/1.html（超时）"},
      {"all saved", m.saved,
       "下载完成！\n主图：已保存 3 张，失败 0 张\n"
       "详情图：已保存 2 张，已存在 4 张，失败 0 张\n保存位置：/out/imgs/P"},
      {"failures", m.failed,
       "下载未完成：无法获取详情页，2 张图片未保存\n"
       "无法获取详情页：https://d.quorvel.example/desc/1.html（HTTP 503）\n"
       "主图：已保存 1 张，失败 1 张\n详情图：已保存 0 张，失败 1 张\n"
       "未保存：主图/a.jpg：磁盘已满\n"
       "未保存：详情/https://img.quorvel.example/x：连接被重置\n"
       "保存位置：/out/imgs/P"},
      {"the folder failed", m.noFolder,
       "下载未完成：无法写入文件夹，3 张图片未保存\n"
       "无法写入文件夹：/out/imgs/P（路径中有同名文件）\n"
       "主图：已保存 0 张，失败 3 张\n详情图：已保存 0 张，失败 0 张"},
      {"dry run with a name that cannot be", m.plannedFailed,
       "试运行未完成：1 张图片将无法保存；没有下载或写入任何图片\n"
       "主图：将保存 2 张，失败 1 张\n详情图：将保存 1 张，失败 0 张\n"
       "未保存：主图/b|c.jpg：文件名不允许\n"
       "将保存到：/out/imgs/P（见上面的列表）"},
  });
  // Worked totals: saved is 3 + 2 from m.saved plus 1 from m.failed, giving 6; already there is 4
  // from m.saved's description pictures; failed is 1 + 1 from m.failed, giving 2.
  DownloadTotals totals;
  totals.Add(m.saved);
  totals.Add(m.failed);
  EXPECT_EQ(TotalText(totals), "合计：已保存 6 张，已存在 4 张，失败 2 张");
}

// ProblemLines gives only page and folder lines, never picture lines. A summary that saved
// everything, or was stopped, gives none.
TEST(SummaryTextTest, ProblemLinesNameEachFailedPageOrFolder) {
  const Summaries m = MakeSummaries();
  const struct {
    const char* name;
    DownloadSummary summary;
    std::vector<std::string> want;
  } rows[] = {
      {"product page",
       m.notFetched,
       {"cannot get the product page: https://item.quorvel.example/1.html (timed out)"}},
      {"not a product page",
       m.notProduct,
       {"not a product page: https://item.quorvel.example/1.html"}},
      {"description page",
       m.failed,
       {"cannot get the description page: https://d.quorvel.example/desc/1.html (HTTP 503)"}},
      {"folder",
       m.noFolder,
       {"cannot write the folder /out/imgs/P (a file stands where a folder must be)"}},
      // Pictures have lines of their own as they fail.
      {"all saved", m.saved, {}},
      {"stopped", m.stopped, {}},
  };
  // The expected lines pass through WithShown just as SummaryText's do, so both sides compare in
  // the same form.
  for (const auto& row : rows) {
    std::vector<std::string> want;
    for (const std::string& line : row.want)
      want.push_back(testing::WithShown(line, "/out/imgs/P"));
    EXPECT_EQ(ProblemLines(row.summary), want) << row.name;
  }
}

// Worked sum: saved 5 + 0 + 1 + 0 = 6, already there 4, failed 0 + 0 + 2 + 3 = 5. With nothing
// already there, the "already there" part is left out. Dry runs switch the words to "to save": 3 +
// 3 = 6.
TEST(SummaryTextTest, TotalsAddUpEveryProduct) {
  const Summaries m = MakeSummaries();
  DownloadTotals totals;
  totals.Add(m.saved);
  totals.Add(m.notFetched);
  totals.Add(m.failed);
  totals.Add(m.noFolder);
  EXPECT_EQ(TotalText(totals), "total: 6 saved, 4 already there, 5 failed");
  DownloadTotals none;
  none.Add(m.notFetched);
  EXPECT_EQ(TotalText(none), "total: 0 saved, 0 failed");
  DownloadTotals planned;
  planned.Add(m.planned);
  planned.Add(m.plannedFailed);
  EXPECT_EQ(TotalText(planned), "total: 6 to save, 1 failed");
}

// Twelve failures: files 1 to 10 are listed, the rest are counted as "...and 2 more" just before
// "saved in:", and 11.jpg never appears.
TEST(SummaryTextTest, ListsTenFailuresAndCountsTheRest) {
  DownloadSummary s = ReadPage();
  s.mainFailed = 12;
  for (int i = 1; i <= 12; ++i) {
    s.failures.push_back(NotSaved(DownloadPhase::kMainPictures, std::to_string(i) + ".jpg",
                                  Failure(FailureCode::kHttpStatus, 404)));
  }
  const std::string text = SummaryText(s);
  EXPECT_TRUE(text.starts_with("Download incomplete: 12 pictures not saved\n")) << text;
  EXPECT_NE(text.find(testing::WithShownPictures("not saved: 主图/10.jpg: HTTP 404\n") +
                      "...and 2 more\nsaved in: " + testing::Shown("/out/imgs/P")),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("11.jpg"), std::string::npos) << text;
}

// An escape byte in a file name or an address shows as \x1B, and a carriage return in a failure's
// detail as \x0D, so no shop-supplied text can move the cursor or clear the screen.
TEST(SummaryTextTest, EscapesWhatTheShopNamed) {
  DownloadSummary s = ReadPage();
  s.mainFailed = 1;
  s.failures = {NotSaved(DownloadPhase::kMainPictures, "a\x1b[2J.jpg",
                         Failure(FailureCode::kNameNotAllowed))};
  s.descriptionPageFailed = true;
  s.descriptionAddress = "http://d.quorvel.example/\x1b[2J";
  s.descriptionFailure = Failure(FailureCode::kWriteFailed, 0, "bad\rdetail");
  const std::string text = SummaryText(s);
  EXPECT_NE(
      text.find(testing::WithShownPictures("not saved: 主图/a\\x1B[2J.jpg: file name not allowed")),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("cannot get the description page: http://d.quorvel.example/\\x1B[2J "
                      "(write failed: bad\\x0Ddetail)"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace qv
