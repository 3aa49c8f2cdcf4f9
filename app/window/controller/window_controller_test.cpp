// The window controller with a fake window: the fake records what the
// controller shows and queues what the worker posts, and the test runs
// those tasks on its own thread as a window's event loop would. The
// downloads are scripted runners the test lets through step by step.
#include "app/window/controller/window_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/window/controller/window_links.h"
#include "app/workflow/picture_folder.h"
#include "web/session.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// How long a wait for the worker may last before the test gives up, so that
// a broken controller fails instead of hanging. No test depends on it.
constexpr auto kGiveUp = 20s;

struct Shown {
  ProgressBar bar;
  std::string line;
};

struct Message {
  std::string text;
  std::string caption;
  friend bool operator==(const Message&, const Message&) = default;
};

// A window that records. Post queues; RunUntil runs the queue on the
// test's thread.
class FakeView : public WindowView {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }

  // Runs posted tasks, in order, waiting for more, until done() holds;
  // false when it did not within kGiveUp.
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!posted_.wait_until(lock, end, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }
  // Runs whatever is queued now.
  void RunQueued() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
    log.push_back("message");
  }
  void SetDownloading(bool on) override {
    downloading = on;
    log.push_back(on ? "downloading" : "idle");
  }
  void SetStopButton(StopButton state) override { stop = state; }
  void ShowProgress(const ProgressBar& bar, const std::string& line) override {
    shown.push_back({bar, line});
  }
  bool ShowReport(const DownloadReport& report) override {
    reports.push_back(report);
    log.push_back("report");
    stopWhenReported = stop;
    downloadingWhenReported = downloading;
    return openFolder;
  }
  bool OpenFolder(const std::string& path) override {
    opened.push_back(path);
    return opens;
  }
  bool OpenWebPage(const std::string& address) override {
    opened.push_back(address);
    return opens;
  }
  std::string ChooseFolder(const std::string& current) override {
    asked.push_back(current);
    return chosen;
  }
  void ShowBaseFolder(const std::string& folder) override { folderShown = folder; }
  void Close() override { ++closes; }

  const Shown& Last() const { return shown.back(); }

  // What the controller did.
  std::vector<Message> messages;
  std::vector<std::string> log;  // messages, reports and control changes, in order
  bool downloading = false;
  StopButton stop = StopButton::kHidden;
  std::vector<Shown> shown;
  std::vector<DownloadReport> reports;
  StopButton stopWhenReported = StopButton::kUsable;
  bool downloadingWhenReported = false;
  std::vector<std::string> opened;
  std::vector<std::string> asked;
  std::string folderShown;
  int closes = 0;
  // How the user answers.
  bool openFolder = false;  // the closing box: 打开文件夹
  bool opens = true;        // whether opening works
  std::string chosen;       // the folder chooser's answer

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class MemorySettings : public SettingsStore {
 public:
  std::string BaseFolder() const override { return folder.value_or(""); }
  bool SkipExisting() const override { return skip.value_or(false); }
  bool SkipCertificateChecks() const override { return skipChecks.value_or(false); }
  void SaveBaseFolder(const std::string& f) override { folder = f; }
  void SaveSkipExisting(bool s) override { skip = s; }
  void SaveSkipCertificateChecks(bool s) override { skipChecks = s; }

  std::optional<std::string> folder;  // unset: never saved
  std::optional<bool> skip;
  std::optional<bool> skipChecks;
};

// Lets the worker through one step each time the test opens it; Wait gives
// up (false) once the abort flag is raised.
class Gate {
 public:
  bool Wait(const std::atomic<bool>* abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    while (allowed_ <= passed_) {
      if (abort->load() || std::chrono::steady_clock::now() > end) return false;
      changed_.wait_for(lock, 2ms);  // the flag is not under the mutex: poll it
    }
    ++passed_;
    return true;
  }
  void Open(int steps = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ += steps;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int allowed_ = 0;
  int passed_ = 0;
};

// What the runner saw, from the worker thread.
struct Record {
  std::mutex mutex;
  std::vector<std::string> addresses;
  std::vector<DownloadChoices> choices;
  std::vector<std::thread::id> threads;
  std::atomic<bool> sawAbort{false};

  void Add(const std::string& address, const DownloadChoices& choice) {
    std::lock_guard<std::mutex> lock(mutex);
    addresses.push_back(address);
    choices.push_back(choice);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Addresses() {
    std::lock_guard<std::mutex> lock(mutex);
    return addresses;
  }
};

DownloadProgress Picture(DownloadPhase phase, int done, int count, std::vector<std::string> names) {
  DownloadProgress p;
  p.phase = phase;
  p.count = count;
  p.done = done;
  p.index = done + 1;
  p.inFlight = std::move(names);
  return p;
}

DownloadSummary Read(const std::string& name, int mainSaved, int descriptionSaved) {
  DownloadSummary s;
  s.page = PageOutcome::kRead;
  s.pageFetched = true;
  s.productName = name;
  s.productFolder = "/b/imgs/" + name;
  s.mainSaved = mainSaved;
  s.descriptionSaved = descriptionSaved;
  return s;
}

constexpr char kA[] = "https://item.quorvel.example/1.html";
constexpr char kB[] = "https://item.quorvel.example/2.html";
constexpr char kC[] = "https://item.quorvel.example/3.html";

class WindowControllerTest : public ::testing::Test {
 protected:
  WindowControllerTest() { settings_.folder = "/b"; }

  // Runs the worker's tasks until the controls are back.
  bool RunToEnd(WindowController& controller) {
    return view_.RunUntil([&] { return !controller.DownloadRunning(); });
  }

  FakeView view_;
  MemorySettings settings_;
  Gate gate_;
  Record record_;
};

// A box whose text holds no address, or a bad one, says so and starts
// nothing; the controls never go off.
TEST_F(WindowControllerTest, AddressesAreCheckedBeforeAnyDownload) {
  struct Row {
    const char* box;
    const char* message;
  };
  const Row rows[] = {
      {"", "请输入qv网址"},
      {" \r\n\t\u3000", "请输入qv网址"},
      {"https://item.quorvel.example/1.html item.quorvel.example/2.html\u3000ftp://x/4",
       "网址无效：item.quorvel.example/2.html\n网址无效：ftp://x/4\n"
       "请输入以 http:// 或 https:// 开头的商品网址。"},
  };
  WindowController controller(view_, settings_,
                              [this](const std::string& a, DownloadObserver*,
                                     const std::atomic<bool>*, const DownloadChoices& c) {
                                record_.Add(a, c);
                                return DownloadSummary();
                              });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.box);
    view_.messages.clear();
    controller.OnDownloadClicked(row.box);
    EXPECT_EQ(view_.messages, (std::vector<Message>{{row.message, "提示"}}));
    EXPECT_FALSE(controller.DownloadRunning());
  }
  view_.RunQueued();
  EXPECT_TRUE(record_.Addresses().empty());
  EXPECT_EQ(view_.log, (std::vector<std::string>{"message", "message", "message"}));
}

// Three addresses, blanks of several kinds between them: they download one
// after another on another thread; the bar fills over all three, the line
// names the product and its pictures; one box at the end, while the
// controls are still off.
TEST_F(WindowControllerTest, SeveralProductsRunInOrderWithProgressOverAll) {
  WindowController controller(
      view_, settings_,
      [this](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
             const DownloadChoices& choices) {
        record_.Add(address, choices);
        const int n = static_cast<int>(record_.Addresses().size());
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 0, 2, {"a.jpg", "b.jpg"}));
        gate_.Wait(abort);
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 1, 2, {"b.jpg"}));
        gate_.Wait(abort);
        if (n == 2) {
          DownloadSummary failed;
          failed.page = PageOutcome::kNotFetched;
          failed.pageFailure = Failure(FailureCode::kHttpStatus, 503);
          return failed;
        }
        return Read("p" + std::to_string(n), 2, 0);
      });
  controller.OnDownloadClicked(std::string(kA) + "\r\n" + kB + "\u3000\t" + kC + "\u00A0");
  EXPECT_TRUE(controller.DownloadRunning());
  EXPECT_TRUE(view_.downloading);
  EXPECT_EQ(view_.stop, StopButton::kUsable);

  constexpr int kShare = BatchProgress::kShare;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string prefix = "商品 " + std::to_string(n) + "/3 ";
    const int before = (n - 1) * kShare;
    ASSERT_TRUE(
        view_.RunUntil([&] { return view_.Last().line == prefix + "主图 0/2 a.jpg b.jpg"; }));
    EXPECT_EQ(view_.Last().bar.value, before);
    EXPECT_EQ(view_.Last().bar.maximum, 3 * kShare);
    gate_.Open();
    ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == prefix + "主图 1/2 b.jpg"; }));
    EXPECT_EQ(view_.Last().bar.value, before + kShare / 2);
    EXPECT_TRUE(view_.reports.empty());  // no box between the products
    gate_.Open();
    // Its share fills when it ends, whatever became of its pictures.
    ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().bar.value == n * kShare; }));
  }
  ASSERT_TRUE(RunToEnd(controller));
  EXPECT_EQ(record_.Addresses(), (std::vector<std::string>{kA, kB, kC}));
  for (const std::thread::id& thread : record_.threads) {
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  // Every line the product line showed, in order, from the click on.
  std::vector<std::string> lines;
  for (const Shown& s : view_.shown) {
    if (lines.empty() || lines.back() != s.line) lines.push_back(s.line);
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "", "商品 1/3", "商品 1/3 主图 0/2 a.jpg b.jpg", "商品 1/3 主图 1/2 b.jpg",
                "商品 2/3", "商品 2/3 主图 0/2 a.jpg b.jpg", "商品 2/3 主图 1/2 b.jpg", "商品 3/3",
                "商品 3/3 主图 0/2 a.jpg b.jpg", "商品 3/3 主图 1/2 b.jpg", "完成"}));
  EXPECT_EQ(view_.Last().bar, (ProgressBar{3 * kShare, 3 * kShare, "100%"}));
  ASSERT_EQ(view_.reports.size(), 1u);
  EXPECT_EQ(view_.reports[0].text,
            "下载未完成：1 个商品页面无法获取\n"
            "商品 1/3 p1：已保存 2 张，失败 0 张\n"
            "商品 2/3 https://item.quorvel.example/2.html：无法获取商品页面（HTTP 503）\n"
            "商品 3/3 p3：已保存 2 张，失败 0 张\n"
            "合计：已保存 4 张，失败 0 张\n"
            "保存位置：/b/imgs");
  EXPECT_TRUE(view_.reports[0].problem);
  EXPECT_EQ(view_.reports[0].folder, "/b/imgs");
  EXPECT_TRUE(view_.downloadingWhenReported);  // not back while the box is open
  EXPECT_EQ(view_.stopWhenReported, StopButton::kHidden);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"downloading", "report", "idle"}));
  EXPECT_TRUE(view_.opened.empty());  // the box was answered 确定
  EXPECT_TRUE(view_.messages.empty());
}

// One product: the bar counts its pictures as "done/known", busy until a
// count is known.
TEST_F(WindowControllerTest, OneProductCountsItsPictures) {
  WindowController controller(
      view_, settings_,
      [this](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
             const DownloadChoices&) {
        gate_.Wait(abort);
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 0, 3, {"a.jpg"}));
        gate_.Wait(abort);
        observer->OnProgress(Picture(DownloadPhase::kDescriptionPictures, 1, 2, {}));
        return Read("茶杯", 3, 2);
      });
  controller.OnDownloadClicked(kA);
  ASSERT_TRUE(view_.RunUntil([&] { return view_.shown.size() == 2; }));  // click, product start
  EXPECT_EQ(view_.Last().bar, (ProgressBar{0, 0, ""}));
  EXPECT_EQ(view_.Last().line, "");
  gate_.Open();
  ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == "主图 0/3 a.jpg"; }));
  EXPECT_EQ(view_.Last().bar, (ProgressBar{0, 3, "0/3"}));
  gate_.Open();
  ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == "详情 1/2"; }));
  EXPECT_EQ(view_.Last().bar, (ProgressBar{1, 5, "1/5"}));
  ASSERT_TRUE(RunToEnd(controller));
  EXPECT_EQ(view_.Last().line, "完成");
  EXPECT_EQ(view_.Last().bar, (ProgressBar{5, 5, "5/5"}));
  ASSERT_EQ(view_.reports.size(), 1u);
  EXPECT_EQ(view_.reports[0].text,
            "下载完成！\n主图：已保存 3 张，失败 0 张\n详情图：已保存 2 张，失败 0 张\n"
            "保存位置：/b/imgs/茶杯");
  EXPECT_FALSE(view_.reports[0].problem);
}

// 停止 while the first of two products runs: the runner sees the flag, the
// second never starts, updates after the stop change nothing, and the box
// says "已停止". A second stop, or one while idle, does nothing.
TEST_F(WindowControllerTest, StopEndsTheDownloadsAndLeavesTheRestOut) {
  WindowController controller(
      view_, settings_,
      [this](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
             const DownloadChoices& choices) {
        record_.Add(address, choices);
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 1, 3, {"b.jpg"}));
        while (gate_.Wait(abort)) {
        }
        record_.sawAbort = abort->load();
        // Late news from a picture that ended as the flag went up.
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 2, 3, {}));
        DownloadSummary s = Read("茶杯", 1, 0);
        s.cancelled = true;
        s.interruptedPictures = {"主图/b.jpg"};
        return s;
      });
  controller.OnStopClicked();  // idle: nothing
  EXPECT_TRUE(view_.shown.empty());
  controller.OnDownloadClicked(std::string(kA) + " " + kB);
  ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == "商品 1/2 主图 1/3 b.jpg"; }));
  const ProgressBar before = view_.Last().bar;

  controller.OnStopClicked();
  EXPECT_EQ(view_.stop, StopButton::kDisabled);
  EXPECT_EQ(view_.Last().line, "正在停止……");
  EXPECT_EQ(view_.Last().bar, before);
  const size_t shownAtStop = view_.shown.size();
  controller.OnStopClicked();  // already stopping
  EXPECT_EQ(view_.shown.size(), shownAtStop);

  ASSERT_TRUE(view_.RunUntil([&] { return !view_.reports.empty(); }));
  EXPECT_EQ(view_.shown.size(), shownAtStop + 1);  // only the end: the late update was dropped
  EXPECT_EQ(view_.Last().line, "已停止");
  EXPECT_EQ(view_.Last().bar, before);
  ASSERT_TRUE(RunToEnd(controller));
  EXPECT_TRUE(record_.sawAbort);
  EXPECT_EQ(record_.Addresses(), std::vector<std::string>{kA});
  EXPECT_EQ(view_.reports[0].text,
            "已停止\n"
            "商品 1/2 茶杯：已保存 1 张，失败 0 张，已停止\n"
            "商品 2/2 https://item.quorvel.example/2.html：未开始\n"
            "合计：已保存 1 张，失败 0 张\n"
            "未保存：茶杯/主图/b.jpg：已停止\n"
            "保存位置：/b/imgs");
  EXPECT_FALSE(view_.reports[0].problem);
  EXPECT_EQ(view_.stop, StopButton::kHidden);
  EXPECT_FALSE(view_.downloading);
  EXPECT_EQ(view_.closes, 0);

  // The next click runs as usual.
  gate_.Open(100);
  controller.OnDownloadClicked(kC);
  ASSERT_TRUE(view_.RunUntil([&] { return record_.Addresses().size() == 2; }));
  controller.OnStopClicked();
  ASSERT_TRUE(RunToEnd(controller));
  EXPECT_EQ(view_.reports.size(), 2u);
}

// Closing during a download: refused at first, the download stops, and the
// window is closed once the worker has ended, without a box. Idle, the
// window closes at once.
TEST_F(WindowControllerTest, ClosingDuringADownloadStopsItThenCloses) {
  WindowController controller(
      view_, settings_,
      [this](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
             const DownloadChoices& choices) {
        record_.Add(address, choices);
        observer->OnProgress(Picture(DownloadPhase::kMainPictures, 0, 100, {"x.jpg"}));
        gate_.Wait(abort);
        record_.sawAbort = abort->load();
        DownloadSummary s = Read("p", 0, 0);
        s.cancelled = true;
        return s;
      });
  EXPECT_TRUE(controller.OnCloseRequested());
  controller.OnDownloadClicked(std::string(kA) + " " + kB);
  ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == "商品 1/2 主图 0/100 x.jpg"; }));

  EXPECT_FALSE(controller.OnCloseRequested());
  EXPECT_EQ(view_.Last().line, "正在停止下载……");
  EXPECT_FALSE(controller.OnCloseRequested());  // asked again: still waiting
  controller.OnDownloadClicked(kC);             // nothing starts while closing
  ASSERT_TRUE(view_.RunUntil([&] { return view_.closes > 0; }));
  EXPECT_EQ(view_.closes, 1);
  EXPECT_FALSE(controller.DownloadRunning());
  EXPECT_TRUE(record_.sawAbort);
  EXPECT_EQ(record_.Addresses(), std::vector<std::string>{kA});
  EXPECT_TRUE(view_.reports.empty());
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_EQ(view_.Last().line, "正在停止下载……");
  EXPECT_TRUE(controller.OnCloseRequested());
}

// A controller destroyed during a download stops it and waits for it; what
// the worker had posted then does nothing.
TEST_F(WindowControllerTest, DestroyingDuringADownloadStopsIt) {
  {
    WindowController controller(
        view_, settings_,
        [this](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
               const DownloadChoices&) {
          observer->OnProgress(Picture(DownloadPhase::kMainPictures, 0, 1, {"x.jpg"}));
          gate_.Wait(abort);
          record_.sawAbort = abort->load();
          observer->OnProgress(Picture(DownloadPhase::kMainPictures, 1, 1, {}));
          return Read("p", 1, 0);
        });
    controller.OnDownloadClicked(kA);
    ASSERT_TRUE(view_.RunUntil([&] { return view_.Last().line == "主图 0/1 x.jpg"; }));
  }
  EXPECT_TRUE(record_.sawAbort);
  const size_t shown = view_.shown.size();
  view_.RunQueued();  // the late progress and the end, posted before the join
  EXPECT_EQ(view_.shown.size(), shown);
  EXPECT_TRUE(view_.reports.empty());
  EXPECT_EQ(view_.closes, 0);
}

// 打开文件夹 in the box, and the credit label: opened when the system can;
// when it cannot, a box says so with the path or the address.
TEST_F(WindowControllerTest, OpeningTheFolderOrTheCreditLink) {
  struct Row {
    const char* name;
    bool openFolder;  // the user's answer in the closing box
    bool opens;       // whether the system could open it
    std::vector<std::string> opened;
    std::vector<Message> messages;
  };
  const Row rows[] = {
      {"确定", false, true, {}, {}},
      {"打开文件夹", true, true, {"/b/imgs/茶杯"}, {}},
      {"打开文件夹 without a file manager",
       true,
       false,
       {"/b/imgs/茶杯"},
       {{"无法打开文件夹：/b/imgs/茶杯", "提示"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeView view;
    view.openFolder = row.openFolder;
    view.opens = row.opens;
    WindowController controller(view, settings_,
                                [](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                                   const DownloadChoices&) { return Read("茶杯", 1, 0); });
    controller.OnDownloadClicked(kA);
    ASSERT_TRUE(view.RunUntil([&] { return !controller.DownloadRunning(); }));
    EXPECT_EQ(view.opened, row.opened);
    EXPECT_EQ(view.messages, row.messages);
    // The message comes before the controls are back.
    const std::vector<std::string> log =
        row.messages.empty() ? std::vector<std::string>{"downloading", "report", "idle"}
                             : std::vector<std::string>{"downloading", "report", "message", "idle"};
    EXPECT_EQ(view.log, log);
  }

  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    FakeView view;
    view.opens = opens;
    WindowController controller(view, settings_, nullptr);
    controller.OnCreditClicked();
    EXPECT_EQ(view.opened, std::vector<std::string>{kProfileAddress});
    std::vector<Message> want;
    if (!opens) want.push_back({std::string("无法打开网页：") + kProfileAddress, "提示"});
    EXPECT_EQ(view.messages, want);
  }
}

// No product page read: nothing to open, whatever the answer.
TEST_F(WindowControllerTest, NoFolderToOpenWithoutAProductPage) {
  view_.openFolder = true;
  WindowController controller(
      view_, settings_,
      [](const std::string&, DownloadObserver*, const std::atomic<bool>*, const DownloadChoices&) {
        DownloadSummary s;
        s.page = PageOutcome::kNotProductPage;
        return s;
      });
  controller.OnDownloadClicked(kA);
  ASSERT_TRUE(RunToEnd(controller));
  ASSERT_EQ(view_.reports.size(), 1u);
  EXPECT_EQ(view_.reports[0].text,
            "下载失败：不是商品页面\n不是商品页面：https://item.quorvel.example/1.html");
  EXPECT_EQ(view_.reports[0].folder, "");
  EXPECT_TRUE(view_.opened.empty());
  EXPECT_EQ(view_.Last().bar, (ProgressBar{1, 1, "0/0"}));
}

// The settings: read at the start, each saved on its own when changed,
// handed to the downloads. Ticking the box saves no folder.
TEST_F(WindowControllerTest, SettingsAreRememberedEachOnItsOwn) {
  settings_.folder.reset();
  auto runner = [this](const std::string& a, DownloadObserver*, const std::atomic<bool>*,
                       const DownloadChoices& c) {
    record_.Add(a, c);
    return Read("p", 1, 0);
  };
  {
    WindowController controller(view_, settings_, runner);
    EXPECT_EQ(controller.BaseFolder(), DefaultBaseFolder());
    EXPECT_FALSE(controller.SkipExisting());
    controller.OnSkipExistingChanged(true);
    EXPECT_EQ(settings_.skip, true);
    EXPECT_FALSE(settings_.folder.has_value());  // the default folder was not chosen

    view_.chosen = "";  // cancelled
    controller.OnChangeFolderClicked();
    EXPECT_FALSE(settings_.folder.has_value());
    EXPECT_EQ(view_.folderShown, "");
    view_.chosen = "/home/用户/图片";
    controller.OnChangeFolderClicked();
    EXPECT_EQ(view_.asked, (std::vector<std::string>{DefaultBaseFolder(), DefaultBaseFolder()}));
    EXPECT_EQ(settings_.folder, "/home/用户/图片");
    EXPECT_EQ(view_.folderShown, "/home/用户/图片");
    EXPECT_EQ(controller.BaseFolder(), "/home/用户/图片");
    controller.OnSkipExistingChanged(false);
    EXPECT_EQ(settings_.folder, "/home/用户/图片");
    EXPECT_EQ(settings_.skip, false);
    controller.OnDownloadClicked(kA);
    ASSERT_TRUE(RunToEnd(controller));
  }
  // The next window starts with the choices made.
  settings_.skip = true;
  WindowController controller(view_, settings_, runner);
  EXPECT_EQ(controller.BaseFolder(), "/home/用户/图片");
  EXPECT_TRUE(controller.SkipExisting());
  controller.OnDownloadClicked(kB);
  ASSERT_TRUE(RunToEnd(controller));
  std::lock_guard<std::mutex> lock(record_.mutex);
  ASSERT_EQ(record_.choices.size(), 2u);
  EXPECT_EQ(record_.choices[0].baseFolder, "/home/用户/图片");
  EXPECT_FALSE(record_.choices[0].skipExisting);
  EXPECT_EQ(record_.choices[1].baseFolder, "/home/用户/图片");
  EXPECT_TRUE(record_.choices[1].skipExisting);
}

// Every click runs on a session of its own, made from the window's session
// settings, one for all its products. Certificates are checked unless the
// box says otherwise, from the next click on; the rest of the settings stay
// as they are.
TEST_F(WindowControllerTest, CertificateChecksFollowTheirBox) {
  settings_.folder.reset();
  SessionSettings session;
  session.trust.extraAuthorities = "/etc/shop.pem";
  session.connectOverrides = {"item.quorvel.example:443:127.0.0.1:8443"};
  std::vector<SessionSettings> seen;
  std::vector<const Session*> sessions;
  auto runner = [&](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                    const DownloadChoices& c) {
    seen.push_back(c.session->settings());
    sessions.push_back(c.session.get());
    return Read("p", 1, 0);
  };
  {
    WindowController controller(view_, settings_, runner);
    controller.SetSessionSettings(session);
    EXPECT_FALSE(controller.SkipCertificateChecks());
    controller.OnDownloadClicked(std::string(kA) + " " + kB);
    ASSERT_TRUE(RunToEnd(controller));
    controller.OnSkipCertificateChecksChanged(true);
    EXPECT_EQ(settings_.skipChecks, true);
    EXPECT_FALSE(settings_.folder.has_value());
    controller.OnDownloadClicked(kA);
    ASSERT_TRUE(RunToEnd(controller));
  }
  // Remembered by the next window, and cleared again.
  WindowController controller(view_, settings_, runner);
  controller.SetSessionSettings(session);
  EXPECT_TRUE(controller.SkipCertificateChecks());
  controller.OnSkipCertificateChecksChanged(false);
  EXPECT_EQ(settings_.skipChecks, false);
  controller.OnDownloadClicked(kA);
  ASSERT_TRUE(RunToEnd(controller));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(sessions[0], sessions[1]);
  EXPECT_TRUE(seen[0].trust.checkCertificates);
  EXPECT_TRUE(seen[1].trust.checkCertificates);
  EXPECT_FALSE(seen[2].trust.checkCertificates);
  EXPECT_TRUE(seen[3].trust.checkCertificates);
  for (const SessionSettings& t : seen) {
    EXPECT_EQ(t.trust.extraAuthorities, "/etc/shop.pem");
    EXPECT_EQ(t.connectOverrides, session.connectOverrides);
  }
}

// While a download runs the folder cannot be changed.
TEST_F(WindowControllerTest, TheFolderStaysWhileDownloading) {
  WindowController controller(view_, settings_,
                              [this](const std::string&, DownloadObserver*,
                                     const std::atomic<bool>* abort, const DownloadChoices&) {
                                gate_.Wait(abort);
                                return Read("p", 1, 0);
                              });
  view_.chosen = "/elsewhere";
  controller.OnDownloadClicked(kA);
  controller.OnChangeFolderClicked();
  EXPECT_TRUE(view_.asked.empty());
  EXPECT_EQ(controller.BaseFolder(), "/b");
  gate_.Open();
  ASSERT_TRUE(RunToEnd(controller));
  EXPECT_EQ(settings_.folder, "/b");
}

// The closing box names the product folder that could not be written and
// offers only the folder of the products that were saved; a base folder
// ending in '/' gets no second one.
TEST_F(WindowControllerTest, TheProductFolderThatCannotBeWritten) {
  settings_.folder = "/";
  WindowController controller(view_, settings_,
                              [](const std::string& address, DownloadObserver*,
                                 const std::atomic<bool>*, const DownloadChoices& choices) {
                                if (address == kB) return Read("p2", 1, 0);
                                DownloadSummary s = Read("p1", 0, 0);
                                s.productFolder = choices.baseFolder + "imgs/p1";
                                s.folderFailed = true;
                                s.folderFailure = Failure(FailureCode::kDiskFull);
                                s.mainFailed = 2;
                                return s;
                              });
  controller.OnDownloadClicked(std::string(kA) + "\n" + kB);
  ASSERT_TRUE(RunToEnd(controller));
  ASSERT_EQ(view_.reports.size(), 1u);
  EXPECT_EQ(view_.reports[0].text,
            "下载未完成：1 个商品文件夹无法写入，2 张图片未保存\n"
            "商品 1/2 p1：已保存 0 张，失败 2 张，无法写入文件夹（磁盘已满）\n"
            "商品 2/2 p2：已保存 1 张，失败 0 张\n"
            "合计：已保存 1 张，失败 2 张\n"
            "保存位置：/imgs");
  EXPECT_TRUE(view_.reports[0].problem);
  EXPECT_EQ(view_.reports[0].folder, "/imgs");
}

}  // namespace
}  // namespace qv
