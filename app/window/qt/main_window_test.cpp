// Drives the real window offscreen. Downloads are scripted stand-ins that
// make the observer calls a download makes, one step at a time as the test
// lets them, and return the summary a download returns, so nothing here
// needs the network (but the one test of the real workflow's prompt).
#include "app/window/qt/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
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

#include "app/window/controller/start_arguments.h"
#include "app/window/controller/window_links.h"
#include "app/window/qt/app_lifetime.h"
#include "app/window/qt/message_boxes.h"
#include "app/window/qt/qt_translations.h"
#include "app/window/qt/screenshots.h"
#include "app/workflow/download_workflow.h"
#include "app/workflow/picture_folder.h"
#include "regex/page_regex.h"
#include "web/session.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Lets a worker through one step each time the test opens it. Wait gives up
// (false) when the abort flag is raised, or after ten seconds so that a
// broken test cannot hang.
class Gate {
 public:
  bool Wait(const std::atomic<bool>* abort) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (allowed_ <= passed_) {
      if (abort->load() || std::chrono::steady_clock::now() > deadline) return false;
      changed_.wait_for(lock, 5ms);  // the abort flag is not under the mutex: poll it
    }
    ++passed_;
    return true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++allowed_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int allowed_ = 0;
  int passed_ = 0;
};

// What a scripted download saw.
struct RunRecord {
  std::mutex mutex;
  std::vector<std::string> addresses;
  std::vector<DownloadChoices> choices;
  std::thread::id thread;
  std::atomic<bool> abortSeen{false};
  std::atomic<int> returned{0};

  void Add(const std::string& address, const DownloadChoices& choice) {
    std::lock_guard<std::mutex> lock(mutex);
    addresses.push_back(address);
    choices.push_back(choice);
    thread = std::this_thread::get_id();
  }
  std::vector<std::string> Addresses() {
    std::lock_guard<std::mutex> lock(mutex);
    return addresses;
  }
};

struct ShownMessage {
  QString text;
  QString caption;
  int enabledWhenShown = -1;
  int enabledAfterWait = -1;
};

// Picture `index` of count starts, the ones before it having ended.
DownloadProgress Progress(DownloadPhase phase, int index, int count, const char* name) {
  DownloadProgress p;
  p.phase = phase;
  p.index = index;
  p.count = count;
  p.fileName = name;
  p.done = index - 1;
  p.inFlight = {name};
  return p;
}

// Picture `index` of count has ended and nothing else is in flight.
DownloadProgress Ended(DownloadPhase phase, int index, int count, const char* name) {
  DownloadProgress p = Progress(phase, index, count, name);
  p.finished = true;
  p.done = index;
  p.inFlight.clear();
  return p;
}

// The summary of a product page that was read.
DownloadSummary Read(const std::string& name, int mainSaved, int descriptionSaved,
                     const std::vector<PictureFailure>& failures = {}) {
  DownloadSummary s;
  s.page = PageOutcome::kRead;
  s.pageFetched = true;
  s.productName = name;
  s.productFolder = "/saved/imgs/" + name;
  s.mainSaved = mainSaved;
  s.descriptionSaved = descriptionSaved;
  for (const PictureFailure& f : failures) {
    ++(f.phase == DownloadPhase::kMainPictures ? s.mainFailed : s.descriptionFailed);
  }
  s.failures = failures;
  return s;
}

bool NoOpen(const QUrl&) { return true; }

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Whether text holds a Latin letter (an English word on a button).
bool HasLatinLetter(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  static T* Control(MainWindow& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromUtf8(name));
    if (control == nullptr) qFatal("no control named %s", name);
    return control;
  }
  // How many of the address box and the button are usable: 0, 1 or 2.
  static int EnabledControls(MainWindow& window) {
    return int(Control<QLineEdit>(window, "编辑框1")->isEnabled()) +
           int(Control<QPushButton>(window, "按钮1")->isEnabled());
  }
  // Records every message and answers it; while "open", waits 100 ms so that
  // controls that came back before the box was closed would be seen.
  void RecordMessages(MainWindow& window) {
    MessageBoxes::SetHook([this, &window](const QString& text, const QString& caption) {
      ShownMessage shown{text, caption, EnabledControls(window), -1};
      QTest::qWait(100);
      shown.enabledAfterWait = EnabledControls(window);
      messages_.push_back(shown);
    });
  }
  // Every message is recorded, no box is shown.
  void RecordTexts() {
    MessageBoxes::SetHook([this](const QString& text, const QString& caption) {
      messages_.push_back({text, caption});
    });
  }
  // A settings file of the test's own.
  QString SettingsFile() { return settingsDir_.filePath(QStringLiteral("qvpics.ini")); }

  std::vector<ShownMessage> messages_;
  QTemporaryDir settingsDir_;

 private slots:
  void initTestCase() {
    // Settings of windows made without a file of their own stay out of the
    // user's configuration.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settingsDir_.isValid());
    ConstructPageRegex();
  }

  void init() {
    QFile::remove(SettingsFile());
    RecordTexts();  // no test may hang on a box nobody answers
  }

  void cleanup() {
    MessageBoxes::SetHook({});
    messages_.clear();
  }

  void windowIsFixedCentredAndTitled() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel商品详情图片下载"));
    QCOMPARE(window.LayoutScale(), 1.0);
    // The top area, then the settings strip below it, as tall as it
    // wants to be.
    auto* strip = Control<QStatusBar>(window, "设置栏");
    QCOMPARE(strip->geometry(), QRect(0, MainWindow::kClientHeight, MainWindow::kClientWidth,
                                      strip->sizeHint().height()));
    const QSize client(MainWindow::kClientWidth,
                       MainWindow::kClientHeight + strip->sizeHint().height());
    QCOMPARE(window.size(), client);
    QCOMPARE(window.minimumSize(), client);
    QCOMPARE(window.maximumSize(), client);

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Centred as the frame around the taller client would be.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int stripHeight = strip->sizeHint().height();
    QCOMPARE(window.pos(), QPoint(screen.x() + (screen.width() - 551) / 2,
                                  screen.y() + (screen.height() - 366 - stripHeight) / 2));
  }

  void windowHasTheProgramsIcon() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    const QIcon icon = window.windowIcon();
    QVERIFY(!icon.isNull());
    // Drawn from the SVG at the size asked (in device pixels at the
    // screen's scale): not blank, and with see-through corners.
    const QPixmap pixmap = icon.pixmap(64, 64);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(64, 64) * pixmap.devicePixelRatio());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    }
    QVERIFY2(opaque > image.width() * image.height() / 2, qPrintable(QString::number(opaque)));
  }

  void controls_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("alignment");  // labels only; 0 for the others
    QTest::addColumn<int>("focus");      // labels only

    const int centred = Qt::AlignCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // The credit label is reached with Tab; the other labels never take focus.
    QTest::newRow("标签3") << "QLabel"
                           << "BY：Tarnwick zelvic       点我看看" << QRect(16, 296, 512, 32)
                           << left << int(Qt::TabFocus);
    QTest::newRow("标签2") << "QLabel"
                           << "Quorvel商品图片下载工具" << QRect(56, 16, 456, 48) << centred
                           << int(Qt::NoFocus);
    QTest::newRow("按钮1") << "QPushButton"
                           << "下载" << QRect(144, 208, 248, 64) << 0 << 0;
    QTest::newRow("标签1") << "QLabel"
                           << "URL：" << QRect(40, 88, 88, 64) << centred << int(Qt::NoFocus);
    // Empty at start: only the demo puts the sample address in.
    QTest::newRow("编辑框1") << "QLineEdit"
                             << "" << QRect(128, 88, 392, 64) << 0 << 0;
  }

  void controls() {
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, alignment);
    QFETCH(int, focus);

    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* control = window.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());
    QCOMPARE(control->font(), QApplication::font());

    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(int(label->alignment()), alignment);
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QVERIFY(!label->wordWrap());
      QCOMPARE(int(label->focusPolicy()), focus);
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

  void controlsAreCreatedInOrderAndTheRowFitsTheBand() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    QStringList names;
    for (QObject* child : window.children()) {
      if (child->isWidgetType()) names << child->objectName();
    }
    QCOMPARE(names, QStringList({"标签3", "标签2", "按钮1", "标签1", "编辑框1", "进度条", "进度",
                                 "停止", "设置栏"}));

    // The activity row lies in the band between the button (bottom 272) and
    // the credit label (top 296), its parts side by side, taking none of the
    // others' room.
    const QRect band(0, 272, MainWindow::kClientWidth, 24);
    const QRect area(0, 0, MainWindow::kClientWidth, MainWindow::kClientHeight);
    const std::vector<const char*> row = {"进度条", "进度", "停止"};
    for (size_t i = 0; i < row.size(); ++i) {
      const QRect r = Control<QWidget>(window, row[i])->geometry();
      QVERIFY2(band.contains(r), row[i]);
      for (const char* name : {"标签3", "标签2", "按钮1", "标签1", "编辑框1"}) {
        QVERIFY2(!r.intersects(Control<QWidget>(window, name)->geometry()), name);
      }
      for (size_t j = i + 1; j < row.size(); ++j) {
        QVERIFY2(!r.intersects(Control<QWidget>(window, row[j])->geometry()), row[j]);
      }
    }
    // The settings live in the strip below the top area.
    auto* strip = Control<QStatusBar>(window, "设置栏");
    QVERIFY(!strip->geometry().intersects(area));
    for (const char* name : {"保存到", "更改", "跳过已存在", "不检查证书"}) {
      QCOMPARE(Control<QWidget>(window, name)->parentWidget(), static_cast<QWidget*>(strip));
    }
    QCOMPARE(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
  }

  // Tab goes from the address box to the button, then on to the
  // credit label and the settings, and back to the box.
  void tabReachesEveryControlInOrder() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(Control<QLineEdit>(window, "编辑框1")));
    for (const char* name : {"按钮1", "标签3", "更改", "跳过已存在", "不检查证书", "编辑框1"}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Control<QWidget>(window, name));
    }
  }

  void addressBoxHasNoLengthLimit() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    auto* box = Control<QLineEdit>(window, "编辑框1");
    const QString longAddress =
        QStringLiteral("https://item.quorvel.example/") + QString(40000, 'x');
    box->setText(longAddress);
    QCOMPARE(box->text(), longAddress);
  }

  void creditLabelOpensProfileOnLeftPress_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("opensOnPress");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 0;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
  }

  void creditLabelOpensProfileOnLeftPress() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, opensOnPress);
    std::vector<QUrl> opened;
    MainWindow window(
        nullptr,
        [&opened](const QUrl& url) {
          opened.push_back(url);
          return true;
        },
        SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* label = Control<QLabel>(window, "标签3");

    QTest::mousePress(label, button, Qt::NoModifier, QPoint(20, 16));
    QCOMPARE(int(opened.size()), opensOnPress);  // at once, before the release
    QTest::mouseRelease(label, button, Qt::NoModifier, QPoint(20, 16));
    QCOMPARE(int(opened.size()), opensOnPress);  // the release opens nothing more
    if (opensOnPress == 1) QCOMPARE(opened[0], QUrl(QString::fromUtf8(kProfileAddress)));
    QVERIFY(!label->hasFocus());  // a click does not take the focus

    // A press on another label opens nothing.
    QTest::mousePress(Control<QLabel>(window, "标签2"), button);
    QCOMPARE(int(opened.size()), opensOnPress);
  }

  void creditLabelOpensProfileFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("opens");
    QTest::newRow("Return") << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0;
  }

  void creditLabelOpensProfileFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, opens);
    std::vector<QUrl> opened;
    MainWindow window(
        nullptr,
        [&opened](const QUrl& url) {
          opened.push_back(url);
          return true;
        },
        SettingsFile());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* label = Control<QLabel>(window, "标签3");
    // Reached by Tab: the address box, the button, then the label.
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(Control<QLineEdit>(window, "编辑框1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(label));
    QTest::keyClick(label, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(int(opened.size()), opens);
    if (opens == 1) QCOMPARE(opened[0], QUrl(QString::fromUtf8(kProfileAddress)));
  }

  // Every control has a name a screen reader says, the box is named and
  // labelled, the progress bar is one to assistive tools.
  void controlsHaveAccessibleNames() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    QVERIFY(widgets.size() >= 12);
    for (QWidget* widget : widgets) {
      if (widget->objectName().isEmpty()) continue;                  // Qt's own parts of the strip
      if (widget->objectName() == QStringLiteral("进度")) continue;  // empty while idle
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY2(accessible != nullptr, qPrintable(widget->objectName()));
      QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
    auto* box = Control<QLineEdit>(window, "编辑框1");
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
             QStringLiteral("商品网址"));
    QCOMPARE(Control<QLabel>(window, "标签1")->buddy(), static_cast<QWidget*>(box));
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(Control<QProgressBar>(window, "进度条"));
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("下载进度"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Control<QPushButton>(window, "按钮1"))
                 ->text(QAccessible::Name),
             QStringLiteral("下载"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Control<QLabel>(window, "标签3"))
                 ->text(QAccessible::Name),
             QStringLiteral("BY：Tarnwick zelvic       点我看看"));
  }

  void enterInTheAddressBoxStartsTheDownload_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }

  // The blanks around the address are not part of it.
  void enterInTheAddressBoxStartsTheDownload() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    RunRecord record;
    auto runner = [&](const std::string& a, DownloadObserver*, const std::atomic<bool>*,
                      const DownloadChoices& c) {
      record.Add(a, c);
      return Read("p", 1, 0);
    };
    MainWindow window(runner, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = Control<QLineEdit>(window, "编辑框1");
    box->setText(QStringLiteral(" \t https://item.quorvel.example/2.html  "));
    box->setFocus();
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(record.Addresses(), std::vector<std::string>{"https://item.quorvel.example/2.html"});
    QCOMPARE(int(messages_.size()), 1);
  }

  void skipExistingChoiceIsRememberedAndHandedToTheRunner() {
    const QString file = SettingsFile();
    RunRecord record;
    auto runner = [&](const std::string& a, DownloadObserver*, const std::atomic<bool>*,
                      const DownloadChoices& choices) {
      record.Add(a, choices);
      return Read("p", 1, 0);
    };
    {
      MainWindow window(runner, &NoOpen, file);
      window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
      auto* box = Control<QCheckBox>(window, "跳过已存在");
      QVERIFY(!box->isChecked());  // off unless chosen: pictures are downloaded again
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_VERIFY(!window.DownloadRunning());
      box->setChecked(true);
    }
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("skipExisting")).toBool(),
             true);
    // Only a folder chosen with 更改… is remembered, not the default one.
    QVERIFY(!QSettings(file, QSettings::IniFormat).contains(QStringLiteral("baseFolder")));
    // A new window starts with the choice made before and hands it on.
    MainWindow window(runner, &NoOpen, file);
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QVERIFY(Control<QCheckBox>(window, "跳过已存在")->isChecked());
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    std::lock_guard<std::mutex> lock(record.mutex);
    QCOMPARE(int(record.choices.size()), 2);
    QVERIFY(!record.choices[0].skipExisting);
    QVERIFY(record.choices[1].skipExisting);
  }

  // The certificate checks are on unless the box is ticked; ticked, it
  // shows in red, is remembered, and the next download takes any
  // certificate.
  void certificateChecksFollowTheirBox() {
    const QString file = SettingsFile();
    std::vector<bool> checked;
    auto runner = [&](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                      const DownloadChoices& choices) {
      checked.push_back(choices.session->settings().trust.checkCertificates);
      return Read("p", 1, 0);
    };
    {
      MainWindow window(runner, &NoOpen, file);
      window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
      auto* box = Control<QCheckBox>(window, "不检查证书");
      QVERIFY(!box->isChecked());
      const QColor plain = box->palette().color(QPalette::WindowText);
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_VERIFY(!window.DownloadRunning());
      box->setChecked(true);
      QCOMPARE(box->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));
      QVERIFY(plain != QColor(0xC0, 0, 0));
    }
    QVERIFY(QSettings(file, QSettings::IniFormat)
                .value(QStringLiteral("skipCertificateChecks"))
                .toBool());
    MainWindow window(runner, &NoOpen, file);
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QVERIFY(Control<QCheckBox>(window, "不检查证书")->isChecked());
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    Control<QCheckBox>(window, "不检查证书")->setChecked(false);
    QCOMPARE(checked, (std::vector<bool>{true, false}));
  }

  // The real workflow behind the window: an empty box gives the prompt and
  // no connection. Every proxy variable points at a local listener that
  // counts what reaches it.
  void emptyAddressGivesPromptWithoutRequest() {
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
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");

    MainWindow window(WorkflowRunner(), &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    Control<QLineEdit>(window, "编辑框1")->setText(QStringLiteral(" \n\t "));
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);

    QTRY_COMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("请输入qv网址"));
    QCOMPARE(messages_[0].caption, QStringLiteral("提示"));
    QCOMPARE(messages_[0].enabledWhenShown, 2);
    QVERIFY(!window.DownloadRunning());
    QTest::qWait(50);
    QCOMPARE(connections, 0);
    QCOMPARE(EnabledControls(window), 2);

    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      qunsetenv(name);
  }

  // One bad address among several: nothing downloads, the message names
  // every bad one.
  void badAddressesStopEverythingBeforeTheStart() {
    std::atomic<int> runs{0};
    MainWindow window(
        [&runs](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                const DownloadChoices&) {
          ++runs;
          return DownloadSummary();
        },
        &NoOpen, SettingsFile());
    Control<QLineEdit>(window, "编辑框1")
        ->setText(QStringLiteral("https://item.quorvel.example/1.html item.quorvel.example/2.html "
                                 "https://item.quorvel.example/3.html ftp://x/4"));
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QCOMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("网址无效：item.quorvel.example/2.html\n"
                                               "网址无效：ftp://x/4\n"
                                               "请输入以 http:// 或 https:// 开头的商品网址。"));
    QTest::qWait(50);
    QCOMPARE(runs.load(), 0);
    QVERIFY(!window.DownloadRunning());
    QCOMPARE(EnabledControls(window), 2);
  }

  // Addresses pasted together download one after another; the line says
  // which product of how many, the bar fills over all of them, and one box
  // sums them all up.
  void severalAddressesRunInOrderWithOneSummary() {
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices& choices) {
          record.Add(address, choices);
          const int n = int(record.Addresses().size());
          const std::string name = "p" + std::to_string(n) + ".jpg";
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 1, name.c_str()));
          gate.Wait(abort);
          if (n == 2) {
            DownloadSummary failed;
            failed.page = PageOutcome::kNotFetched;
            failed.pageFailure = Failure(FailureCode::kHttpStatus, 503);
            return failed;
          }
          return Read("商品" + std::to_string(n), 1, n,
                      n == 3 ? std::vector<PictureFailure>{{DownloadPhase::kDescriptionPictures,
                                                            "d.png", "https://x/d.png",
                                                            Failure(FailureCode::kHttpStatus, 404)}}
                             : std::vector<PictureFailure>{});
        },
        &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    auto* box = Control<QLineEdit>(window, "编辑框1");
    auto* line = Control<QLabel>(window, "进度");

    // Pasted as copied from a list: line breaks of both kinds, a tab and an
    // ideographic space between them.
    QApplication::clipboard()->setText(
        QStringLiteral("https://item.quorvel.example/1.html\r\n"
                       "https://item.quorvel.example/2.html\n\t"
                       "https://item.quorvel.example/3.html\u3000"));
    box->clear();
    box->setFocus();
    QTest::keySequence(box, QKeySequence::Paste);
    QTest::keyClick(box, Qt::Key_Return);

    // Each product takes a third of the bar; the bar's text is the whole's
    // percentage.
    auto* bar = Control<QProgressBar>(window, "进度条");
    constexpr int kShare = BatchProgress::kShare;
    for (int n = 1; n <= 3; ++n) {
      const QString expected = QStringLiteral("商品 %1/3 主图 0/1 p%1.jpg").arg(n);
      QTRY_COMPARE(line->text(), expected);
      QCOMPARE(bar->maximum(), 3 * kShare);
      QCOMPARE(bar->value(), (n - 1) * kShare);
      QCOMPARE(bar->text(), QStringLiteral("%1%").arg((n - 1) * 100 / 3));
      QCOMPARE(EnabledControls(window), 0);
      QVERIFY(messages_.empty());  // no box between the products
      gate.Open();
    }
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(record.Addresses(), (std::vector<std::string>{"https://item.quorvel.example/1.html",
                                                           "https://item.quorvel.example/2.html",
                                                           "https://item.quorvel.example/3.html"}));
    QCOMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("下载未完成：1 个商品页面无法获取，1 张图片未保存\n"
                                               "商品 1/3 商品1：已保存 2 张，失败 0 张\n"
                                               "商品 2/3 https://item.quorvel.example/2.html："
                                               "无法获取商品页面（HTTP 503）\n"
                                               "商品 3/3 商品3：已保存 4 张，失败 1 张\n"
                                               "合计：已保存 6 张，失败 1 张\n"
                                               "未保存：商品3/详情/d.png：HTTP 404\n"
                                               "保存位置：") +
                                    QFile::decodeName(QFile::encodeName(window.BaseFolder())) +
                                    QStringLiteral("/imgs"));
    QCOMPARE(messages_[0].enabledWhenShown, 0);
    QCOMPARE(messages_[0].enabledAfterWait, 0);  // not back while the box is open
    QCOMPARE(line->text(), QStringLiteral("完成"));
    QCOMPARE(bar->value(), 3 * kShare);
    QCOMPARE(bar->text(), QStringLiteral("100%"));
    QCOMPARE(EnabledControls(window), 2);
  }

  void controlsStayDisabledUntilMessageClosed() {
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices& choices) {
          record.Add(address, choices);
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 2, "a.jpg"));
          gate.Wait(abort);
          ++record.returned;
          return Read("茶杯", 2, 0);
        },
        &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    auto* box = Control<QLineEdit>(window, "编辑框1");
    auto* button = Control<QPushButton>(window, "按钮1");

    box->clear();
    QTest::keyClicks(box, "https://item.quorvel.example/123.html");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!box->isEnabled() && !button->isEnabled());
    QTRY_COMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("主图 0/2 a.jpg"));
    QVERIFY(messages_.empty());

    // A click on the disabled button starts nothing.
    QTest::mouseClick(button, Qt::LeftButton);

    gate.Open();
    QTRY_COMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("下载完成！\n"
                                               "主图：已保存 2 张，失败 0 张\n"
                                               "详情图：已保存 0 张，失败 0 张\n"
                                               "保存位置：/saved/imgs/茶杯"));
    QCOMPARE(messages_[0].caption, QStringLiteral("提示"));
    QCOMPARE(messages_[0].enabledWhenShown, 0);
    QCOMPARE(messages_[0].enabledAfterWait, 0);  // not back while the box is open
    QTRY_VERIFY(box->isEnabled() && button->isEnabled());
    QVERIFY(!window.DownloadRunning());

    QCOMPARE(record.returned.load(), 1);
    std::lock_guard<std::mutex> lock(record.mutex);
    QCOMPARE(record.addresses, std::vector<std::string>{"https://item.quorvel.example/123.html"});
    QVERIFY(record.thread != std::this_thread::get_id());
  }

  // The bar counts the pictures done of both phases out of those known so
  // far; the line names the ones in flight; both end on "完成".
  void progressBarCountsBothPhases() {
    Gate gate;
    MainWindow window(
        [&gate](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
                const DownloadChoices&) {
          using enum DownloadPhase;
          const std::vector<DownloadProgress> steps = {
              Progress(kMainPictures, 1, 3, "a.jpg"),
              Ended(kMainPictures, 1, 3, "a.jpg"),
              Progress(kMainPictures, 2, 3, "b.jpg"),
              Progress(kDescriptionPictures, 1, 2, "c.png"),  // while b.jpg downloads
              Ended(kMainPictures, 2, 3, "b.jpg"),
              Ended(kDescriptionPictures, 1, 2, "c.png"),
          };
          for (const DownloadProgress& step : steps) {
            observer->OnProgress(step);
            if (!gate.Wait(abort)) return DownloadSummary();
          }
          return Read("p", 2, 1);
        },
        &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* bar = Control<QProgressBar>(window, "进度条");
    auto* line = Control<QLabel>(window, "进度");
    QVERIFY(bar->isHidden());  // nothing to show before the first download
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QVERIFY(bar->isVisible());

    struct Expected {
      int value, maximum;
      const char* line;
    };
    const std::vector<Expected> expected = {
        {0, 3, "主图 0/3 a.jpg"}, {1, 3, "主图 1/3"}, {1, 3, "主图 1/3 b.jpg"},
        {1, 5, "详情 0/2 c.png"}, {2, 5, "主图 2/3"}, {3, 5, "详情 1/2"},
    };
    for (const Expected& e : expected) {
      QTRY_COMPARE(line->text(), QString::fromUtf8(e.line));
      QCOMPARE(bar->value(), e.value);
      QCOMPARE(bar->maximum(), e.maximum);
      QCOMPARE(bar->text(), QStringLiteral("%1/%2").arg(e.value).arg(e.maximum));
      gate.Open();
    }
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(line->text(), QStringLiteral("完成"));
    QCOMPARE(bar->value(), bar->maximum());
  }

  void windowRepaintsAndProgressMovesDuringDownload() {
    Gate gate;
    MainWindow window(
        [&gate](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
                const DownloadChoices&) {
          for (int i = 1; i <= 3; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, i, 3, name.c_str()));
            if (!gate.Wait(abort)) return DownloadSummary();
          }
          observer->OnProgress(Progress(DownloadPhase::kDescriptionPictures, 1, 1, "详情1.png"));
          gate.Wait(abort);
          return Read("p", 3, 1);
        },
        &NoOpen, SettingsFile());
    PaintCounter counter;
    window.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* progress = Control<QLabel>(window, "进度");
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);

    const QStringList expected = {"主图 0/3 p1.jpg", "主图 1/3 p2.jpg", "主图 2/3 p3.jpg",
                                  "详情 0/1 详情1.png"};
    for (const QString& line : expected) {
      QTRY_COMPARE(progress->text(), line);
      // The worker is held at the gate: the window must still paint.
      const int before = counter.paints;
      window.update();
      QTRY_VERIFY2(counter.paints > before, qPrintable("no repaint at " + line));
      QVERIFY(window.DownloadRunning());
      gate.Open();
    }
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(EnabledControls(window), 2);
  }

  // 停止 or Esc while a picture is in flight: the runner sees the flag, the
  // products after it do not start, the window stays with its controls back
  // and one box says what was saved.
  void stopEndsTheDownloadsAndKeepsTheWindow_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("停止") << false;
    QTest::newRow("Esc") << true;
  }

  void stopEndsTheDownloadsAndKeepsTheWindow() {
    QFETCH(bool, escape);
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices& choices) {
          record.Add(address, choices);
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 3, "a.jpg"));
          gate.Wait(abort);
          observer->OnProgress(Ended(DownloadPhase::kMainPictures, 1, 3, "a.jpg"));
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 2, 3, "b.jpg"));
          while (gate.Wait(abort)) {
          }
          record.abortSeen = abort->load();
          DownloadSummary s = Read("茶杯", 1, 0);
          s.cancelled = true;
          s.interruptedPictures = {"主图/b.jpg"};
          return s;
        },
        &NoOpen, SettingsFile());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    RecordMessages(window);
    auto* stop = Control<QPushButton>(window, "停止");
    auto* line = Control<QLabel>(window, "进度");
    QVERIFY(stop->isHidden());  // only while downloading
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html"),
                         QStringLiteral("https://item.quorvel.example/2.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QVERIFY(stop->isVisible() && stop->isEnabled());
    gate.Open();
    QTRY_COMPARE(line->text(), QStringLiteral("商品 1/2 主图 1/3 b.jpg"));

    if (escape) {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      QTest::mouseClick(stop, Qt::LeftButton);
    }
    // What the worker posts waits for the event loop: the stop shows first.
    QCOMPARE(line->text(), QStringLiteral("正在停止……"));
    QVERIFY(stop->isVisible() && !stop->isEnabled());
    QTRY_VERIFY(!window.DownloadRunning());
    QVERIFY(record.abortSeen);
    QCOMPARE(record.Addresses(), std::vector<std::string>{"https://item.quorvel.example/1.html"});
    QVERIFY(window.isVisible());
    QCOMPARE(int(messages_.size()), 1);
    QCOMPARE(messages_[0].text, QStringLiteral("已停止\n"
                                               "商品 1/2 茶杯：已保存 1 张，失败 0 张，已停止\n"
                                               "商品 2/2 https://item.quorvel.example/2.html："
                                               "未开始\n"
                                               "合计：已保存 1 张，失败 0 张\n"
                                               "未保存：茶杯/主图/b.jpg：已停止\n"
                                               "保存位置：") +
                                    QFile::decodeName(QFile::encodeName(window.BaseFolder())) +
                                    QStringLiteral("/imgs"));
    QCOMPARE(messages_[0].enabledWhenShown, 0);
    QCOMPARE(EnabledControls(window), 2);
    QVERIFY(stop->isHidden());
    QCOMPARE(line->text(), QStringLiteral("已停止"));

    // Esc while idle does nothing, and a new download runs as usual.
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    for (int i = 0; i < 8; ++i) gate.Open();
    QTRY_COMPARE(int(record.Addresses().size()), 2);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
  }

  // The box a person sees at the end: 打开文件夹 and 确定 and nothing in
  // English, the warning icon and a first line naming what failed when
  // something did; 打开文件夹 opens the product folder.
  void completionBoxOffersTheFolder_data() {
    QTest::addColumn<bool>("failure");
    QTest::addColumn<bool>("openFolder");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("saved, 确定") << false << false << "下载完成！";
    QTest::newRow("saved, 打开文件夹") << false << true << "下载完成！";
    QTest::newRow("failed, 打开文件夹") << true << true << "下载未完成：1 张图片未保存";
  }

  void completionBoxOffersTheFolder() {
    QFETCH(bool, failure);
    QFETCH(bool, openFolder);
    QFETCH(QString, firstLine);
    MessageBoxes::SetHook({});
    std::vector<QUrl> opened;
    MainWindow window(
        [failure](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                  const DownloadChoices&) {
          return failure ? Read("青瓷", 1, 0,
                                {{DownloadPhase::kMainPictures, "b.jpg", "https://x/b.jpg",
                                  Failure(FailureCode::kTimeout)}})
                         : Read("青瓷", 2, 0);
        },
        [&opened](const QUrl& url) {
          opened.push_back(url);
          return true;
        },
        SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Seen {
      bool found = false;
      QString title, text;
      QStringList buttons;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      bool modal = false;
      int enabled = -1;
    } seen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || seen.found) return;
      seen.found = true;
      seen.title = box->windowTitle();
      seen.text = box->text();
      for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
      seen.icon = box->icon();
      seen.modal = box->isModal();
      seen.enabled = EnabledControls(window);
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == (openFolder ? QStringLiteral("打开文件夹") : QStringLiteral("确定"))) {
          b->click();
        }
      }
    });
    answer.start(20);

    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(seen.found);
    QTRY_VERIFY(!window.DownloadRunning());
    answer.stop();
    QCOMPARE(seen.title, QStringLiteral("提示"));
    QCOMPARE(seen.text.section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY(seen.text.endsWith(QStringLiteral("\n保存位置：/saved/imgs/青瓷")));
    if (failure) QVERIFY(seen.text.contains(QStringLiteral("\n未保存：主图/b.jpg：超时\n")));
    seen.buttons.sort();
    QCOMPARE(seen.buttons, QStringList({QStringLiteral("打开文件夹"), QStringLiteral("确定")}));
    for (const QString& text : seen.buttons) QVERIFY2(!HasLatinLetter(text), qPrintable(text));
    QCOMPARE(seen.icon, failure ? QMessageBox::Warning : QMessageBox::NoIcon);
    QVERIFY(seen.modal);
    QCOMPARE(seen.enabled, 0);
    if (openFolder) {
      QCOMPARE(int(opened.size()), 1);
      QCOMPARE(opened[0], QUrl::fromLocalFile(QStringLiteral("/saved/imgs/青瓷")));
    } else {
      QVERIFY(opened.empty());
    }
    QTRY_COMPARE(EnabledControls(window), 2);
  }

  // When the file manager or the browser cannot be started, a box says so
  // and names the folder or the address.
  void openingThatFailsIsToldInABox() {
    MessageBoxes::SetHook({});
    std::vector<QUrl> tried;
    MainWindow window([](const std::string&, DownloadObserver*, const std::atomic<bool>*,
                         const DownloadChoices&) { return Read("青瓷", 1, 0); },
                      [&tried](const QUrl& url) {
                        tried.push_back(url);
                        return false;
                      },
                      SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Every box, answered with 打开文件夹 when it has one, else 确定.
    QStringList boxes;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      boxes << box->windowTitle() + QLatin1Char('|') + box->text();
      QAbstractButton* choice = box->button(QMessageBox::Ok);
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("打开文件夹")) choice = b;
      }
      choice->click();
    });
    answer.start(20);

    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    QTest::mousePress(Control<QLabel>(window, "标签3"), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, 16));
    QTRY_COMPARE(boxes.size(), 3);
    answer.stop();
    QVERIFY2(boxes[0].startsWith(QStringLiteral("提示|下载完成！")), qPrintable(boxes[0]));
    QCOMPARE(boxes[1], QStringLiteral("提示|无法打开文件夹：/saved/imgs/青瓷"));
    QCOMPARE(boxes[2], QStringLiteral("提示|无法打开网页：") + QString::fromUtf8(kProfileAddress));
    QCOMPARE(tried, (std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/saved/imgs/青瓷")),
                                       QUrl(QString::fromUtf8(kProfileAddress))}));
    QCOMPARE(EnabledControls(window), 2);
  }

  // No product page read: nothing to open, so no 打开文件夹.
  void completionBoxWithoutFolderHasOnlyOk() {
    MessageBoxes::SetHook({});
    MainWindow window(
        [](const std::string&, DownloadObserver*, const std::atomic<bool>*,
           const DownloadChoices&) {
          DownloadSummary s;
          s.page = PageOutcome::kNotProductPage;
          return s;
        },
        &NoOpen, SettingsFile());
    window.show();
    QStringList buttons;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !buttons.isEmpty()) return;
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      text = box->text();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    answer.start(20);
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    answer.stop();
    QCOMPARE(buttons, QStringList({QStringLiteral("确定")}));
    QCOMPARE(text, QStringLiteral("下载失败：不是商品页面\n"
                                  "不是商品页面：https://item.quorvel.example/1.html"));
    QCOMPARE(icon, QMessageBox::Warning);
  }

  // Qt's own texts (file dialogs, standard buttons, the box's menu) are
  // Chinese too.
  void qtsOwnTextsAreChinese() {
    QVERIFY(InstallQtTranslations());
    QVERIFY(InstallQtTranslations());  // a second call changes nothing
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Open);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    for (QAbstractButton* b : buttons.buttons())
      QVERIFY2(!HasLatinLetter(b->text()), qPrintable(b->text()));
  }

  // 更改… (reached with Tab, opened with Enter) asks the chooser; the folder
  // chosen is shown, handed to the downloads and kept for the next start.
  void chosenFolderIsUsedAndRemembered() {
    // Short enough to be shown whole: the runner never touches the disk.
    const QString chosen = QStringLiteral("/qv/选");
    const QString file = SettingsFile();
    RunRecord record;
    auto runner = [&](const std::string& a, DownloadObserver*, const std::atomic<bool>*,
                      const DownloadChoices& c) {
      record.Add(a, c);
      return Read("p", 1, 0);
    };
    QStringList asked;  // the folder each question started at
    QString answer = chosen;
    auto chooser = [&](QWidget*, const QString& current) {
      asked << current;
      return answer;
    };
    const QString defaultFolder = QFile::decodeName(QByteArray::fromStdString(DefaultBaseFolder()));
    {
      MainWindow window(runner, &NoOpen, file, chooser);
      window.show();
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      auto* folder = Control<QLabel>(window, "保存到");
      QCOMPARE(window.BaseFolder(), defaultFolder);
      QCOMPARE(folder->accessibleName(), QStringLiteral("保存到：") + defaultFolder);

      // Tab: box, button, credit label, then the link.
      QTRY_COMPARE(QApplication::focusWidget(),
                   static_cast<QWidget*>(Control<QLineEdit>(window, "编辑框1")));
      for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      auto* link = Control<QLabel>(window, "更改");
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(link));
      QTest::keyClick(link, Qt::Key_Return);
      QCOMPARE(asked, QStringList({defaultFolder}));
      QCOMPARE(window.BaseFolder(), chosen);
      QCOMPARE(folder->text(), QStringLiteral("保存到：") + chosen);
      QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("baseFolder")).toString(),
               chosen);

      window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_VERIFY(!window.DownloadRunning());
      QCOMPARE(messages_.back().text.section(QLatin1Char('\n'), -1),
               QStringLiteral("保存位置：/saved/imgs/p"));
    }
    {
      std::lock_guard<std::mutex> lock(record.mutex);
      QCOMPARE(QString::fromStdString(record.choices.at(0).baseFolder), chosen);
    }

    // The next window starts there; a cancelled choice changes nothing.
    MainWindow window(runner, &NoOpen, file, chooser);
    QCOMPARE(window.BaseFolder(), chosen);
    QCOMPARE(Control<QLabel>(window, "保存到")->text(), QStringLiteral("保存到：") + chosen);
    answer.clear();
    QTest::mouseClick(Control<QLabel>(window, "更改"), Qt::LeftButton);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.back(), chosen);
    QCOMPARE(window.BaseFolder(), chosen);
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/2.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    std::lock_guard<std::mutex> lock(record.mutex);
    QCOMPARE(QString::fromStdString(record.choices.at(1).baseFolder), chosen);
  }

  // While a download runs, the settings stay as they are.
  void settingsAreLockedWhileDownloading() {
    Gate gate;
    int asked = 0;
    MainWindow window(
        [&gate](const std::string&, DownloadObserver*, const std::atomic<bool>* abort,
                const DownloadChoices&) {
          gate.Wait(abort);
          return Read("p", 1, 0);
        },
        &NoOpen, SettingsFile(),
        [&asked](QWidget*, const QString&) {
          ++asked;
          return QStringLiteral("/elsewhere");
        });
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QVERIFY(!Control<QCheckBox>(window, "跳过已存在")->isEnabled());
    QVERIFY(!Control<QLabel>(window, "更改")->isEnabled());
    QTest::mouseClick(Control<QLabel>(window, "更改"), Qt::LeftButton);
    QCOMPARE(asked, 0);
    gate.Open();
    QTRY_VERIFY(!window.DownloadRunning());
    QVERIFY(Control<QCheckBox>(window, "跳过已存在")->isEnabled());
    QVERIFY(Control<QLabel>(window, "更改")->isEnabled());
  }

  // qvpics URL...: the window opens with the addresses in the box, and a
  // click downloads them in their order.
  void addressesFromTheCommandLineFillTheBox() {
    RunRecord record;
    MainWindow window(
        [&record](const std::string& a, DownloadObserver*, const std::atomic<bool>*,
                  const DownloadChoices& c) {
          record.Add(a, c);
          return Read("p", 1, 0);
        },
        &NoOpen, SettingsFile());
    const StartArguments start = ParseStartArguments(
        {"https://item.quorvel.example/1.html", "https://item.quorvel.example/2.html"});
    QStringList addresses;
    for (const std::string& address : start.addresses) addresses << QString::fromStdString(address);
    window.SetAddresses(addresses);
    auto* box = Control<QLineEdit>(window, "编辑框1");
    QCOMPARE(box->text(), QStringLiteral("https://item.quorvel.example/1.html "
                                         "https://item.quorvel.example/2.html"));
    QCOMPARE(box->cursorPosition(), 0);  // the first address shows
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    QTRY_VERIFY(!window.DownloadRunning());
    QCOMPARE(record.Addresses(), start.addresses);
  }

  // With a large font everything grows by one factor: every text fits its
  // control, the address box is as tall as it needs, the row fits its
  // band, and the window is as large as its parts.
  void largeFontFitsEveryText_data() {
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("14 pt") << 14;
    QTest::newRow("20 pt") << 20;
    QTest::newRow("28 pt") << 28;
  }

  void largeFontFitsEveryText() {
    QFETCH(int, pointSize);
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSize(pointSize);
    QApplication::setFont(large);
    auto restore = qScopeGuard([&original] { QApplication::setFont(original); });

    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double scale = window.LayoutScale();
    if (pointSize >= 20) QVERIFY2(scale > 1.0, qPrintable(QString::number(scale)));

    auto textFits = [](QWidget* w, const QString& text, int widthPadding, int heightPadding) {
      const QFontMetrics metrics = w->fontMetrics();
      return metrics.horizontalAdvance(text) + widthPadding <= w->width() &&
             metrics.height() + heightPadding <= w->height();
    };
    for (const char* name : {"标签3", "标签2", "标签1"}) {
      auto* label = Control<QLabel>(window, name);
      QCOMPARE(label->font().pointSize(), pointSize);
      QVERIFY2(textFits(label, label->text(), 0, 0), name);
    }
    for (const char* name : {"按钮1", "停止"}) {
      auto* button = Control<QPushButton>(window, name);
      const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
      const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
      QVERIFY2(textFits(button, button->text(), 2 * (frame + margin), 2 * frame), name);
    }
    auto* box = Control<QLineEdit>(window, "编辑框1");
    QVERIFY(box->height() >= box->sizeHint().height());
    QVERIFY(textFits(box, QStringLiteral("https://"), 0, 0));
    auto* bar = Control<QProgressBar>(window, "进度条");
    QVERIFY(bar->height() >= bar->minimumSizeHint().height());
    QVERIFY(bar->width() >= bar->minimumSizeHint().width());
    QVERIFY(Control<QLabel>(window, "进度")->height() >=
            Control<QLabel>(window, "进度")->fontMetrics().height());

    // The row stays in its band, scaled, and everything in the window.
    const QRect band(0, int(std::lround(272 * scale)), window.width(),
                     int(std::lround(24 * scale)));
    for (const char* name : {"进度条", "进度", "停止"}) {
      QVERIFY2(band.contains(Control<QWidget>(window, name)->geometry()), name);
    }
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(window.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }

    // The strip is as tall as it wants; its parts get the room they want.
    auto* strip = Control<QStatusBar>(window, "设置栏");
    QCOMPARE(strip->height(), strip->sizeHint().height());
    QCOMPARE(window.height(), strip->geometry().bottom() + 1);
    for (const char* name : {"更改", "跳过已存在", "不检查证书"}) {
      QWidget* w = Control<QWidget>(window, name);
      QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height(), name);
    }
    auto* folder = Control<QLabel>(window, "保存到");
    QVERIFY(textFits(folder, folder->text(), 0, 0));
    QCOMPARE(window.minimumSize(), window.size());
    QCOMPARE(window.maximumSize(), window.size());
  }

  // A folder too long for the strip is cut in the middle; the tip and a
  // screen reader have it whole.
  void longFolderIsCutInTheMiddle() {
    const QString longFolder = QStringLiteral("/home/用户/") + QString(60, QLatin1Char('x')) +
                               QStringLiteral("/很长的文件夹/图片");
    QSettings(SettingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("baseFolder"), longFolder);
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* folder = Control<QLabel>(window, "保存到");
    QVERIFY(folder->text().startsWith(QStringLiteral("保存到：/home/")));
    QVERIFY(folder->text().endsWith(QStringLiteral("图片")));
    QVERIFY(folder->text().contains(QChar(0x2026)));
    QVERIFY(folder->fontMetrics().horizontalAdvance(folder->text()) <= folder->width());
    QVERIFY(folder->toolTip().endsWith(longFolder));
    QCOMPARE(folder->accessibleName(), QStringLiteral("保存到：") + longFolder);
  }

  // The pictures for the documentation: the window as it opens, during a
  // download, and the box at the end; then the window closes.
  void screenshotsShowStartDownloadAndEnd() {
    MessageBoxes::SetHook({});  // the box itself is pictured
    Gate gate;
    MainWindow window(
        [&gate](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
                const DownloadChoices&) {
          observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 2, "a.jpg"));
          gate.Wait(abort);
          return Read("p", 2, 0);
        },
        &NoOpen, SettingsFile());
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int calls = 0;
    bool result = false;
    TakeScreenshots(&window, dir.path(), [&](bool ok) {
      ++calls;
      result = ok;
    });
    window.show();
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("window-downloading.png"))));
    QVERIFY(window.DownloadRunning());
    gate.Open();
    QTRY_COMPARE(calls, 1);
    QVERIFY(result);
    QVERIFY(!window.isVisible());

    const QImage start(dir.filePath(QStringLiteral("window-start.png")));
    const QImage downloading(dir.filePath(QStringLiteral("window-downloading.png")));
    const QImage done(dir.filePath(QStringLiteral("window-done.png")));
    const QSize size = window.size() * window.devicePixelRatio();
    QCOMPARE(start.size(), size);
    QCOMPARE(downloading.size(), size);
    QVERIFY(start != downloading);  // the row and the disabled controls show
    QVERIFY(!done.isNull());
    QVERIFY(done.size() != size);
  }

  void closingDuringDownloadStopsItThenCloses() {
    Gate gate;
    RunRecord record;
    MainWindow window(
        [&](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices&) {
          int index = 0;
          while (gate.Wait(abort))
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, ++index, 100, "x.jpg"));
          record.abortSeen = abort->load();
          ++record.returned;
          DownloadSummary s = Read("p", index, 0);
          s.cancelled = true;
          return s;
        },
        &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecordMessages(window);
    window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html"),
                         QStringLiteral("https://item.quorvel.example/2.html")});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    gate.Open();
    QTRY_COMPARE(Control<QLabel>(window, "进度")->text(),
                 QStringLiteral("商品 1/2 主图 0/100 x.jpg"));

    QVERIFY(!window.close());  // held open until the worker has ended
    QCOMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("正在停止下载……"));
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(record.abortSeen);
    QCOMPARE(record.returned.load(), 1);  // the second product never started
    QVERIFY(!window.DownloadRunning());
    QVERIFY(messages_.empty());  // nobody is left to read the closing message
  }

  void closingWhileIdleClosesAtOnce() {
    MainWindow window(nullptr, &NoOpen, SettingsFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
  }

  // The event loop may end without a close: the window's destructor still
  // stops the download and waits for it.
  void destroyingDuringDownloadStopsIt() {
    Gate gate;
    RunRecord record;
    {
      MainWindow window(
          [&](const std::string&, DownloadObserver* observer, const std::atomic<bool>* abort,
              const DownloadChoices&) {
            observer->OnProgress(Progress(DownloadPhase::kMainPictures, 1, 1, "x.jpg"));
            gate.Wait(abort);
            record.abortSeen = abort->load();
            ++record.returned;
            return DownloadSummary();
          },
          &NoOpen, SettingsFile());
      window.show();
      RecordMessages(window);
      window.SetAddresses({QStringLiteral("https://item.quorvel.example/1.html")});
      QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
      QTRY_COMPARE(Control<QLabel>(window, "进度")->text(), QStringLiteral("主图 0/1 x.jpg"));
    }
    QVERIFY(record.abortSeen);
    QCOMPARE(record.returned.load(), 1);
    QVERIFY(messages_.empty());
  }

  // A fatal report from the worker thread shows a box with the error icon on
  // the window's thread, and the reporting thread waits until it is closed.
  void fatalReportShowsErrorBoxFromWorkerThread() {
    MessageBoxes::SetHook({});
    struct Seen {
      bool found = false;
      QString title, text, button;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      bool onWindowThread = false;
    } seen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || seen.found) return;
      seen = {true,        box->windowTitle(),
              box->text(), box->button(QMessageBox::Ok)->text(),
              box->icon(), box->thread() == QApplication::instance()->thread()};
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
    QVERIFY(seen.found);  // it did not return before the box was closed
    QCOMPARE(seen.text, QStringLiteral("Fatal error: index 3 out of range (in TextArray)"));
    QCOMPARE(seen.title, QStringLiteral("错误"));
    QCOMPARE(seen.button, QStringLiteral("确定"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(seen.onWindowThread);
  }

  // Last: ExitCleanup does its work once per process.
  void exitCleanupRunsOnce() {
    ExitCleanup();
    QVERIFY(!DestroyPageRegex());  // it was destroyed

    ConstructPageRegex();
    ExitCleanup();  // the second call leaves everything alone
    QVERIFY(DestroyPageRegex());
  }
};

}  // namespace qv

QTEST_MAIN(qv::MainWindowTest)
#include "main_window_test.moc"
