/*
 * Checks MakeDownloadReport against a table of cases. Each Case holds the runs of one click,
 * whether the user stopped, and the exact text, problem flag and folder expected. The runs are
 * built by small helpers: Run gives a started run with a default summary, ReadRun adds a read
 * product page with its name, folder and saved counts, and Fail records one picture that was not
 * saved. The single test builds every case, calls the report with kImgs as the folder of product
 * folders, and compares all three outputs, naming the case on a mismatch.
 */
#include "app/window/controller/download_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// The folder of product folders given to every report; ReadRun builds product folders beneath it,
// so expected paths such as "/b/imgs/茶杯" follow from it.
constexpr char kImgs[] = "/b/imgs";

// Only sets started; the summary keeps its defaults, so each case sets the page outcome,
// cancellation or failures itself.
ProductRun Run(const std::string& address) {
  ProductRun run;
  run.address = address;
  run.started = true;
  return run;
}

// A product page that was read, its pictures as given.
ProductRun ReadRun(const std::string& address, const std::string& name, int mainSaved,
                   int descriptionSaved) {
  // Built on Run, so started is already true.
  ProductRun run = Run(address);
  run.summary.page = PageOutcome::kRead;
  run.summary.pageFetched = true;
  run.summary.productName = name;
  // An empty name leaves the product folder equal to kImgs: "" gives "/b/imgs", while "茶杯" gives
  // "/b/imgs/茶杯".
  run.summary.productFolder = std::string(kImgs) + (name.empty() ? "" : "/" + name);
  run.summary.mainSaved = mainSaved;
  run.summary.descriptionSaved = descriptionSaved;
  return run;
}

// Keeps a phase's failed counter and the failure list in step, since the report prints the count
// in the phase line and each entry in the 未保存 list.
void Fail(ProductRun& run, DownloadPhase phase, const std::string& file, const Failure& why) {
  // A main-picture failure raises mainFailed; any other phase raises descriptionFailed.
  ++(phase == DownloadPhase::kMainPictures ? run.summary.mainFailed
                                           : run.summary.descriptionFailed);
  run.summary.failures.push_back({phase, file, "https://img/" + file, why});
}

// One row of the table: the inputs to MakeDownloadReport and the three outputs it must give.
struct Case {
  const char* name;
  std::vector<ProductRun> runs;
  bool stopped;
  std::string text;
  bool problem;
  std::string folder;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // Existing pictures are counted apart from saved ones, so the main line gains "已存在 1 张" while
    // the description line, with none existing, leaves it out.
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 2, 3);
    r.summary.mainExisting = 1;
    cases.push_back({"one product saved, one already there",
                     {r},
                     false,
                     "下载完成！\n"
                     "主图：已保存 2 张，已存在 1 张，失败 0 张\n"
                     "详情图：已保存 3 张，失败 0 张\n"
                     "保存位置：/b/imgs/茶杯",
                     false,
                     "/b/imgs/茶杯"});
  }
  {
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 2, 0);
    // A failed description page alone makes the run a problem: no picture failed, yet the first
    // line says 下载未完成 and the page's address and reason get their own line.
    r.summary.descriptionPageFailed = true;
    r.summary.descriptionAddress = "http://d/1.html";
    r.summary.descriptionFailure = Failure(FailureCode::kHttpStatus, 404);
    cases.push_back({"one product whose description page failed",
                     {r},
                     false,
                     "下载未完成：无法获取详情页\n"
                     "无法获取详情页：http://d/1.html（HTTP 404）\n"
                     "主图：已保存 2 张，失败 0 张\n"
                     "详情图：已保存 0 张，失败 0 张\n"
                     "保存位置：/b/imgs/茶杯",
                     true,
                     "/b/imgs/茶杯"});
  }
  {
    // A page that was never fetched has no product folder, so there is no 保存位置 line and the folder
    // stays empty.
    ProductRun r = Run("https://i/1.html");
    r.summary.page = PageOutcome::kNotFetched;
    r.summary.pageFailure = Failure(FailureCode::kTimeout);
    cases.push_back({"one product page not had",
                     {r},
                     false,
                     "下载失败：无法获取商品页面\n"
                     "无法获取商品页面：https://i/1.html（超时）",
                     true,
                     ""});
  }
  {
    // Stopped before anything was read: only 已停止 and "no pictures saved", and no problem, since
    // stopping is not a failure.
    ProductRun r = Run("https://i/1.html");
    r.summary.cancelled = true;
    cases.push_back({"stopped before the product page arrived",
                     {r},
                     true,
                     "已停止\n没有保存任何图片",
                     false,
                     ""});
  }
  {
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 0, 0);
    // Twelve HTTP 500 failures: files 1 to 6 in the main phase, 7 to 12 in the description phase.
    for (int i = 1; i <= 12; ++i) {
      Fail(r, i <= 6 ? DownloadPhase::kMainPictures : DownloadPhase::kDescriptionPictures,
           std::to_string(i) + ".jpg", Failure(FailureCode::kHttpStatus, 500));
    }
    std::string text =
        "下载未完成：12 张图片未保存\n"
        "主图：已保存 0 张，失败 6 张\n"
        "详情图：已保存 0 张，失败 6 张\n";
    // Only the first ten failures are listed: 1 to 6 as 主图/ and 7 to 10 as 详情/; the other 12 - 10
    // = 2 are counted in the closing line.
    for (int i = 1; i <= 10; ++i) {
      text += std::string("未保存：") + (i <= 6 ? "主图/" : "详情/") + std::to_string(i) +
              ".jpg：HTTP 500\n";
    }
    text += "…另有 2 张\n保存位置：/b/imgs/茶杯";
    cases.push_back({"more failures than are listed", {r}, false, text, true, "/b/imgs/茶杯"});
  }
  {
    // A product without a name is named by its address.
    cases.push_back(
        {"several saved",
         {ReadRun("https://i/1.html", "茶杯", 1, 2), ReadRun("https://i/2.html", "", 1, 0)},
         false,
         "下载完成！\n"
         "商品 1/2 茶杯：已保存 3 张，失败 0 张\n"
         "商品 2/2 https://i/2.html：已保存 1 张，失败 0 张\n"
         "合计：已保存 4 张，失败 0 张\n"
         "保存位置：/b/imgs",
         false,
         kImgs});
  }
  {
    // Neither page was fetched, so the first line counts them, the totals are zero and nothing can
    // be opened.
    ProductRun first = Run("https://i/1.html"), second = Run("https://i/2.html");
    first.summary.page = second.summary.page = PageOutcome::kNotFetched;
    first.summary.pageFailure = Failure(FailureCode::kHttpStatus, 503);
    second.summary.pageFailure = Failure(FailureCode::kHostNotFound);
    cases.push_back({"several, no product page had",
                     {first, second},
                     false,
                     "下载失败：2 个商品页面无法获取\n"
                     "商品 1/2 https://i/1.html：无法获取商品页面（HTTP 503）\n"
                     "商品 2/2 https://i/2.html：无法获取商品页面（找不到主机）\n"
                     "合计：已保存 0 张，失败 0 张",
                     true,
                     ""});
  }
  {
    // Three kinds of failure in one click; the first line joins their counts with "，" in the order
    // page, description page, picture.
    ProductRun first = Run("https://i/1.html");
    first.summary.page = PageOutcome::kNotProductPage;
    ProductRun second = ReadRun("https://i/2.html", "碗", 1, 0);
    second.summary.descriptionPageFailed = true;
    second.summary.descriptionFailure = Failure(FailureCode::kConnectionReset);
    second.summary.mainExisting = 2;
    // With several products a listed picture is prefixed by its product's name, giving
    // "碗/主图/b.jpg".
    Fail(second, DownloadPhase::kMainPictures, "b.jpg", Failure(FailureCode::kDiskFull));
    cases.push_back(
        {"several, each failing its own way",
         {first, second},
         false,
         "下载未完成：1 个网址不是商品页面，1 个详情页无法获取，1 张图片未保存\n"
         "商品 1/2 https://i/1.html：不是商品页面\n"
         "商品 2/2 碗：已保存 1 张，已存在 2 张，失败 1 张，无法获取详情页（连接被重置）\n"
         "合计：已保存 1 张，已存在 2 张，失败 1 张\n"
         "未保存：碗/主图/b.jpg：磁盘已满\n"
         "保存位置：/b/imgs",
         true,
         kImgs});
  }
  {
    // The stopped first product lists its interrupted picture with the reason 已停止; the second,
    // never started, shows 未开始. Neither counts as a problem.
    ProductRun first = ReadRun("https://i/1.html", "茶杯", 2, 0);
    first.summary.cancelled = true;
    first.summary.interruptedPictures = {"主图/c.jpg"};
    ProductRun second = Run("https://i/2.html");
    second.started = false;
    cases.push_back({"several, stopped in the first",
                     {first, second},
                     true,
                     "已停止\n"
                     "商品 1/2 茶杯：已保存 2 张，失败 0 张，已停止\n"
                     "商品 2/2 https://i/2.html：未开始\n"
                     "合计：已保存 2 张，失败 0 张\n"
                     "未保存：茶杯/主图/c.jpg：已停止\n"
                     "保存位置：/b/imgs",
                     false,
                     kImgs});
  }
  {
    // Twenty-three products: lines are expected for the first twenty only, the other three are
    // counted, and the totals still add up all 23 saved pictures.
    std::vector<ProductRun> runs;
    std::string text = "下载完成！\n";
    for (int i = 1; i <= 23; ++i) {
      runs.push_back(
          ReadRun("https://i/" + std::to_string(i) + ".html", "p" + std::to_string(i), 1, 0));
      if (i <= 20) {
        text += "商品 " + std::to_string(i) + "/23 p" + std::to_string(i) +
                "：已保存 1 张，失败 0 张\n";
      }
    }
    text += "…另有 3 个商品\n合计：已保存 23 张，失败 0 张\n保存位置：/b/imgs";
    cases.push_back({"more products than are listed", runs, false, text, false, kImgs});
  }
  {
    // The product folder could not be made: nothing was requested, every
    // main picture counts as failed and none is listed; nothing to open.
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 0, 0);
    // The page was read, but its folder could not be written, so the report offers no folder to
    // open.
    r.summary.folderFailed = true;
    r.summary.folderFailure = Failure(FailureCode::kNotWritable);
    r.summary.mainFailed = 3;
    cases.push_back({"one product whose folder cannot be written",
                     {r},
                     false,
                     "下载未完成：无法写入文件夹，3 张图片未保存\n"
                     "无法写入文件夹：/b/imgs/茶杯（文件夹不可写）\n"
                     "主图：已保存 0 张，失败 3 张\n"
                     "详情图：已保存 0 张，失败 0 张",
                     true,
                     ""});
  }
  {
    // The system's explanation follows 写入失败 after a full-width colon.
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 0, 0);
    r.summary.folderFailed = true;
    r.summary.folderFailure = Failure(FailureCode::kWriteFailed, 0, "Read-only file system");
    cases.push_back({"one product without main pictures whose folder cannot be written",
                     {r},
                     false,
                     "下载未完成：无法写入文件夹\n"
                     "无法写入文件夹：/b/imgs/茶杯（写入失败：Read-only file system）\n"
                     "主图：已保存 0 张，失败 0 张\n"
                     "详情图：已保存 0 张，失败 0 张",
                     true,
                     ""});
  }
  {
    // With several products the folder failure goes on that product's line; the folder to open is
    // still kImgs, since the second product's folder was written.
    ProductRun first = ReadRun("https://i/1.html", "茶杯", 0, 0);
    first.summary.folderFailed = true;
    first.summary.folderFailure = Failure(FailureCode::kSymbolicLink);
    first.summary.mainFailed = 2;
    ProductRun second = ReadRun("https://i/2.html", "碗", 2, 1);
    cases.push_back({"several, one folder cannot be written",
                     {first, second},
                     false,
                     "下载未完成：1 个商品文件夹无法写入，2 张图片未保存\n"
                     "商品 1/2 茶杯：已保存 0 张，失败 2 张，无法写入文件夹（路径中有符号链接）\n"
                     "商品 2/2 碗：已保存 3 张，失败 0 张\n"
                     "合计：已保存 3 张，失败 2 张\n"
                     "保存位置：/b/imgs",
                     true,
                     kImgs});
  }
  {
    ProductRun r = ReadRun("https://i/1.html", "茶杯", 1, 0);
    Fail(r, DownloadPhase::kMainPictures, "", Failure(FailureCode::kNameNotAllowed));
    // With an empty file name the list shows the picture's address in its place.
    r.summary.failures.back().address = "https://img/?";
    Fail(r, DownloadPhase::kDescriptionPictures, "c.png",
         Failure(FailureCode::kWriteFailed, 0, "Input/output error"));
    cases.push_back({"a picture without a name is named by its address",
                     {r},
                     false,
                     "下载未完成：2 张图片未保存\n"
                     "主图：已保存 1 张，失败 1 张\n"
                     "详情图：已保存 0 张，失败 1 张\n"
                     "未保存：主图/https://img/?：文件名不允许\n"
                     "未保存：详情/c.png：写入失败：Input/output error\n"
                     "保存位置：/b/imgs/茶杯",
                     true,
                     "/b/imgs/茶杯"});
  }
  return cases;
}

// Runs every row even after a mismatch; each expectation carries the case's name so a failure says
// which row broke.
TEST(DownloadReportTest, TextProblemAndFolder) {
  for (const Case& c : Cases()) {
    const DownloadReport report = MakeDownloadReport(c.runs, c.stopped, kImgs);
    EXPECT_EQ(report.text, c.text) << c.name;
    EXPECT_EQ(report.problem, c.problem) << c.name;
    EXPECT_EQ(report.folder, c.folder) << c.name;
  }
}

}  // namespace
}  // namespace qv
