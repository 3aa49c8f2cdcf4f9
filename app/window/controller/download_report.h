// The one message the window shows when the downloads of a click are over:
// what became of each product, the totals, the pictures not saved with
// their reasons, and the folder to open. Plain C++, texts in UTF-8.
//
// Layout of the text:
// - a first line saying how it went: "下载完成！", "已停止", or, when
//   something failed, "下载失败：" (no product page could be read) or
//   "下载未完成：" followed by what failed ("无法获取详情页", "无法写入文件夹",
//   "3 张图片未保存");
// - one product: the product folder that could not be written, with its
//   reason, and a line per phase ("主图：已保存 2 张，失败 0 张"); or the
//   product page's failure with its address and reason;
// - several products: one line per product ("商品 2/3 <name>：已保存 5 张")
//   for the first twenty, the rest counted, then "合计：…";
// - the first ten pictures not saved ("未保存：主图/a.jpg：HTTP 404"), the
//   rest counted;
// - "保存位置：<folder>" when a product page was read and its folder could
//   be written.
// Reasons are worded by ReasonText (reason_words.h).
#ifndef QV_APP_WINDOW_CONTROLLER_DOWNLOAD_REPORT_H_
#define QV_APP_WINDOW_CONTROLLER_DOWNLOAD_REPORT_H_

#include <string>
#include <vector>

#include "app/workflow/download_workflow.h"

namespace qv {

// One address of a click and what its download did.
struct ProductRun {
  std::string address;   // as checked, UTF-8
  bool started = false;  // false: the downloads were stopped before it
  DownloadSummary summary;
};

struct DownloadReport {
  std::string text;
  // A page, a folder or a picture failed: the box shows it as an error.
  bool problem = false;
  // What "打开文件夹" opens (a file-system path, UTF-8): the product folder
  // of a single product, else imgsFolder; empty when no product page was
  // read whose folder could be written.
  std::string folder;
};

// runs: every address of the click, in order. stopped: the user stopped
// the downloads. imgsFolder: the folder that holds the product folders.
DownloadReport MakeDownloadReport(const std::vector<ProductRun>& runs, bool stopped,
                                  const std::string& imgsFolder);

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_DOWNLOAD_REPORT_H_
