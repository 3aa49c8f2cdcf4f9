/*
 * Builds the report shown when a click's downloads end, from one ProductRun per address. Count
 * totals the outcomes of the runs that started; Headline turns the totals into the first line;
 * then a single product gets its own detail lines while several get one line each and a total;
 * PictureLines appends the pictures not saved. MakeDownloadReport finally picks the folder to show
 * and sets the problem flag from the same totals.
 */
#include "app/window/controller/download_report.h"

#include <cstddef>

#include "app/window/controller/reason_words.h"

namespace qv {
namespace {

// Pictures beyond ten are only counted, in one "…另有 N 张" line.
constexpr int kListedPictures = 10;
// Products listed one per line; the box must fit on a screen.
constexpr size_t kListedProducts = 20;

// The separator goes only between parts; an empty list gives "".
std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// "（reason）".
std::string InParentheses(const Failure& reason) { return "（" + ReasonText(reason) + "）"; }

// "已保存 3 张，已存在 1 张，失败 0 张": "已存在" only when there are some.
std::string Counts(int saved, int existing, int failed) {
  std::string line = "已保存 " + std::to_string(saved) + " 张，";
  if (existing > 0) line += "已存在 " + std::to_string(existing) + " 张，";
  return line + "失败 " + std::to_string(failed) + " 张";
}

// What a product's download did, counted over the click.
struct Tally {
  int badAddresses = 0;
  int pagesNotFetched = 0;
  int notProductPages = 0;
  int foldersFailed = 0;
  int descriptionPagesFailed = 0;
  int picturesFailed = 0;
  int pagesRead = 0;
  int foldersWritten = 0;  // of the pages read
  int saved = 0;
  int existing = 0;
  int started = 0;
};

// Runs that never started are skipped, so they count in no total, the headline included.
Tally Count(const std::vector<ProductRun>& runs) {
  Tally t;
  for (const ProductRun& run : runs) {
    if (!run.started) continue;
    ++t.started;
    const DownloadSummary& s = run.summary;
    if (s.page == PageOutcome::kNoAddress || s.page == PageOutcome::kBadAddress) ++t.badAddresses;
    if (s.page == PageOutcome::kNotFetched) ++t.pagesNotFetched;
    if (s.page == PageOutcome::kNotProductPage) ++t.notProductPages;
    if (s.page == PageOutcome::kRead) ++t.pagesRead;
    // Only these decide whether the report names a folder.
    if (s.page == PageOutcome::kRead && !s.folderFailed) ++t.foldersWritten;
    if (s.folderFailed) ++t.foldersFailed;
    if (s.descriptionPageFailed) ++t.descriptionPagesFailed;
    t.picturesFailed += s.mainFailed + s.descriptionFailed;
    t.saved += s.mainSaved + s.descriptionSaved;
    t.existing += s.mainExisting + s.descriptionExisting;
  }
  return t;
}

// The first line. One product names what failed; several count it.
std::string Headline(const Tally& t, bool single, bool stopped) {
  if (stopped) return "已停止";
  std::vector<std::string> failed;
  // One product gives the plain phrase; several give count, unit and phrase, so two bad addresses
  // read "2 个网址无效".
  auto add = [&](int n, const char* one, const char* unit, const char* several) {
    if (n == 0) return;
    failed.push_back(single ? std::string(one) : std::to_string(n) + " " + unit + several);
  };
  add(t.badAddresses, "网址无效", "个", "网址无效");
  add(t.pagesNotFetched, "无法获取商品页面", "个", "商品页面无法获取");
  add(t.notProductPages, "不是商品页面", "个", "网址不是商品页面");
  add(t.foldersFailed, "无法写入文件夹", "个", "商品文件夹无法写入");
  add(t.descriptionPagesFailed, "无法获取详情页", "个", "详情页无法获取");
  if (t.picturesFailed > 0) failed.push_back(std::to_string(t.picturesFailed) + " 张图片未保存");
  if (failed.empty()) return "下载完成！";
  // "下载失败" only when no page was read at all; one page not fetched and another read with one
  // failed picture give "下载未完成：1 个商品页面无法获取，1 张图片未保存".
  const bool nothingRead = t.pagesRead == 0;
  return std::string(nothingRead ? "下载失败：" : "下载未完成：") + Join(failed, "，");
}

// The lines of a single product under the first line.
void SingleProductLines(const ProductRun& run, std::vector<std::string>& lines) {
  const DownloadSummary& s = run.summary;
  if (!run.started) return;
  if (s.page == PageOutcome::kNoAddress || s.page == PageOutcome::kBadAddress) {
    lines.push_back("网址无效：" + run.address);
    return;
  }
  if (s.page == PageOutcome::kNotFetched) {
    lines.push_back("无法获取商品页面：" + run.address + InParentheses(s.pageFailure));
    return;
  }
  if (s.page == PageOutcome::kNotProductPage) {
    lines.push_back("不是商品页面：" + run.address);
    return;
  }
  if (s.page != PageOutcome::kRead) {  // stopped before the page arrived
    lines.push_back("没有保存任何图片");
    return;
  }
  // The folder and description-page failures do not return early: the picture counts below follow
  // them.
  if (s.folderFailed) {
    lines.push_back("无法写入文件夹：" + s.productFolder + InParentheses(s.folderFailure));
  }
  if (s.descriptionPageFailed) {
    lines.push_back("无法获取详情页：" + s.descriptionAddress +
                    InParentheses(s.descriptionFailure));
  }
  lines.push_back("主图：" + Counts(s.mainSaved, s.mainExisting, s.mainFailed));
  lines.push_back("详情图：" +
                  Counts(s.descriptionSaved, s.descriptionExisting, s.descriptionFailed));
}

// "商品 2/3 <name or address>：…" for one product of several.
std::string ProductLine(const ProductRun& run, size_t index, size_t count) {
  const DownloadSummary& s = run.summary;
  // The position shown is 1-based: the first of three reads "商品 1/3".
  std::string line = "商品 " + std::to_string(index + 1) + "/" + std::to_string(count) + " ";
  if (!run.started) return line + run.address + "：未开始";
  switch (s.page) {
    case PageOutcome::kNoAddress:
    case PageOutcome::kBadAddress: return line + run.address + "：网址无效";
    case PageOutcome::kNotFetched:
      return line + run.address + "：无法获取商品页面" + InParentheses(s.pageFailure);
    case PageOutcome::kNotProductPage: return line + run.address + "：不是商品页面";
    case PageOutcome::kNotTried: return line + run.address + "：已停止";
    case PageOutcome::kRead: break;
  }
  // Main and description pictures are summed into one count; the address stands in when the page
  // gave no name.
  line += (s.productName.empty() ? run.address : s.productName) + "：" +
          Counts(s.mainSaved + s.descriptionSaved, s.mainExisting + s.descriptionExisting,
                 s.mainFailed + s.descriptionFailed);
  if (s.folderFailed) line += "，无法写入文件夹" + InParentheses(s.folderFailure);
  if (s.descriptionPageFailed) line += "，无法获取详情页" + InParentheses(s.descriptionFailure);
  if (s.cancelled) line += "，已停止";
  return line;
}

// "未保存：…" for the first ten pictures not saved, failed or cut short by
// the stop; several products put the product's name in front.
void PictureLines(const std::vector<ProductRun>& runs, bool single,
                  std::vector<std::string>& lines) {
  std::vector<std::string> pictures;
  for (const ProductRun& run : runs) {
    if (!run.started) continue;
    const DownloadSummary& s = run.summary;
    // The product-name prefix is used only with several products and only when the name is known.
    const std::string prefix =
        single || s.productName.empty() ? std::string() : s.productName + "/";
    for (const PictureFailure& f : s.failures) {
      // A picture that has no file name yet is named by its address.
      const std::string name = f.fileName.empty() ? f.address : f.fileName;
      pictures.push_back(prefix + PhaseFolderName(f.phase) + "/" + name + "：" +
                         ReasonText(f.reason));
    }
    for (const std::string& picture : s.interruptedPictures) {
      pictures.push_back(prefix + picture + "：已停止");
    }
  }
  const int total = static_cast<int>(pictures.size());
  for (int i = 0; i < total && i < kListedPictures; ++i) lines.push_back("未保存：" + pictures[i]);
  if (total > kListedPictures) {
    lines.push_back("…另有 " + std::to_string(total - kListedPictures) + " 张");
  }
}

}  // namespace

DownloadReport MakeDownloadReport(const std::vector<ProductRun>& runs, bool stopped,
                                  const std::string& imgsFolder) {
  const Tally tally = Count(runs);
  const bool single = runs.size() == 1;
  std::vector<std::string> lines{Headline(tally, single, stopped)};
  if (single) {
    SingleProductLines(runs.front(), lines);
  } else {
    // At most kListedProducts lines, so the box fits on a screen; the rest are only counted.
    for (size_t i = 0; i < runs.size() && i < kListedProducts; ++i) {
      lines.push_back(ProductLine(runs[i], i, runs.size()));
    }
    if (runs.size() > kListedProducts) {
      lines.push_back("…另有 " + std::to_string(runs.size() - kListedProducts) + " 个商品");
    }
    // The total comes from the tally of every started run, including those past the listed twenty.
    lines.push_back("合计：" + Counts(tally.saved, tally.existing, tally.picturesFailed));
  }
  PictureLines(runs, single, lines);

  DownloadReport report;
  // A folder is shown only when some product's folder was written: a single product shows its own
  // folder, several show the shared imgsFolder.
  if (tally.foldersWritten > 0) {
    report.folder = single ? runs.front().summary.productFolder : imgsFolder;
  }
  if (!report.folder.empty()) lines.push_back("保存位置：" + report.folder);
  // A stop alone, or pictures that already existed, count as no problem; any counted failure does.
  report.problem = tally.badAddresses + tally.pagesNotFetched + tally.notProductPages +
                       tally.foldersFailed + tally.descriptionPagesFailed + tally.picturesFailed >
                   0;
  report.text = Join(lines, "\n");
  return report;
}

}  // namespace qv
