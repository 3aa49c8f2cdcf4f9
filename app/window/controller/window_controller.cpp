/*
 * Runs the window's side of a download: the box text is split and checked, then one worker thread
 * downloads the products in order through the DownloadRunner. Every worker event goes back to the
 * window's thread through PostToWindow. Posted tasks are skipped once the controller's alive_
 * token is gone. For each product the worker posts OnProductStarted, the observer's OnProgress
 * calls and OnProductEnded, then a single OnWorkerFinished. OnWorkerFinished joins the thread and
 * either closes the window or shows the report. abort_ is the only state both threads touch;
 * runs_, progress_ and currentProduct_ change only on the window's thread.
 */
#include "app/window/controller/window_controller.h"

#include <utility>

#include "app/window/controller/address_list.h"
#include "app/window/controller/window_links.h"
#include "app/workflow/picture_folder.h"

namespace qv {
namespace {

constexpr char kCaption[] = "提示";

// "商品 2/5 " while several products download, else nothing.
std::string ProductPrefix(int product, int count) {
  return count > 1 ? "商品 " + std::to_string(product + 1) + "/" + std::to_string(count) + " "
                   : std::string();
}

}  // namespace

// Each call builds a fresh DownloadWorkflow for one address; the session pointer it passes stays
// valid because the worker's copy of choices holds the shared_ptr.
DownloadRunner WorkflowRunner() {
  return [](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices& choices) {
    DownloadSettings settings;
    settings.abort = abort;
    settings.skipExisting = choices.skipExisting;
    settings.baseFolder = choices.baseFolder;
    settings.session = choices.session.get();
    DownloadWorkflow workflow(observer, settings);
    return workflow.OnDownloadClicked(address);
  };
}

// Carries one product's progress over to the window's thread.
class WindowController::ProductObserver : public DownloadObserver {
 public:
  ProductObserver(WindowController& controller, int product)
      : controller_(controller), product_(product) {}

  // Runs on the worker thread. The observer is a local of the worker loop and may be gone before
  // the task runs, so the task captures copies of the controller pointer, the index and the
  // progress instead of the observer.
  void OnProgress(const DownloadProgress& progress) override {
    WindowController* c = &controller_;
    const int product = product_;
    controller_.PostToWindow([c, product, progress] { c->OnProgress(product, progress); });
  }

 private:
  WindowController& controller_;
  int product_;
};

WindowController::WindowController(WindowView& view, SettingsStore& settings, DownloadRunner runner)
    : view_(view), settings_(settings), runner_(std::move(runner)) {
  baseFolder_ = settings_.BaseFolder();
  // The fallback folder is used but not saved; only OnChangeFolderClicked saves one.
  if (baseFolder_.empty()) baseFolder_ = DefaultBaseFolder();
  skipExisting_ = settings_.SkipExisting();
  skipCertificateChecks_ = settings_.SkipCertificateChecks();
}

WindowController::~WindowController() {
  if (!worker_.joinable()) return;
  // The worker never waits for the window's thread, so it ends soon after
  // the flag; what it posted is dropped.
  abort_ = true;
  worker_.join();
}

void WindowController::PostToWindow(std::function<void()> task) {
  // alive_ dies with the controller, so a task that reaches the window later finds the weak
  // pointer expired and does nothing.
  view_.Post([alive = std::weak_ptr<char>(alive_), task = std::move(task)] {
    if (alive.lock()) task();
  });
}

void WindowController::OnDownloadClicked(const std::string& boxText) {
  if (busy_ || closing_) return;  // a second click before the controls went off
  const std::vector<std::string> addresses = SplitAddresses(boxText);
  // Every address is checked before the first download starts.
  const std::string problems = AddressProblems(addresses);
  if (!problems.empty()) {
    view_.ShowMessage(problems, kCaption);
    return;
  }
  StartDownloads(addresses);
}

void WindowController::StartDownloads(const std::vector<std::string>& addresses) {
  runs_.clear();
  for (const std::string& address : addresses) {
    ProductRun run;
    run.address = address;
    runs_.push_back(std::move(run));
  }
  const int count = static_cast<int>(runs_.size());
  progress_ = BatchProgress(count);
  // -1 matches no product, so progress is ignored until the first OnProductStarted.
  currentProduct_ = -1;
  // For example "/b" becomes "/b/imgs", and "/" becomes "/imgs" with no double slash.
  imgsFolder_ = baseFolder_ + (baseFolder_.ends_with('/') ? "imgs" : "/imgs");
  SessionSettings session = sessionSettings_;
  // The checkbox is applied to a copy at each click, so sessionSettings_ keeps its own value and
  // later clicks see the box as it then stands.
  session.trust.checkCertificates = !skipCertificateChecks_;
  // The worker's copy keeps the session until its last product has ended.
  const DownloadChoices choices{.skipExisting = skipExisting_,
                                .baseFolder = baseFolder_,
                                .session = std::make_shared<Session>(std::move(session))};
  // Cleared before the worker starts; a flag left raised by the last stop would otherwise end the
  // new run at once.
  abort_ = false;
  busy_ = true;
  view_.SetStopButton(StopButton::kUsable);
  view_.SetDownloading(true);
  ShowProgress(progress_.Bar(), "");
  // addresses, choices and the runner are copied into the worker, so nothing the window changes
  // later reaches a run in progress.
  worker_ = std::thread([this, addresses, choices, runner = runner_] {
    // abort_ is tested before each product: those not begun get no run and keep started false in
    // runs_, which the report lists as not started.
    for (int i = 0; i < static_cast<int>(addresses.size()) && !abort_; ++i) {
      PostToWindow([this, i] { OnProductStarted(i); });
      ProductObserver observer(*this, i);
      DownloadSummary summary;
      if (runner) summary = runner(addresses[i], &observer, &abort_, choices);
      PostToWindow([this, i, summary = std::move(summary)] { OnProductEnded(i, summary); });
    }
    // Posted last, so on the window's thread it runs after every OnProductEnded.
    PostToWindow([this] { OnWorkerFinished(); });
  });
}

void WindowController::OnStopClicked() {
  // Does nothing when idle or when a stop or close is already under way, so a second click changes
  // nothing.
  if (!worker_.joinable() || Halted()) return;
  abort_ = true;
  view_.SetStopButton(StopButton::kDisabled);
  ShowProgress(progress_.Bar(), "正在停止……");
}

bool WindowController::OnCloseRequested() {
  if (!worker_.joinable()) return true;
  // OnWorkerFinished closes the window once the worker has ended.
  closing_ = true;
  abort_ = true;
  view_.SetStopButton(StopButton::kDisabled);
  ShowProgress(progress_.Bar(), "正在停止下载……");
  return false;
}

void WindowController::OnProductStarted(int product) {
  if (Halted()) return;
  currentProduct_ = product;
  progress_.StartProduct(product);
  std::string line = ProductPrefix(product, static_cast<int>(runs_.size()));
  // Drops the prefix's trailing blank: "商品 2/3 " becomes "商品 2/3".
  if (!line.empty()) line.pop_back();
  ShowProgress(progress_.Bar(), line);
}

void WindowController::OnProgress(int product, const DownloadProgress& progress) {
  // Updates that arrive after a stop, or that come from a product other than the current one, are
  // dropped.
  if (Halted() || product != currentProduct_) return;
  progress_.Update(progress);
  std::string line = ProductPrefix(product, static_cast<int>(runs_.size())) +
                     PhaseFolderName(progress.phase) + " " + std::to_string(progress.done) + "/" +
                     std::to_string(progress.count);
  for (const std::string& name : progress.inFlight) line += " " + name;
  ShowProgress(progress_.Bar(), line);
}

void WindowController::OnProductEnded(int product, const DownloadSummary& summary) {
  // The outcome is stored even while halted, so the report still counts what a stopped product
  // saved.
  runs_[product].summary = summary;
  runs_[product].started = true;
  if (Halted() || product != currentProduct_) return;
  progress_.EndProduct();
  ShowProgress(progress_.Bar(), line_);
}

void WindowController::OnWorkerFinished() {
  // The worker posted this as its last act, so the join returns promptly, and the next click can
  // assign worker_ without meeting a joinable thread.
  if (worker_.joinable()) worker_.join();
  if (closing_) {
    busy_ = false;
    view_.Close();
    return;
  }
  const bool stopped = abort_;
  view_.SetStopButton(StopButton::kHidden);
  ShowProgress(progress_.FinalBar(stopped), stopped ? "已停止" : "完成");
  // The controls come back once the box has been read.
  const DownloadReport report = MakeDownloadReport(runs_, stopped, imgsFolder_);
  if (view_.ShowReport(report) && !report.folder.empty() && !view_.OpenFolder(report.folder)) {
    view_.ShowMessage("无法打开文件夹：" + report.folder, kCaption);
  }
  view_.SetDownloading(false);
  busy_ = false;
}

void WindowController::ShowProgress(const ProgressBar& bar, const std::string& line) {
  line_ = line;
  view_.ShowProgress(bar, line);
}

void WindowController::OnCreditClicked() {
  if (!view_.OpenWebPage(kProfileAddress)) {
    view_.ShowMessage(std::string("无法打开网页：") + kProfileAddress, kCaption);
  }
}

void WindowController::OnChangeFolderClicked() {
  // The folder stays fixed while a download runs. An empty answer from the chooser means it was
  // cancelled.
  if (busy_) return;
  const std::string chosen = view_.ChooseFolder(baseFolder_);
  if (chosen.empty()) return;  // cancelled
  baseFolder_ = chosen;
  settings_.SaveBaseFolder(chosen);
  view_.ShowBaseFolder(chosen);
}

void WindowController::OnSkipExistingChanged(bool skip) {
  skipExisting_ = skip;
  settings_.SaveSkipExisting(skip);
}

void WindowController::OnSkipCertificateChecksChanged(bool skip) {
  // Read only in StartDownloads, so the change applies from the next click.
  skipCertificateChecks_ = skip;
  settings_.SaveSkipCertificateChecks(skip);
}

}  // namespace qv
