#include "app/workflow/download_workflow.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <utility>

#include "app/workflow/description_page.h"
#include "app/workflow/failure_reason.h"
#include "app/workflow/page_address.h"
#include "app/workflow/picture_folder.h"
#include "app/workflow/picture_phase.h"
#include "app/workflow/product_page.h"
#include "app/workflow/save_picture.h"
#include "app/workflow/worker_pool.h"
#include "core/text_ops.h"
#include "fileio/commit_queue.h"
#include "regex/page_regex.h"
#include "text/codepage.h"
#include "web/transfer_abort.h"
#include "web/web_request_com.h"
#include "web/web_request_inet.h"

namespace qv {
namespace {

constexpr char kImgs[] = "imgs";
constexpr char kCaption[] = "提示";
constexpr char kEnterAddress[] = "请输入qv网址";
constexpr char kBadAddress[] = "网址无效：";
constexpr char kAddressHint[] = "请输入以 http:// 或 https:// 开头的商品网址。";
constexpr char kDone[] = "下载完成！";
constexpr char kDryRunDone[] = "试运行完成：没有下载或写入任何图片";
constexpr char kFailed[] = "下载失败";
constexpr char kPageFailed[] = "无法获取商品页面：";
constexpr char kNotProductPage[] = "不是商品页面：";
constexpr char kDescriptionFailed[] = "无法获取详情页：";
constexpr char kNotSaved[] = "未保存：";
constexpr int kListedFailures = 10;

// The time-out of each phase of a request when the settings give none.
constexpr int kDefaultTimeoutSeconds = 15;
// How long downloaded pictures wait for others to share their sync: a few
// syncs a second instead of one per picture, and a picture is in place a
// moment after its last byte.
constexpr std::chrono::milliseconds kCommitLinger{100};

bool Stopped(const std::atomic<bool>* abort) { return abort != nullptr && abort->load(); }

// Stands in for a missing observer.
class NoObserver : public DownloadObserver {
 public:
  void DisableControls() override {}
  void OnProgress(const DownloadProgress&) override {}
  void ShowMessage(const std::string&, const std::string&) override {}
  void EnableControls() override {}
};

// Watches the abort flag for this thread's transfers while it lives.
class AbortFlagScope {
 public:
  explicit AbortFlagScope(const std::atomic<bool>* flag) { SetThreadAbortFlag(flag); }
  ~AbortFlagScope() { SetThreadAbortFlag(nullptr); }
  AbortFlagScope(const AbortFlagScope&) = delete;
  AbortFlagScope& operator=(const AbortFlagScope&) = delete;
};

// "主图：已保存 3 张，失败 0 张"; a dry run says "将保存" of what it would save.
std::string CountLine(const char* label, int saved, int existing, int failed, bool dryRun) {
  std::string line =
      std::string(label) + (dryRun ? "将保存 " : "已保存 ") + std::to_string(saved) + " 张，";
  if (existing > 0) line += "已存在 " + std::to_string(existing) + " 张，";
  return line + "失败 " + std::to_string(failed) + " 张";
}

// "（reason）", or nothing for an empty reason.
std::string InParentheses(const std::string& reason) {
  return reason.empty() ? std::string() : "（" + reason + "）";
}

std::string CompletionMessage(const DownloadSummary& s, const std::string& pageAddress) {
  if (s.page == PageOutcome::kNotFetched) {
    return std::string(kFailed) + "\n" + kPageFailed + pageAddress + InParentheses(s.pageReason);
  }
  if (s.page == PageOutcome::kNotProductPage) {
    return std::string(kFailed) + "\n" + kNotProductPage + pageAddress;
  }
  std::string m = s.dryRun ? kDryRunDone : kDone;
  if (s.descriptionPageFailed) {
    m += "\n" + std::string(kDescriptionFailed) + s.descriptionAddress +
         InParentheses(s.descriptionReason);
  }
  m += "\n" +
       CountLine("主图：", s.mainSaved + s.mainPlanned, s.mainExisting, s.mainFailed, s.dryRun);
  m += "\n" + CountLine("详情图：", s.descriptionSaved + s.descriptionPlanned,
                        s.descriptionExisting, s.descriptionFailed, s.dryRun);
  const int failures = static_cast<int>(s.failures.size());
  for (int i = 0; i < failures && i < kListedFailures; ++i) {
    const PictureFailure& f = s.failures[i];
    const std::string name = f.fileName.empty() ? f.address : f.fileName;
    m += "\n" + std::string(kNotSaved) + PhaseFolderName(f.phase) + "/" + name + "：" + f.reason;
  }
  if (failures > kListedFailures) {
    m += "\n…另有 " + std::to_string(failures - kListedFailures) + " 张";
  }
  m += "\n保存位置：" + s.productFolder;
  return m;
}

// The picture addresses of the description page: every match of the url()
// pattern, then every match of the data-lazyload pattern, each in text
// order and completed.
std::vector<Text> DescriptionPictures(const Text& descriptionText) {
  std::vector<Text> addresses;
  RegexObject& regex = PageRegex();
  for (const char* pattern : {kUrlPattern, kLazyLoadPattern}) {
    regex.Create(pattern, descriptionText);
    for (int i = 1; i <= regex.MatchCount(); ++i) {
      addresses.push_back(MakeAbsoluteUrl(regex.SubMatchText(i, 1)));
    }
  }
  return addresses;
}

}  // namespace

bool DownloadSummary::Succeeded() const {
  return page == PageOutcome::kRead && !cancelled && !descriptionPageFailed && mainFailed == 0 &&
         descriptionFailed == 0;
}

DownloadWorkflow::DownloadWorkflow(DownloadObserver* observer, DownloadSettings settings)
    : observer_(observer), settings_(std::move(settings)) {}

DownloadSummary DownloadWorkflow::OnDownloadClicked(const std::string& pageAddress) {
  NoObserver none;
  DownloadObserver& observer = observer_ != nullptr ? *observer_ : none;
  DownloadSummary summary;
  const std::atomic<bool>* abort = settings_.abort;
  auto cancelled = [&] {
    summary.cancelled = abort != nullptr && abort->load();
    return summary.cancelled;
  };
  if (cancelled()) return summary;

  const std::string address(TrimAddress(pageAddress));
  if (address.empty()) {
    observer.ShowMessage(kEnterAddress, kCaption);
    return summary;
  }
  if (CheckPageAddress(address) != AddressProblem::kNone) {
    observer.ShowMessage(std::string(kBadAddress) + address + "\n" + kAddressHint, kCaption);
    return summary;
  }

  const AbortFlagScope watch(abort);
  observer.DisableControls();
  const int timeoutSeconds = settings_.timeoutSeconds > 0
                                 ? std::min(settings_.timeoutSeconds, INT_MAX / 1000)
                                 : kDefaultTimeoutSeconds;

  // The product page: any failure, an answer outside 2xx or an empty one
  // counts as no page.
  TransferOutcome outcome;
  Bytes body =
      WebRequestCom(Utf8ToGbk(address),
                    {.method = kMethodGet, .timeoutSeconds = timeoutSeconds, .outcome = &outcome});
  if (cancelled()) return summary;
  ProductPage page;
  if (!IsSuccess(outcome) || body.empty()) {
    summary.page = PageOutcome::kNotFetched;
    summary.pageReason = DescribeTransfer(outcome);
  } else {
    // Converted from the body in place: the page is held twice at most.
    Text pageText = Utf8ToAnsi(TextView(body));
    body = Bytes();
    page = ReadProductPage(pageText);
    summary.page = page.hasProductFields ? PageOutcome::kRead : PageOutcome::kNotProductPage;
  }
  summary.pageFetched = summary.page == PageOutcome::kRead;

  if (summary.pageFetched) SavePictures(page, timeoutSeconds, observer, summary);
  if (cancelled()) return summary;

  summary.message = CompletionMessage(summary, address);
  observer.ShowMessage(summary.message, kCaption);
  observer.EnableControls();
  return summary;
}

void DownloadWorkflow::SavePictures(const ProductPage& page, int timeoutSeconds,
                                    DownloadObserver& observer, DownloadSummary& summary) {
  const std::atomic<bool>* abort = settings_.abort;
  const std::string base =
      settings_.baseFolder.empty() ? DefaultBaseFolder() : settings_.baseFolder;
  const std::string product =
      ShortenName(GbkToUtf8(page.productName), kMaxNameBytes, /*keepExtension=*/false);
  std::vector<std::string> names{kImgs};
  if (!product.empty()) names.push_back(product);
  summary.productName = product;
  summary.dryRun = settings_.dryRun;
  summary.productFolder = base + (base.ends_with('/') ? "" : "/") + kImgs;
  if (!product.empty()) summary.productFolder += "/" + product;

  const SaveOptions options{.abort = abort,
                            .timeoutSeconds = timeoutSeconds,
                            .retries = std::max(settings_.retries, 0),
                            .retryBaseMs = settings_.retryBaseMs,
                            .skipExisting = settings_.skipExisting,
                            .dryRun = settings_.dryRun};
  const int jobs = std::max(settings_.jobs, 1);
  // One job keeps strict order: each picture is in place before the next.
  CommitQueue commits(jobs > 1 ? kCommitLinger : std::chrono::milliseconds(0), abort);
  SerialObserver serial(observer);
  // With one job each task runs when it is handed over, on this thread,
  // so everything happens in strict list order.
  std::optional<WorkerPool> pool;
  if (jobs > 1) pool.emplace(jobs, abort);
  const PicturePhase::Runner run = [&pool](std::function<void()> task) {
    if (pool) {
      pool->Submit(std::move(task));
    } else {
      task();
    }
  };

  std::vector<Text> mainAddresses;
  for (int i = 1; i <= page.pictureItems.Count(); ++i) {
    mainAddresses.push_back(MainPictureAddress(page.pictureItems[i]));
  }
  names.push_back(PhaseFolderName(DownloadPhase::kMainPictures));
  PictureFolder mainFolder(base, names);
  PicturePhase mainPhase(DownloadPhase::kMainPictures, std::move(mainAddresses), mainFolder,
                         options, commits, serial);
  mainPhase.Schedule(run, pool.has_value());

  // Fetched while the main pictures download; its pictures join the queue.
  names.back() = PhaseFolderName(DownloadPhase::kDescriptionPictures);
  PictureFolder descriptionFolder(base, names);
  std::optional<PicturePhase> descriptionPhase;
  if (page.hasDescription && !Stopped(abort)) {
    summary.descriptionAddress = GbkToUtf8(page.descriptionAddress);
    TransferOutcome descriptionOutcome;
    const Text descriptionText =
        FetchPageText(page.descriptionAddress, timeoutSeconds * 1000, &descriptionOutcome);
    if (!Stopped(abort)) {
      if (!IsSuccess(descriptionOutcome) || descriptionText.empty()) {
        // An error page's body is no description: nothing is taken from it.
        summary.descriptionPageFailed = true;
        summary.descriptionReason = DescribeTransfer(descriptionOutcome);
      } else {
        descriptionPhase.emplace(DownloadPhase::kDescriptionPictures,
                                 DescriptionPictures(descriptionText), descriptionFolder, options,
                                 commits, serial);
        descriptionPhase->Schedule(run, pool.has_value());
      }
    }
  }
  if (pool) pool->Wait();
  commits.Drain();
  mainFolder.Sync();
  descriptionFolder.Sync();
  mainPhase.AddTo(summary);
  if (descriptionPhase) descriptionPhase->AddTo(summary);
}

}  // namespace qv
