#include "app/cli/summary_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/workflow/failure_reason.h"

namespace qv {
namespace {

constexpr char kAddress[] = "https://item.quorvel.example/1.html";

DownloadSummary ReadPage() {
  DownloadSummary s;
  s.page = PageOutcome::kRead;
  s.pageFetched = true;
  s.productFolder = "/out/imgs/P";
  return s;
}

PictureFailure Failure(DownloadPhase phase, std::string name, std::string reason) {
  return {.phase = phase,
          .fileName = std::move(name),
          .address = "https://img.quorvel.example/x",
          .reason = std::move(reason)};
}

// The texts are the English ones: the tests do not pick a language.
TEST(SummaryTextTest, SaysWhatBecameOfTheProduct) {
  struct Row {
    const char* name;
    DownloadSummary summary;
    std::string want;
  };
  DownloadSummary notFetched;
  notFetched.page = PageOutcome::kNotFetched;
  notFetched.pageReason = "超时";
  DownloadSummary notFetchedNoReason;
  notFetchedNoReason.page = PageOutcome::kNotFetched;
  DownloadSummary notProduct;
  notProduct.page = PageOutcome::kNotProductPage;

  DownloadSummary saved = ReadPage();
  saved.mainSaved = 3;
  saved.descriptionSaved = 2;
  saved.descriptionExisting = 4;

  DownloadSummary failed = ReadPage();
  failed.mainSaved = 1;
  failed.mainFailed = 1;
  failed.descriptionFailed = 1;
  failed.descriptionPageFailed = true;
  failed.descriptionAddress = "https://d.quorvel.example/desc/1.html";
  failed.descriptionReason = "HTTP 503";
  failed.failures = {Failure(DownloadPhase::kMainPictures, "a.jpg", "磁盘已满"),
                     Failure(DownloadPhase::kDescriptionPictures, "", "连接被重置")};

  DownloadSummary planned = ReadPage();
  planned.dryRun = true;
  planned.mainPlanned = 2;
  planned.descriptionPlanned = 1;

  DownloadSummary stopped = ReadPage();
  stopped.cancelled = true;

  const Row rows[] = {
      {"product page not fetched", notFetched,
       "Download failed\ncannot get the product page: https://item.quorvel.example/1.html "
       "(timed out)"},
      {"no reason", notFetchedNoReason,
       "Download failed\ncannot get the product page: https://item.quorvel.example/1.html"},
      {"not a product page", notProduct,
       "Download failed\nnot a product page: https://item.quorvel.example/1.html"},
      {"all saved, some there already", saved,
       "Download done!\nmain pictures: 3 saved, 0 failed\n"
       "description pictures: 2 saved, 4 already there, 0 failed\nsaved in: /out/imgs/P"},
      {"failures, named by file or else by address", failed,
       "Download done!\n"
       "cannot get the description page: https://d.quorvel.example/desc/1.html (HTTP 503)\n"
       "main pictures: 1 saved, 1 failed\ndescription pictures: 0 saved, 1 failed\n"
       "not saved: 主图/a.jpg: disk full\n"
       "not saved: 详情/https://img.quorvel.example/x: connection reset\n"
       "saved in: /out/imgs/P"},
      {"dry run", planned,
       "Dry run done: no picture was downloaded or written\n"
       "main pictures: 2 to save, 0 failed\ndescription pictures: 1 to save, 0 failed\n"
       "saved in: /out/imgs/P"},
      {"stopped: nothing to sum up", stopped, ""},
      {"no download ran", DownloadSummary(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SummaryText(row.summary, kAddress), row.want);
  }
}

TEST(SummaryTextTest, ListsTenFailuresAndCountsTheRest) {
  DownloadSummary s = ReadPage();
  s.mainFailed = 12;
  for (int i = 1; i <= 12; ++i) {
    s.failures.push_back(
        Failure(DownloadPhase::kMainPictures, std::to_string(i) + ".jpg", "HTTP 404"));
  }
  const std::string text = SummaryText(s, kAddress);
  EXPECT_NE(text.find("not saved: 主图/10.jpg: HTTP 404\n...and 2 more\nsaved in: /out/imgs/P"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("11.jpg"), std::string::npos) << text;
}

TEST(SummaryTextTest, EscapesWhatTheShopNamed) {
  DownloadSummary s = ReadPage();
  s.mainFailed = 1;
  s.failures = {Failure(DownloadPhase::kMainPictures, "a\x1b[2J.jpg", kReasonNameNotAllowed)};
  EXPECT_NE(SummaryText(s, kAddress).find("not saved: 主图/a\\x1B[2J.jpg: file name not allowed"),
            std::string::npos);
}

}  // namespace
}  // namespace qv
