// Drives the real window offscreen. Downloads are scripted stand-ins that
// make the observer calls a download makes, one step at a time as the test
// lets them, so nothing here needs the network.
#include "app/window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/app_lifetime.h"
#include "app/window/message_boxes.h"
#include "app/window/window_links.h"
#include "app/workflow/download_workflow.h"
#include "regex/page_regex.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Lets a worker through one step each time the test opens it. Wait gives up
// (false) when the abort flag is raised, or after ten seconds so that a
// broken test cannot hang.
class Gate {
 public:
  // Each call to Open allows one pass, and each successful Wait uses one up. A worker gets through
  // while allowed_ exceeds passed_. For example, after two Opens and one pass, allowed_ is 2 and
  // passed_ is 1, so the next Wait returns at once and passed_ becomes 2; a third Wait then
  // blocks. A false return (abort or deadline) uses up nothing.
  bool Wait(const std::atomic<bool>* abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The loop checks again after every wake-up, because wait_for also returns on its 5 ms timeout
    // and on spurious wake-ups.
    while (allowed_ <= passed_) {
      if (abort->load() || std::chrono::steady_clock::now() > deadline) return false;
      changed_.wait_for(lock, 5ms);  // the abort flag is not under the mutex: poll it
    }
    // Counting passes rather than resetting a flag means an Open made before the worker reaches
    // Wait is not lost.
    ++passed_;
    return true;
  }
  // The count is raised under the mutex so a waiter cannot check between the change and the
  // notify. notify_all wakes it at once instead of at the next 5 ms poll.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++allowed_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both counters are guarded by mutex_ and start at zero, so the first Wait blocks until the
  // first Open.
  int allowed_ = 0;
  int passed_ = 0;
};

// What a scripted download saw.
struct RunRecord {
  // The mutex guards the plain fields address and thread, which the worker writes and the test
  // reads. abortSeen and returned are atomics, so they are read without it.
  std::mutex mutex;
  std::string address;
  std::thread::id thread;
  std::atomic<bool> abortSeen{false};
  std::atomic<bool> returned{false};
};

// The two counts are EnabledControls values (0, 1 or 2) taken as the box appears and after the
// hook's wait. A value of -1 means the count was not taken.
struct ShownMessage {
  QString text;
  QString caption;
  int enabledWhenShown = -1;
  int enabledAfterWait = -1;
};

// Picture `index` of count starts, the ones before it having ended.
DownloadProgress Progress(DownloadPhase phase, int index, int count, const char* name) {
  // Sets done to index - 1. For example, Progress(kMainPictures, 1, 2, "a.jpg") reports 0 of 2
  // done with a.jpg in flight, which the tests below expect to read "主图 0/2 a.jpg" in the progress
  // line.
  DownloadProgress p;
  p.phase = phase;
  p.index = index;
  p.count = count;
  p.fileName = name;
  p.done = index - 1;
  p.inFlight = {name};
  return p;
}

// The opener ignores every address, so no test launches a browser or file manager.
void NoOpen(const QUrl&) {}

// Counts paint events reaching the object it watches. Returning false passes every event on, so
// counting changes nothing that is drawn.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  static T* Control(MainWindow& window, const char* name) {
    // qFatal ends the whole run on a missing name, so a renamed control fails loudly instead of
    // leaving a null pointer to dereference.
    T* control = window.findChild<T*>(QString::fromUtf8(name));
    if (control == nullptr) qFatal("no control named %s", name);
    return control;
  }
  // How many of the address box and the button are usable: 0, 1 or 2.
  static int EnabledControls(MainWindow& window) {
    // Each bool becomes 0 or 1: both usable gives 2, one gives 1, none gives 0.
    return int(Control<QLineEdit>(window, "编辑框1")->isEnabled()) +
           int(Control<QPushButton>(window, "按钮1")->isEnabled());
  }
  // Records every message and answers it; while "open", waits 100 ms so that
  // a worker that did not wait for the box would have enabled the controls.
  void RecordMessages(MainWindow& window) {
    // The hook replaces the real box. qWait keeps the event loop running during the 100 ms, so a
    // premature re-enable would show up as 2 in enabledAfterWait. The lambda holds the window by
    // reference, and cleanup removes the hook after each test.
    MessageBoxes::SetHook([this, &window](const QString& text, const QString& caption) {
      ShownMessage shown{text, caption, EnabledControls(window), -1};
      QTest::qWait(100);
      shown.enabledAfterWait = EnabledControls(window);
      messages_.push_back(shown);
    });
  }

  std::vector<ShownMessage> messages_;

 private slots:
  // Test functions run in declaration order after this. exitCleanupRunsOnce, the last, expects the
  // page regex built here to still exist when ExitCleanup first runs.
  void initTestCase() {
    // Settings of windows made without a file of their own stay out of the
    // user's configuration.
    QStandardPaths::setTestModeEnabled(true);
    ConstructPageRegex();
  }

  // Runs after every test function, so a later test that installs no hook gets real boxes and
  // starts with no recorded messages.
  void cleanup() {
    MessageBoxes::SetHook({});
    messages_.clear();
  }

  void windowIsFixedCentredAndTitled() {
    // A null runner is enough because this test never clicks the button.
    MainWindow window(nullptr, &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel商品详情图片下载"));
    const QSize client(MainWindow::kClientWidth, MainWindow::kClientHeight);
    QCOMPARE(window.size(), client);
    QCOMPARE(window.minimumSize(), client);
    QCOMPARE(window.maximumSize(), client);

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // This flag together with equal minimum and maximum sizes gives the fixed single frame; there
    // is no maximize button.
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected position centres the outer 551 x 366 rectangle, not the client area. For
    // example, on a 1920 x 1080 screen at the origin it is ((1920 - 551) / 2, (1080 - 366) / 2) =
    // (684, 357) by integer division.
    QCOMPARE(window.pos(), QPoint(screen.x() + (screen.width() - 551) / 2,
                                  screen.y() + (screen.height() - 366) / 2));
  }

  // Each row's tag is the control's object name, which controls() uses to look the control up.
  // Alignment is 0 for non-labels because only labels compare it.
  void controls_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("alignment");  // labels only; 0 for the others

    const int centred = Qt::AlignCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // These rectangles are the unscaled design positions, so they hold only while LayoutScale is
    // 1, at an ordinary font.
    QTest::newRow("标签3") << "QLabel"
                           << "BY：Tarnwick zelvic       点我看看" << QRect(16, 296, 512, 32)
                           << left;
    QTest::newRow("标签2") << "QLabel"
                           << "Quorvel商品图片下载工具" << QRect(56, 16, 456, 48) << centred;
    QTest::newRow("按钮1") << "QPushButton"
                           << "下载" << QRect(144, 208, 248, 64) << 0;
    QTest::newRow("标签1") << "QLabel"
                           << "URL：" << QRect(40, 88, 88, 64) << centred;
    QTest::newRow("编辑框1") << "QLineEdit"
                             << "https://item.quorvel.example/57038905465.html"
                             << QRect(128, 88, 392, 64) << 0;
  }

  void controls() {
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, alignment);

    MainWindow window(nullptr, &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* control = window.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());
    // No control carries a font of its own; all of them use the application's.
    QCOMPARE(control->font(), QApplication::font());

    // Labels show plain text without wrapping and take no focus, which keeps them out of the tab
    // chain checked in tabMovesBetweenAddressBoxAndButtonOnly.
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(int(label->alignment()), alignment);
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QVERIFY(!label->wordWrap());
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
      QVERIFY(!label->autoFillBackground());  // the window's colour shows through
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
      QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    }
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      QVERIFY(box->hasFrame());
      QVERIFY(!box->isReadOnly());
      QCOMPARE(box->echoMode(), QLineEdit::Normal);
      QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::black));
      QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::white));
    }
  }

  void enterInTheAddressBoxStartsTheDownload() {
    // runs is atomic because the worker thread increments it while the test polls it. address is
    // read only after DownloadRunning turns false, once the worker has ended.
    std::atomic<int> runs{0};
    std::string address;
    auto runner = [&](const std::string& a, DownloadObserver* observer, const std::atomic<bool>*,
                      const DownloadChoices&) {
      observer->DisableControls();
      address = a;
      ++runs;
      observer->EnableControls();
    };
    MainWindow window(runner, &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = Control<QLineEdit>(window, "编辑框1");
    box->setText(QStringLiteral("https://item.quorvel.example/2.html"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(runs.load(), 1);
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(address, std::string("https://item.quorvel.example/2.html"));
    // The keypad Enter is sent only after the first download is over, so it starts a second run
    // rather than landing on a busy window.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(runs.load(), 2);
    QTRY_VERIFY(!window.DownloadRunning());
    // A screen reader names the box and the button.
    QCOMPARE(box->accessibleName(), QStringLiteral("商品网址"));
    QCOMPARE(Control<QPushButton>(window, "按钮1")->accessibleName(), QStringLiteral("下载"));
  }

  void skipExistingChoiceIsRememberedAndHandedToTheRunner() {
    // The INI file lives in a temporary directory, so the remembered choice never touches the
    // user's settings and disappears after the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("qvpics.ini"));
    std::atomic<int> runs{0};
    std::atomic<bool> lastChoice{false};
    auto runner = [&](const std::string&, DownloadObserver* observer, const std::atomic<bool>*,
                      const DownloadChoices& choices) {
      observer->DisableControls();
      lastChoice = choices.skipExisting;
      ++runs;
      observer->EnableControls();
    };
    {
      MainWindow window(runner, &NoOpen, file);
      auto* box = Control<QCheckBox>(window, "跳过已存在");
      QVERIFY(!box->isChecked());  // off unless chosen: pictures are downloaded again
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_COMPARE(runs.load(), 1);
      QTRY_VERIFY(!window.DownloadRunning());
      QVERIFY(!lastChoice);
      // The choice is made just before the block ends. The check after the block then shows it is
      // in the file by the time the window is gone.
      box->setChecked(true);
    }
    // Reads the key directly from the file, bypassing any window, to prove the choice really
    // reached disk.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("skipExisting")).toBool(),
             true);
    // A new window starts with the choice made before and hands it on.
    MainWindow window(runner, &NoOpen, file);
    QVERIFY(Control<QCheckBox>(window, "跳过已存在")->isChecked());
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_COMPARE(runs.load(), 2);
    QTRY_VERIFY(!window.DownloadRunning());
    QVERIFY(lastChoice);
  }

  void controlsAreCreatedInOrderAndProgressFitsBetween() {
    MainWindow window(nullptr, &NoOpen);
    QStringList names;
    // children() lists direct children in creation order. Counting only widgets, the comparison
    // pins down exactly these seven, in this order.
    for (QObject* child : window.children()) {
      if (child->isWidgetType()) names << child->objectName();
    }
    QCOMPARE(names,
             QStringList({"标签3", "标签2", "按钮1", "标签1", "编辑框1", "进度", "跳过已存在"}));

    // The progress line and the choice take none of the others' room, nor
    // each other's, and stay inside.
    const QRect progress = Control<QLabel>(window, "进度")->geometry();
    const QRect choice = Control<QCheckBox>(window, "跳过已存在")->geometry();
    for (const char* name : {"标签3", "标签2", "按钮1", "标签1", "编辑框1"}) {
      QVERIFY2(!progress.intersects(Control<QWidget>(window, name)->geometry()), name);
      QVERIFY2(!choice.intersects(Control<QWidget>(window, name)->geometry()), name);
    }
    QVERIFY(!progress.intersects(choice));
    QVERIFY(window.rect().contains(progress));
    QVERIFY(window.rect().contains(choice));
    // The window's background uses the button colour of the palette.
    QCOMPARE(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
  }

  void tabMovesBetweenAddressBoxAndButtonOnly() {
    MainWindow window(nullptr, &NoOpen);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* box = Control<QLineEdit>(window, "编辑框1");
    auto* button = Control<QPushButton>(window, "按钮1");
    // Focus starts in the address box. Two Tabs that go to the button and back show the labels,
    // the check box and the other controls are not in the chain.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
  }

  void addressBoxHasNoLengthLimit() {
    MainWindow window(nullptr, &NoOpen);
    auto* box = Control<QLineEdit>(window, "编辑框1");
    // 40000 characters exceed QLineEdit's default maxLength of 32767, so with that limit the text
    // would come back cut short.
    const QString longAddress =
        QStringLiteral("https://item.quorvel.example/") + QString(40000, 'x');
    box->setText(longAddress);
    QCOMPARE(box->text(), longAddress);
  }

  void creditLabelOpensProfileOnLeftPress_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("opensOnPress");
    // Only the left button opens the profile; the other rows expect nothing opened at either press
    // or release.
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 0;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
  }

  void creditLabelOpensProfileOnLeftPress() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, opensOnPress);
    std::vector<QUrl> opened;
    MainWindow window(nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* label = Control<QLabel>(window, "标签3");

    // The point (20, 16) lies inside the 512 x 32 credit label.
    QTest::mousePress(label, button, Qt::NoModifier, QPoint(20, 16));
    QCOMPARE(int(opened.size()), opensOnPress);  // at once, before the release
    QTest::mouseRelease(label, button, Qt::NoModifier, QPoint(20, 16));
    QCOMPARE(int(opened.size()), opensOnPress);  // the release opens nothing more
    if (opensOnPress == 1) QCOMPARE(opened[0], QUrl(QString::fromUtf8(kProfileAddress)));

    // A press on another label opens nothing.
    QTest::mousePress(Control<QLabel>(window, "标签2"), button);
    QCOMPARE(int(opened.size()), opensOnPress);
  }

  // The real workflow behind the window: an empty box gives the prompt and
  // no connection. Every proxy variable points at a local listener that
  // counts what reaches it.
  void emptyAddressGivesPromptWithoutRequest() {
    // listen() with no port lets the system pick a free one, which serverPort() reports below.
    // Every connection is counted and closed in the event loop.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
      while (QTcpSocket* socket = proxy.nextPendingConnection()) {
        ++connections;
        socket->close();
      }
    });
    const QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      qputenv(name, proxyAddress);
    // With no exemption list, no host bypasses the listener.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");

    MainWindow window(WorkflowRunner(), &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    Control<QLineEdit>(window, "编辑框1")->clear();
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);

    QTRY_COMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("请输入qv网址"));
    QCOMPARE(messages_[0].caption, QStringLiteral("提示"));
    // A count of 2 while the prompt is shown means the empty box is rejected before the controls
    // are ever disabled.
    QCOMPARE(messages_[0].enabledWhenShown, 2);
    QTRY_VERIFY(!window.DownloadRunning());
    // newConnection is only delivered by the event loop, so this short wait lets a late connection
    // be counted before connections is read.
    QTest::qWait(50);
    QCOMPARE(connections, 0);
    QCOMPARE(EnabledControls(window), 2);

    // Removes the proxy variables so later tests do not route through a listener that is about to
    // close.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      qunsetenv(name);
  }

  void controlsStayDisabledUntilMessageClosed() {
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices&) {
          {
            std::lock_guard<std::mutex> lock(record.mutex);
            record.address = address;
            // The thread id is recorded so the test can later show that the runner ran off the
            // window's thread.
            record.thread = std::this_thread::get_id();
          }
          observer->DisableControls();
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 2, "a.jpg"));
          // The runner parks here with one picture in flight, so the test can see the disabled
          // controls and the progress line mid-download.
          gate.Wait(abort);
          observer->ShowMessage("下载完成！\n主图 2", "提示");
          observer->EnableControls();
          record.returned = true;
        },
        &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    auto* box = Control<QLineEdit>(window, "编辑框1");
    auto* button = Control<QPushButton>(window, "按钮1");

    box->clear();
    QTest::keyClicks(box, "https://item.quorvel.example/123.html");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!box->isEnabled() && !button->isEnabled());
    QTRY_COMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("主图 0/2 a.jpg"));
    QVERIFY(messages_.empty());

    // A click on the disabled button starts nothing.
    QTest::mouseClick(button, Qt::LeftButton);

    gate.Open();
    QTRY_COMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("下载完成！\n主图 2"));
    QCOMPARE(messages_[0].caption, QStringLiteral("提示"));
    // Both counts are 0: the controls stay disabled while the box is open and through the hook's
    // 100 ms wait.
    QCOMPARE(messages_[0].enabledWhenShown, 0);
    QCOMPARE(messages_[0].enabledAfterWait, 0);  // not back while the box is open
    QTRY_VERIFY(box->isEnabled() && button->isEnabled());
    QTRY_VERIFY(!window.DownloadRunning());

    QVERIFY(record.returned);
    // The lock pairs with the worker's lock around address and thread. returned, being atomic, is
    // checked without it.
    std::lock_guard<std::mutex> lock(record.mutex);
    QCOMPARE(record.address, std::string("https://item.quorvel.example/123.html"));
    QVERIFY(record.thread != std::this_thread::get_id());
  }

  // No hook: the box a person sees has the caption and text given, one OK
  // button and no icon.
  void messageBoxIsPlainModalWithOk() {
    // No hook is installed, so a real QMessageBox appears and a 20 ms timer answers it.
    MainWindow window(
        [](const std::string&, DownloadObserver* observer, const std::atomic<bool>*,
           const DownloadChoices&) {
          observer->DisableControls();
          observer->ShowMessage("下载完成！\n第二行", "提示");
          observer->EnableControls();
        },
        &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Seen {
      bool found = false;
      QString title, text;
      QMessageBox::StandardButtons buttons;
      // The icon starts as Critical, the opposite of the expected NoIcon, so a pass proves the box
      // itself set NoIcon.
      QMessageBox::Icon icon = QMessageBox::Critical;
      bool modal = false;
      int enabled = -1;
    } seen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // seen.found makes later ticks ignore any box after the first, so only the download's box is
      // recorded.
      if (box == nullptr || seen.found) return;
      seen = {
          true,           box->windowTitle(),     box->text(), box->standardButtons(), box->icon(),
          box->isModal(), EnabledControls(window)};
      box->button(QMessageBox::Ok)->click();
    });
    answer.start(20);

    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(seen.found);
    QTRY_VERIFY(!window.DownloadRunning());
    answer.stop();
    QCOMPARE(seen.title, QStringLiteral("提示"));
    QCOMPARE(seen.text, QStringLiteral("下载完成！\n第二行"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QVERIFY(seen.modal);
    QCOMPARE(seen.enabled, 0);
    QTRY_COMPARE(EnabledControls(window), 2);
  }

  void windowRepaintsAndProgressMovesDuringDownload() {
    Gate gate;
    // Three main pictures and one description picture each stop at the gate. If the gate gives up
    // on abort, the loop returns early.
    MainWindow window(
        [&gate](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
                const DownloadChoices&) {
          observer->DisableControls();
          for (int i = 1; i <= 3; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, i, 3, name.c_str()));
            if (!gate.Wait(abort)) return;
          }
          observer->OnProgress(Progress(DownloadPhase::kDescriptionPictures, 1, 1, "详情1.png"));
          gate.Wait(abort);
          observer->EnableControls();
        },
        &NoOpen);
    PaintCounter counter;
    window.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* progress = Control<QLabel>(window, "进度");
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);

    const QStringList expected = {"主图 0/3 p1.jpg", "主图 1/3 p2.jpg", "主图 2/3 p3.jpg",
                                  "详情 0/1 详情1.png"};
    for (const QString& line : expected) {
      QTRY_COMPARE(progress->text(), line);
      // The worker is held at the gate: the window must still paint.
      const int before = counter.paints;
      // update() only schedules a paint. The count rises only if the window's thread is processing
      // events, which it could not do if the download ran there.
      window.update();
      QTRY_VERIFY2(counter.paints > before, qPrintable("no repaint at " + line));
      QVERIFY(window.DownloadRunning());
      gate.Open();
    }
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(EnabledControls(window), 2);
  }

  void closingDuringDownloadStopsItThenCloses() {
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices&) {
          observer->DisableControls();
          int index = 0;
          // The worker keeps reporting until Wait fails. abortSeen then distinguishes the close
          // raising the flag from the gate's ten-second deadline.
          while (gate.Wait(abort))
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, ++index, 100, "x.jpg"));
          record.abortSeen = abort->load();
          observer->ShowMessage("下载完成！", "提示");
          observer->EnableControls();
          record.returned = true;
        },
        &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    // One Open lets the first report through: index 1 of 100, shown as 0/100.
    gate.Open();
    QTRY_COMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("主图 0/100 x.jpg"));

    // close() returns false because the close is held back while the worker runs. The window hides
    // by itself once the worker has ended.
    QVERIFY(!window.close());  // held open until the worker has ended
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(record.abortSeen);
    QVERIFY(record.returned);
    QVERIFY(!window.DownloadRunning());
    QVERIFY(messages_.empty());  // nobody is left to read the closing message
  }

  void closingWhileIdleClosesAtOnce() {
    MainWindow window(nullptr, &NoOpen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no worker running, close() succeeds immediately.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
  }

  // The event loop may end without a close: the window's destructor still
  // stops the download, answers the worker and waits for it.
  void destroyingDuringDownloadStopsIt() {
    Gate gate;
    RunRecord record;
    {
      // Leaving this block destroys the window mid-download. returned being true right after the
      // block shows the destructor waited for the worker, and abortSeen shows it raised the flag
      // first.
      MainWindow window(
          [&](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
              const DownloadChoices&) {
            observer->DisableControls();
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 1, "x.jpg"));
            gate.Wait(abort);
            record.abortSeen = abort->load();
            observer->ShowMessage("下载完成！", "提示");
            observer->EnableControls();
            record.returned = true;
          },
          &NoOpen);
      window.show();
      RecordMessages(window);
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_COMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("主图 0/1 x.jpg"));
    }
    QVERIFY(record.abortSeen);
    QVERIFY(record.returned);
    // The empty list shows the worker's message produced no box once the window was being
    // destroyed.
    QVERIFY(messages_.empty());
  }

  // A fatal report from the worker thread shows a box with the error icon on
  // the window's thread, and the reporting thread waits until it is closed.
  void fatalReportShowsErrorBoxFromWorkerThread() {
    struct Seen {
      bool found = false;
      QString title, text;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      bool onWindowThread = false;
    } seen;
    QTimer answer;
    // The timer's context is the test object, since this test makes no window.
    connect(&answer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || seen.found) return;
      seen = {true, box->windowTitle(), box->text(), box->icon(),
              box->thread() == QApplication::instance()->thread()};
      box->button(QMessageBox::Ok)->click();
    });
    answer.start(20);

    std::atomic<bool> returned{false};
    std::thread reporter([&returned] {
      ReportFatalInBox("Fatal error: index 3 out of range (in TextArray)");
      returned = true;
    });
    QTRY_VERIFY(returned.load());
    reporter.join();
    answer.stop();
    // The reporter is joined before this check, so found being true shows the box existed before
    // ReportFatalInBox returned.
    QVERIFY(seen.found);  // it did not return before the box was closed
    QCOMPARE(seen.text, QStringLiteral("Fatal error: index 3 out of range (in TextArray)"));
    QCOMPARE(seen.title, QStringLiteral("错误"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(seen.onWindowThread);
  }

  // Last: ExitCleanup does its work once per process.
  void exitCleanupRunsOnce() {
    // The first ExitCleanup destroys the regex built in initTestCase, so DestroyPageRegex finds
    // nothing and returns false. After it is rebuilt, a second ExitCleanup leaves it alone, so
    // DestroyPageRegex destroys it and returns true.
    ExitCleanup();
    QVERIFY(!DestroyPageRegex());  // it was destroyed

    ConstructPageRegex();
    ExitCleanup();  // the second call leaves everything alone
    QVERIFY(DestroyPageRegex());
  }
};

}  // namespace qv

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order. The moc
// include that follows is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(qv::MainWindowTest)
#include "main_window_test.moc"
