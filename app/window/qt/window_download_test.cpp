// Real downloads through the window: the local test shop stands in for
// the shop's hosts, led there by --connect-to and trusted by --cacert as
// the program takes them (ParseStartArguments, ApplyStartArguments), the
// window runs DownloadWorkflow on its worker thread with a base folder in a
// scratch directory, and the test clicks, watches the controls and the
// progress line, answers the completion box and then compares what landed
// on disk with what the shop served. One download runs to its end, one is
// stopped with pictures in flight. Last the program itself (qvpics) is
// started with those options and downloads from the shop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/controller/download_report.h"
#include "app/window/controller/start_arguments.h"
#include "app/window/qt/main_window.h"
#include "app/window/qt/message_boxes.h"
#include "app/workflow/download_workflow.h"
#include "regex/page_regex.h"
#include "testing/net.h"
#include "testing/shop_log.h"
#include "testing/shop_routes.h"
#include "testing/test_shop.h"
#include "web/session.h"

namespace qv {
namespace {

using testing::PictureBytes;
using testing::Route;
using testing::Routes;
using testing::TreeOnDisk;
using Tree = std::map<std::string, std::string>;

constexpr char kItemHost[] = "item.quorvel.example";
constexpr char kImgHost[] = "img.quorvel.example";
constexpr char kDescHost[] = "d.quorvel.example";
// Not the address the box starts with, so the test sees the box's text used.
constexpr char kPageAddress[] = "https://item.quorvel.example/100012345678.html";
constexpr char kPagePath[] = "/100012345678.html";
constexpr char kDescPath[] = "/desc/100012345678.html";
// Kept to letters, digits and CJK ideographs in the folder name.
constexpr char kProductName[] = "青瓷 Tea-Cup 2号";
constexpr char kProductFolder[] = "青瓷TeaCup2号";
// Each picture answers this late, so the progress line can be watched.
constexpr int kPictureDelayMs = 150;

// The entries where got and want differ, as text for a failure message.
QByteArray Differences(const Tree& got, const Tree& want) {
  auto size = [](const Tree& t, const std::string& path) {
    const auto it = t.find(path);
    if (it == t.end()) return QByteArray("missing");
    if (it->second == "<dir>") return QByteArray("folder");
    return QByteArray::number(qsizetype(it->second.size())) + " bytes";
  };
  Tree all = got;
  all.insert(want.begin(), want.end());
  QByteArray out;
  for (const auto& entry : all) {
    const std::string& path = entry.first;
    const auto g = got.find(path), w = want.find(path);
    if (g != got.end() && w != want.end() && g->second == w->second) continue;
    out += QByteArray::fromStdString(path) + ": got " + size(got, path) + ", want " +
           size(want, path) + "\n";
  }
  return out;
}

struct ShownMessage {
  QString text;
  QString caption;
  int enabledControls = -1;
  QString progressLine;
};

}  // namespace

class WindowDownloadTest : public QObject {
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

  // The options that lead the shop's hosts to the test shop and trust its
  // certificate, as a user gives them to qvpics.
  std::vector<std::string> ShopOptions() const {
    const std::string https = "127.0.0.1:" + std::to_string(shop_->HttpsPort());
    const std::string http = "127.0.0.1:" + std::to_string(shop_->HttpPort());
    return {"--connect-to",
            std::string(kItemHost) + ":443:" + https,
            "--connect-to=" + std::string(kImgHost) + ":443:" + https,
            "--connect-to",
            std::string(kDescHost) + ":80:" + http,
            "--cacert",
            shop_->CertPath()};
  }

  std::unique_ptr<testing::TestShop> shop_;
  // What the command line gives every download's session.
  SessionSettings session_;

 private slots:
  void initTestCase() {
    ConstructPageRegex();
    testing::UnsetProxyVariables();
    shop_ = std::make_unique<testing::TestShop>();
    // As the program applies its command line.
    const StartArguments start = ParseStartArguments(ShopOptions());
    QCOMPARE(QString::fromStdString(start.error), QString());
    QCOMPARE(start.connectTo.size(), size_t{3});
    QCOMPARE(QString::fromStdString(ApplyStartArguments(start, &session_)), QString());
  }

  void cleanupTestCase() {
    MessageBoxes::SetHook({});
    shop_.reset();
    DestroyPageRegex();
  }

  void realDownloadSavesServedPictures() {
    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    const std::string base = tmp.path().toStdString();

    // Two main pictures over HTTPS; two description pictures named by url(...)
    // in a page fetched over HTTP, one of them on the HTTPS picture host.
    const std::string a = PictureBytes(1, 20000), b = PictureBytes(2, 5);
    const std::string c = PictureBytes(3, 4096), d = PictureBytes(4, 1);
    const std::string page = std::string("<html><head><meta charset=\"utf-8\"><title>") +
                             kProductName +
                             "</title></head><script>\nvar pageConfig = {\n product: {\n"
                             "  skuid: 100012345678,\n  name: '" +
                             kProductName + "',\n  desc: '//" + kDescHost + kDescPath +
                             "',\n  imageList: [\"jfs/t1/a.jpg\",\"jfs/t2/b.png\"],\n"
                             "  cat: [1,2]\n }\n};\n</script></html>";
    const std::string description = std::string("<div style=\"background:url(//") + kDescHost +
                                    "/pic/c.jpg)\">说明</div>\n<p style=\"background:url(https://" +
                                    kImgHost + "/desc/d.png)\"></p>\n";
    shop_->Reset();
    const std::string late = ", \"delay_ms\": " + std::to_string(kPictureDelayMs);
    shop_->AddRoutes(Routes(
        {Route(kItemHost, kPagePath, page), Route(kImgHost, "/n12/jfs/t1/a.jpg", a, late),
         Route(kImgHost, "/n12/jfs/t2/b.png", b, late), Route(kDescHost, kDescPath, description),
         Route(kDescHost, "/pic/c.jpg", c, late), Route(kImgHost, "/desc/d.png", d, late)}));

    // The window's own runner, with the base folder moved into tmp. The
    // summary is read only after the window has joined the worker.
    DownloadSummary summary;
    int runs = 0;
    auto runner = [&summary, &runs, folder = base](
                      const std::string& address, DownloadObserver* observer,
                      const std::atomic<bool>* abort, const DownloadChoices& choices) {
      // One picture at a time, so the lines come in a known order.
      DownloadWorkflow workflow(
          observer,
          {.baseFolder = folder, .abort = abort, .jobs = 1, .session = choices.session.get()});
      summary = workflow.OnDownloadClicked(address);
      ++runs;
      return summary;
    };
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    MainWindow window(
        runner, [](const QUrl&) { return true; }, settings.filePath(QStringLiteral("qvpics.ini")));
    window.SetSessionSettings(session_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* box = Control<QLineEdit>(window, "编辑框1");
    auto* button = Control<QPushButton>(window, "按钮1");
    auto* progress = Control<QLabel>(window, "进度");

    std::vector<ShownMessage> messages;
    MessageBoxes::SetHook([&](const QString& text, const QString& caption) {
      messages.push_back({text, caption, EnabledControls(window), progress->text()});
    });

    // Every distinct text the progress line shows while the test runs.
    QStringList seen;
    QTimer watcher;
    watcher.setInterval(2);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!progress->text().isEmpty() && (seen.isEmpty() || seen.back() != progress->text())) {
        seen.push_back(progress->text());
      }
    });
    watcher.start();

    box->setText(QString::fromUtf8(kPageAddress));
    QTest::mouseClick(button, Qt::LeftButton);

    const QStringList pictureLines = {
        QStringLiteral("主图 0/2 a.jpg"), QStringLiteral("主图 1/2"),
        QStringLiteral("主图 1/2 b.png"), QStringLiteral("主图 2/2"),
        QStringLiteral("详情 0/2 c.jpg"), QStringLiteral("详情 1/2"),
        QStringLiteral("详情 1/2 d.png"), QStringLiteral("详情 2/2"),
    };
    // Once every picture is in, before the box, the line says so.
    const QStringList lineOrder = pictureLines + QStringList{QStringLiteral("完成")};
    QTRY_VERIFY_WITH_TIMEOUT(EnabledControls(window) == 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        pictureLines.contains(progress->text()) && EnabledControls(window) == 0, 10000);
    QVERIFY(window.DownloadRunning());
    QVERIFY2(messages.empty(), "the completion box came before the pictures");

    QTRY_VERIFY_WITH_TIMEOUT(!messages.empty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(EnabledControls(window), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.DownloadRunning(), 10000);
    watcher.stop();
    MessageBoxes::SetHook({});

    // One box, shown while the controls were still off and after the last
    // picture's line.
    QCOMPARE(messages.size(), size_t{1});
    const QString folder = tmp.path() + "/imgs/" + QString::fromUtf8(kProductFolder);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("下载完成！")),
             qPrintable(messages[0].text));
    QCOMPARE(messages[0].text, QStringLiteral("下载完成！\n"
                                              "主图：已保存 2 张，失败 0 张\n"
                                              "详情图：已保存 2 张，失败 0 张\n"
                                              "保存位置：") +
                                   folder);
    QCOMPARE(messages[0].caption, QStringLiteral("提示"));
    QCOMPARE(messages[0].enabledControls, 0);
    QCOMPARE(messages[0].progressLine, QStringLiteral("完成"));

    // The lines seen are picture lines in download order (polling may miss
    // some; it saw at least the one checked above).
    QVERIFY(!seen.isEmpty());
    qsizetype at = -1;
    for (const QString& line : seen) {
      const qsizetype next = lineOrder.indexOf(line);
      QVERIFY2(next > at, qPrintable("out of order or unknown: " + line +
                                     "\nseen: " + seen.join(QStringLiteral(" | "))));
      at = next;
    }

    QCOMPARE(runs, 1);
    QVERIFY(summary.pageFetched);
    QVERIFY(!summary.cancelled);
    QCOMPARE(summary.mainSaved, 2);
    QCOMPARE(summary.mainFailed, 0);
    QCOMPARE(summary.descriptionSaved, 2);
    QCOMPARE(summary.descriptionFailed, 0);
    // The box words the summary the workflow returned.
    ProductRun run;
    run.address = kPageAddress;
    run.started = true;
    run.summary = summary;
    QCOMPARE(QString::fromStdString(MakeDownloadReport({run}, false, base + "/imgs").text),
             messages[0].text);

    // The shop got exactly these requests, in this order.
    std::vector<std::string> requests;
    for (const auto& r : testing::ParseShopLog(shop_->Log())) requests.push_back(r.host + r.path);
    const std::vector<std::string> wantRequests = {
        std::string(kItemHost) + kPagePath,          std::string(kImgHost) + "/n12/jfs/t1/a.jpg",
        std::string(kImgHost) + "/n12/jfs/t2/b.png", std::string(kDescHost) + kDescPath,
        std::string(kDescHost) + "/pic/c.jpg",       std::string(kImgHost) + "/desc/d.png",
    };
    QCOMPARE(requests, wantRequests);

    // On disk: the four pictures byte for byte, their folders, nothing else.
    const std::string product = std::string("imgs/") + kProductFolder;
    const Tree want = {
        {"imgs/", "<dir>"},           {product + "/", "<dir>"},     {product + "/主图/", "<dir>"},
        {product + "/主图/a.jpg", a}, {product + "/主图/b.png", b}, {product + "/详情/", "<dir>"},
        {product + "/详情/c.jpg", c}, {product + "/详情/d.png", d},
    };
    const Tree got = TreeOnDisk(base);
    QVERIFY2(got == want, Differences(got, want).constData());
  }

  // 停止 while two pictures are in flight, each answered only after much
  // longer than the test waits: the download ends at once, the window stays
  // with its controls back, the box says what was saved and what was cut
  // short, and only the picture that arrived is on disk.
  void stopWithTransfersInFlight() {
    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    const std::string base = tmp.path().toStdString();
    const std::string a = PictureBytes(5, 3000), b = PictureBytes(6, 3000), c = PictureBytes(7, 9);
    const std::string page = std::string(
        "<html><script>\nvar pageConfig = {\n product: {\n"
        "  name: '停止测试',\n"
        "  imageList: [\"jfs/s/a.jpg\",\"jfs/s/b.png\",\"jfs/s/c.png\"]\n"
        " }\n};\n</script></html>");
    const std::string never = ", \"delay_ms\": 60000";
    shop_->Reset();
    shop_->AddRoutes(
        Routes({Route(kItemHost, kPagePath, page), Route(kImgHost, "/n12/jfs/s/a.jpg", a),
                Route(kImgHost, "/n12/jfs/s/b.png", b, never),
                Route(kImgHost, "/n12/jfs/s/c.png", c, never)}));

    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    MainWindow window(
        WorkflowRunner(), [](const QUrl&) { return true; },
        settings.filePath(QStringLiteral("qvpics.ini")),
        [&tmp](QWidget*, const QString&) { return tmp.path(); });
    window.SetSessionSettings(session_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The folder is chosen as a person would: 更改… and the chooser's answer.
    QTest::mouseClick(Control<QLabel>(window, "更改"), Qt::LeftButton);
    QCOMPARE(window.BaseFolder(), tmp.path());
    std::vector<ShownMessage> messages;
    auto* progress = Control<QLabel>(window, "进度");
    MessageBoxes::SetHook([&](const QString& text, const QString& caption) {
      messages.push_back({text, caption, EnabledControls(window), progress->text()});
    });

    window.SetAddresses({QString::fromUtf8(kPageAddress)});
    QTest::mouseClick(Control<QPushButton>(window, "按钮1"), Qt::LeftButton);
    // a.jpg is in; b.png and c.png wait for their answers. They start on
    // two workers, so either may be the older one.
    const QStringList waiting = {QStringLiteral("主图 1/3 b.png c.png"),
                                 QStringLiteral("主图 1/3 c.png b.png")};
    QTRY_VERIFY2_WITH_TIMEOUT(waiting.contains(progress->text()), qPrintable(progress->text()),
                              20000);
    QCOMPARE(Control<QProgressBar>(window, "进度条")->value(), 1);
    QTest::mouseClick(Control<QPushButton>(window, "停止"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.DownloadRunning(), 15000);
    MessageBoxes::SetHook({});

    QVERIFY(window.isVisible());
    QCOMPARE(EnabledControls(window), 2);
    QCOMPARE(progress->text(), QStringLiteral("已停止"));
    QCOMPARE(messages.size(), size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("已停止\n"
                                              "主图：已保存 1 张，失败 0 张\n"
                                              "详情图：已保存 0 张，失败 0 张\n"
                                              "未保存：主图/b.png：已停止\n"
                                              "未保存：主图/c.png：已停止\n"
                                              "保存位置：") +
                                   tmp.path() + QStringLiteral("/imgs/停止测试"));
    QCOMPARE(messages[0].enabledControls, 0);

    const std::string product = "imgs/停止测试";
    const Tree want = {{"imgs/", "<dir>"},
                       {product + "/", "<dir>"},
                       {product + "/主图/", "<dir>"},
                       {product + "/主图/a.jpg", a}};
    const Tree got = TreeOnDisk(base);
    QVERIFY2(got == want, Differences(got, want).constData());
  }

  // The program: started with the shop's options on its command line as a
  // user would give them, and --screenshots, which clicks 下载 on the
  // address given and closes the window after the box. Its pictures come
  // from the test shop through every entry into the folder its settings
  // name, and it exits 0 only when every step of the download was seen.
  void programFollowsConnectTo() {
    QTemporaryDir tmp;
    QVERIFY2(tmp.isValid(), qPrintable(tmp.errorString()));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString shots = tmp.filePath(QStringLiteral("shots"));
    const QString config = tmp.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(shots) && QDir().mkpath(config + "/qvpics"));
    QFile ini(config + "/qvpics/qvpics.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nbaseFolder=" + out.toUtf8() + "\n");
    ini.close();

    const std::string a = PictureBytes(8, 3000), c = PictureBytes(9, 700);
    const std::string page = std::string("<html><script>\nvar pageConfig = {\n product: {\n") +
                             "  name: '命令行',\n  desc: '//" + kDescHost + kDescPath +
                             "',\n  imageList: [\"jfs/p/a.jpg\"]\n }\n};\n</script></html>";
    const std::string description =
        std::string("<div style=\"background:url(//") + kDescHost + "/pic/c.jpg)\"></div>\n";
    const std::string late = ", \"delay_ms\": " + std::to_string(kPictureDelayMs);
    shop_->Reset();
    shop_->AddRoutes(Routes(
        {Route(kItemHost, kPagePath, page), Route(kImgHost, "/n12/jfs/p/a.jpg", a, late),
         Route(kDescHost, kDescPath, description), Route(kDescHost, "/pic/c.jpg", c, late)}));

    QStringList args;
    for (const std::string& option : ShopOptions()) args << QString::fromStdString(option);
    args << QStringLiteral("--screenshots") << shots << QString::fromUtf8(kPageAddress);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QV_WINDOW_PATH), args);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // About a second when the options are followed.
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
      program.kill();
      program.waitForFinished(10000);
    }
    const QByteArray said = program.readAll();
    QVERIFY2(ended, ("qvpics did not end within 60 s:\n" + said).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, said.constData());

    std::vector<std::string> requests;
    for (const auto& r : testing::ParseShopLog(shop_->Log())) requests.push_back(r.host + r.path);
    std::sort(requests.begin(), requests.end());
    const std::vector<std::string> wantRequests = {
        std::string(kDescHost) + kDescPath, std::string(kDescHost) + "/pic/c.jpg",
        std::string(kImgHost) + "/n12/jfs/p/a.jpg", std::string(kItemHost) + kPagePath};
    QCOMPARE(requests, wantRequests);
    const Tree want = {
        {"imgs/", "<dir>"},
        {"imgs/命令行/", "<dir>"},
        {"imgs/命令行/主图/", "<dir>"},
        {"imgs/命令行/主图/a.jpg", a},
        {"imgs/命令行/详情/", "<dir>"},
        {"imgs/命令行/详情/c.jpg", c},
    };
    const Tree got = TreeOnDisk(out.toStdString());
    QVERIFY2(got == want, Differences(got, want).constData());
  }
};

}  // namespace qv

QTEST_MAIN(qv::WindowDownloadTest)
#include "window_download_test.moc"
