#include "app/workflow/download_workflow.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/workflow/description_page.h"
#include "app/workflow/page_address.h"
#include "app/workflow/picture_folder.h"
#include "app/workflow/picture_phase.h"
#include "app/workflow/product_page.h"
#include "app/workflow/request_throttle.h"
#include "app/workflow/request_tries.h"
#include "app/workflow/save_picture.h"
#include "app/workflow/shop_hosts.h"
#include "app/workflow/worker_pool.h"
#include "core/text_ops.h"
#include "fileio/commit_queue.h"
#include "regex/page_regex.h"
#include "text/codepage.h"
#include "web/connection_cache.h"
#include "web/session.h"
#include "web/transfer_abort.h"
#include "web/transfer_engine.h"
#include "web/web_request_com.h"
#include "web/web_request_inet.h"

namespace qv {
namespace {

constexpr char kImgs[] = "imgs";

// The time-out of each phase of a request when the settings give none.
constexpr int kDefaultTimeoutSeconds = 15;
// How long downloaded pictures wait for others to share their sync: a few
// syncs a second instead of one per picture, and a picture is in place a
// moment after its last byte.
constexpr std::chrono::milliseconds kCommitLinger{100};

bool Stopped(const std::atomic<bool>* abort) { return abort != nullptr && abort->load(); }

// Stands in for a missing observer: hears nothing.
class NoObserver : public DownloadObserver {};

// Watches the abort flag for this thread's transfers while it lives.
class AbortFlagScope {
 public:
  explicit AbortFlagScope(const std::atomic<bool>* flag) { SetThreadAbortFlag(flag); }
  ~AbortFlagScope() { SetThreadAbortFlag(nullptr); }
  AbortFlagScope(const AbortFlagScope&) = delete;
  AbortFlagScope& operator=(const AbortFlagScope&) = delete;
};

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

// What fetch, one try that fills *outcome and returns the answer's body,
// gives once it gives a usable answer (a success, not empty) or the tries
// end: a transient failure is tried again as a picture is. outcome tells of
// the last try.
template <typename Fetch>
auto FetchWithTries(const RetryOptions& retry, TransferOutcome* outcome, Fetch fetch)
    -> decltype(fetch()) {
  RequestTries tries(retry);
  for (;;) {
    if (!tries.Begin()) {
      *outcome = TransferOutcome();
      outcome->error = TransferError::kAborted;
      return {};
    }
    auto body = fetch();
    tries.End(*outcome);
    if ((IsSuccess(*outcome) && !body.empty()) || !tries.Again(*outcome)) return body;
  }
}

}  // namespace

bool DownloadSummary::Succeeded() const {
  return page == PageOutcome::kRead && !cancelled && !folderFailed && !descriptionPageFailed &&
         mainFailed == 0 && descriptionFailed == 0;
}

DownloadWorkflow::DownloadWorkflow(DownloadObserver* observer, DownloadSettings settings)
    : observer_(observer), settings_(std::move(settings)) {}

Session& DownloadWorkflow::session() const {
  return settings_.session != nullptr ? *settings_.session : DefaultSession();
}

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
  summary.address = address;
  if (address.empty()) {
    summary.page = PageOutcome::kNoAddress;
    return summary;
  }
  if (CheckPageAddress(address) != AddressProblem::kNone) {
    summary.page = PageOutcome::kBadAddress;
    return summary;
  }

  const AbortFlagScope watch(abort);
  const int timeoutSeconds = settings_.timeoutSeconds > 0
                                 ? std::min(settings_.timeoutSeconds, INT_MAX / 1000)
                                 : kDefaultTimeoutSeconds;

  // The product page: any failure, an answer outside 2xx or an empty one
  // counts as no page. A transient failure is tried again: a shop that
  // counts connections may not yet have seen the last product's closed, and
  // reset this one.
  TransferOutcome outcome;
  const auto fetchPage = [&] {
    // Its connection is closed once the page is read, so that the shop
    // does not count it against the pictures' connections.
    ConnectionCache pageConnection;
    const ConnectionCacheScope usePageConnection(pageConnection);
    return WebRequestCom(Utf8ToGbkAddress(address), {.method = RequestMethod::kGet,
                                                     .timeoutSeconds = timeoutSeconds,
                                                     .session = &session(),
                                                     .outcome = &outcome});
  };
  Bytes body = FetchWithTries({.abort = abort,
                               .retries = std::max(settings_.retries, 0),
                               .retryBaseMs = settings_.retryBaseMs},
                              &outcome, fetchPage);
  if (cancelled()) return summary;
  ProductPage page;
  if (!IsSuccess(outcome) || body.empty()) {
    summary.page = PageOutcome::kNotFetched;
    summary.pageFailure = TransferFailure(outcome);
  } else {
    // Characters that GBK lacks stay percent-encoded, so that the addresses
    // taken from the page lead where the page says. The product name comes
    // from the plain conversion, where they are "?" and dropped; it is made
    // only for a page that has such characters, so the page is held twice
    // at most otherwise.
    bool escaped = false;
    Text pageText = Utf8ToGbkAddress(TextView(body), &escaped);
    const Text plainText = escaped ? Utf8ToAnsi(TextView(body)) : Text();
    body = Bytes();
    page = ReadProductPage(pageText);
    if (escaped) page.productName = ReadProductName(plainText);
    summary.page = page.hasProductFields ? PageOutcome::kRead : PageOutcome::kNotProductPage;
  }
  summary.pageFetched = summary.page == PageOutcome::kRead;

  if (summary.pageFetched) SavePictures(page, outcome, timeoutSeconds, observer, summary);
  cancelled();
  return summary;
}

void DownloadWorkflow::SavePictures(const ProductPage& page, const TransferOutcome& pageOutcome,
                                    int timeoutSeconds, DownloadObserver& observer,
                                    DownloadSummary& summary) {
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

  // Not told how many, the download starts with as many pictures at once as
  // an HTTP/1.1 shop takes and lets more go once the shop answers over
  // HTTP/2 (the product page may have already), never with more
  // connections to one host than at the start.
  const bool told = settings_.jobs > 0;
  const int jobs = told ? std::min(settings_.jobs, kMaxJobs) : kMaxJobs;
  // Every picture's transfer runs on one engine, and every request from
  // here on waits for room in the window.
  TransferEngine engine(jobs, jobs);
  RequestThrottle throttle(told ? jobs : kDefaultJobs, &engine, jobs);
  const SaveOptions options{.abort = abort,
                            .timeoutSeconds = timeoutSeconds,
                            .retries = std::max(settings_.retries, 0),
                            .retryBaseMs = settings_.retryBaseMs,
                            .throttle = &throttle,
                            .skipExisting = settings_.skipExisting,
                            .dryRun = settings_.dryRun,
                            .session = &session()};
  // One job keeps strict order: each picture is in place before the next.
  CommitQueue commits(jobs > 1 ? kCommitLinger : std::chrono::milliseconds(0), abort);
  SerialObserver serial(observer);
  // With one job each task runs when it is handed over, on this thread,
  // so everything happens in strict list order.
  std::optional<WorkerPool> pool;
  if (jobs > 1) {
    // Threads for as many pictures as may go at once, more once they may.
    pool.emplace(told ? jobs : kDefaultJobs, abort);
    throttle.SetOnRaised([&pool](int most) { pool->Allow(most); });
  }
  throttle.Answered(pageOutcome);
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
  // A product folder that cannot be made or written is told once, before
  // anything is requested, not once per picture.
  if (!settings_.dryRun && (!mainAddresses.empty() || page.hasDescription)) {
    PictureFolder productFolder(base, names, *settings_.saveCalls);
    Failure failure;
    if (productFolder.Get(&failure) == nullptr) {
      summary.folderFailed = true;
      summary.folderFailure = failure;
      summary.mainFailed = static_cast<int>(mainAddresses.size());
      return;
    }
  }
  names.push_back(PhaseFolderName(DownloadPhase::kMainPictures));
  PictureFolder mainFolder(base, names, *settings_.saveCalls);
  PicturePhase mainPhase(DownloadPhase::kMainPictures, std::move(mainAddresses), mainFolder,
                         options, commits, serial);
  mainPhase.Schedule(run, pool.has_value());

  // Fetched while the main pictures download, without queueing behind
  // them while the shop keeps up; its pictures join the queue.
  names.back() = PhaseFolderName(DownloadPhase::kDescriptionPictures);
  PictureFolder descriptionFolder(base, names, *settings_.saveCalls);
  std::optional<PicturePhase> descriptionPhase;
  if (page.hasDescription && !Stopped(abort)) {
    summary.descriptionAddress = GbkToUtf8(page.descriptionAddress);
    TransferOutcome descriptionOutcome;
    const auto fetchDescription = [&] {
      return FetchPageText(page.descriptionAddress, timeoutSeconds * 1000, &descriptionOutcome,
                           &session().Inet());
    };
    const Text descriptionText = FetchWithTries({.abort = abort,
                                                 .retries = options.retries,
                                                 .retryBaseMs = options.retryBaseMs,
                                                 .throttle = &throttle,
                                                 .ahead = true},
                                                &descriptionOutcome, fetchDescription);
    if (!Stopped(abort)) {
      if (!IsSuccess(descriptionOutcome) || descriptionText.empty()) {
        // An error page's body is no description: nothing is taken from it.
        summary.descriptionPageFailed = true;
        summary.descriptionFailure = TransferFailure(descriptionOutcome);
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
  if (Stopped(abort)) return;
  observer.OnPhaseEnded(mainPhase.End());
  if (descriptionPhase) observer.OnPhaseEnded(descriptionPhase->End());
}

}  // namespace qv
