#include "app/window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/window/message_boxes.h"
#include "app/window/window_icon.h"
#include "app/window/window_links.h"
#include "app/workflow/page_address.h"
#include "app/workflow/picture_folder.h"

namespace qv {
namespace {

const QString kCaption = QStringLiteral("提示");
const QString kSkipExistingKey = QStringLiteral("skipExisting");
const QString kBaseFolderKey = QStringLiteral("baseFolder");

// The frame the original design counts around the client area.
constexpr int kFrameWidth = MainWindow::kOuterWidth - MainWindow::kClientWidth;
constexpr int kFrameHeight = MainWindow::kOuterHeight - MainWindow::kClientHeight;

// Labels: plain text on the window's own background, one line.
template <typename Label = QLabel>
Label* MakeLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment) {
  auto* label = new Label(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setText(text);
  label->setAlignment(alignment);
  label->setFont(QApplication::font());
  label->setFocusPolicy(Qt::NoFocus);
  label->setCursor(Qt::ArrowCursor);
  label->setAutoFillBackground(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  return label;
}

// A label that acts as a link: the left button, or Enter or Space once
// Tab has reached it, runs activate; with the focus it shows a focus frame
// around its text. onPress: it acts when the button goes down (标签3, as
// it always did), else when the button comes up over it. A plain QLabel to
// everything else.
class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> activate;
  bool onPress = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    if (onPress) Run();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    if (!onPress && rect().contains(event->position().toPoint())) Run();
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        Run();
        event->accept();
        return;
      default: QLabel::keyPressEvent(event);
    }
  }
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    const QRect text = textFormat() == Qt::PlainText
                           ? style()->itemTextRect(fontMetrics(), contentsRect(), int(alignment()),
                                                   true, this->text())
                           : contentsRect();
    option.rect = text.adjusted(-2, -1, 2, 1).intersected(rect());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }

 private:
  void Run() {
    if (activate) activate();
  }
};

// The pieces of the box's text between blanks and line breaks (any
// Unicode space), in order.
std::vector<std::string> SplitAddresses(const QString& text) {
  std::vector<std::string> addresses;
  QString piece;
  for (const QChar c : text + QLatin1Char(' ')) {
    if (!c.isSpace()) {
      piece += c;
    } else if (!piece.isEmpty()) {
      addresses.push_back(piece.toStdString());
      piece.clear();
    }
  }
  return addresses;
}

QString PhaseName(DownloadPhase phase) { return QString::fromUtf8(PhaseFolderName(phase)); }

// "商品 2/5 " while several products download, else nothing.
QString ProductPrefix(int product, int count) {
  return count > 1 ? QStringLiteral("商品 %1/%2 ").arg(product + 1).arg(count) : QString();
}

// The room a push button needs for its text inside the style's frame.
QSize ButtonNeed(const QPushButton* button) {
  const QStyle* style = button->style();
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
  const QFontMetrics metrics = button->fontMetrics();
  return {metrics.horizontalAdvance(button->text()) + 2 * (frame + margin),
          metrics.height() + 2 * frame + 2};
}

// rect scaled by factor, edges rounded, so that neighbours stay neighbours.
QRect Scaled(const QRect& rect, double factor) {
  auto at = [factor](int v) { return int(std::lround(v * factor)); };
  return QRect(QPoint(at(rect.left()), at(rect.top())),
               QPoint(at(rect.left() + rect.width()) - 1, at(rect.top() + rect.height()) - 1));
}

}  // namespace

DownloadRunner WorkflowRunner() {
  return [](const std::string& address, DownloadObserver* observer, const std::atomic<bool>* abort,
            const DownloadChoices& choices) {
    DownloadSettings settings;
    settings.abort = abort;
    settings.skipExisting = choices.skipExisting;
    settings.baseFolder = choices.baseFolder;
    DownloadWorkflow workflow(observer, settings);
    return workflow.OnDownloadClicked(address);
  };
}

UrlOpener DesktopOpener() {
  return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

FolderChooser DialogFolderChooser() {
  return [](QWidget* parent, const QString& current) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择保存图片的文件夹"),
                                             current);
  };
}

// Carries the progress of one product's download over to the window's
// thread. The window handles its controls and its closing box itself.
class MainWindow::ProductObserver : public DownloadObserver {
 public:
  ProductObserver(MainWindow* window, int product) : window_(window), product_(product) {}

  void DisableControls() override {}
  void OnProgress(const DownloadProgress& progress) override {
    MainWindow* w = window_;
    const int product = product_;
    QMetaObject::invokeMethod(
        w, [w, product, progress] { w->ShowProgress(product, progress); }, Qt::QueuedConnection);
  }
  // The summary the runner returns holds what this message says.
  void ShowMessage(const std::string&, const std::string&) override {}
  void EnableControls() override {}

 private:
  MainWindow* window_;
  int product_;
};

MainWindow::MainWindow(DownloadRunner runner, UrlOpener opener, const QString& settingsFile,
                       FolderChooser chooser)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      runner_(std::move(runner)),
      opener_(std::move(opener)),
      chooser_(std::move(chooser)),
      settings_(settingsFile.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("qvpics"),
                                                  QStringLiteral("qvpics"))
                    : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {
  setWindowTitle(QStringLiteral("Quorvel商品详情图片下载"));
  setWindowIcon(WindowIcon());
  setFont(QApplication::font());

  // The background is the button-face colour, as the labels sit on it.
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
  setPalette(windowPalette);
  setAutoFillBackground(true);

  // Created in the original order; positions and sizes are set by LayOut.
  auto* credit =
      MakeLabel<LinkLabel>(this, "标签3", QStringLiteral("BY：Tarnwick zelvic       点我看看"),
                           Qt::AlignLeft | Qt::AlignVCenter);
  credit->onPress = true;
  credit->activate = [this] {
    if (opener_) opener_(QUrl(QString::fromUtf8(kProfileAddress)));
  };
  // Reached with Tab, not taken by a click.
  credit->setFocusPolicy(Qt::TabFocus);
  credit->setAccessibleDescription(QStringLiteral("打开作者主页"));
  creditLabel_ = credit;

  titleLabel_ =
      MakeLabel(this, "标签2", QStringLiteral("Quorvel商品图片下载工具"), Qt::AlignCenter);

  downloadButton_ = new QPushButton(QStringLiteral("下载"), this);
  downloadButton_->setObjectName(QStringLiteral("按钮1"));
  downloadButton_->setFont(QApplication::font());
  downloadButton_->setAutoDefault(false);
  downloadButton_->setDefault(false);
  downloadButton_->setFocusPolicy(Qt::StrongFocus);
  downloadButton_->setAccessibleName(QStringLiteral("下载"));
  connect(downloadButton_, &QPushButton::clicked, this, [this] { OnDownloadClicked(); });

  urlLabel_ = MakeLabel(this, "标签1", QStringLiteral("URL："), Qt::AlignCenter);

  addressBox_ = new QLineEdit(this);
  addressBox_->setObjectName(QStringLiteral("编辑框1"));
  addressBox_->setFont(QApplication::font());
  addressBox_->setFrame(true);
  addressBox_->setMaxLength(std::numeric_limits<int>::max());
  QPalette boxPalette = addressBox_->palette();
  boxPalette.setColor(QPalette::Text, Qt::black);
  boxPalette.setColor(QPalette::Base, Qt::white);
  addressBox_->setPalette(boxPalette);
  // Enter (either key) in the box starts the download, as the button does.
  connect(addressBox_, &QLineEdit::returnPressed, this, [this] {
    if (downloadButton_->isEnabled()) OnDownloadClicked();
  });
  // What a screen reader says of the box; its label points at it too.
  urlLabel_->setBuddy(addressBox_);
  addressBox_->setAccessibleName(QStringLiteral("商品网址"));
  addressBox_->setAccessibleDescription(
      QStringLiteral("粘贴一个或几个商品页面的网址（用空格或换行分开），按回车或点击下载"));

  // The activity row, in the band between the button and the credit label.
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("进度条"));
  progressBar_->setFont(QApplication::font());
  progressBar_->setFormat(QStringLiteral("%v/%m"));
  progressBar_->setRange(0, 1);
  progressBar_->setValue(0);
  progressBar_->setAccessibleName(QStringLiteral("下载进度"));
  progressBar_->hide();  // shown from the first download on
  progressLine_ = MakeLabel(this, "进度", QString(), Qt::AlignLeft | Qt::AlignVCenter);
  progressLine_->setAccessibleDescription(QStringLiteral("正在下载的图片"));
  stopButton_ = new QPushButton(QStringLiteral("停止"), this);
  stopButton_->setObjectName(QStringLiteral("停止"));
  stopButton_->setFont(QApplication::font());
  stopButton_->setAutoDefault(false);
  stopButton_->setAccessibleName(QStringLiteral("停止下载"));
  stopButton_->setToolTip(QStringLiteral("停止下载（Esc）"));
  stopButton_->hide();
  connect(stopButton_, &QPushButton::clicked, this, [this] { StopDownloads(); });
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setContext(Qt::WindowShortcut);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] { StopDownloads(); });

  // The settings strip below the original area.
  settingsStrip_ = new QStatusBar(this);
  settingsStrip_->setObjectName(QStringLiteral("设置栏"));
  settingsStrip_->setSizeGripEnabled(false);
  settingsStrip_->setAccessibleName(QStringLiteral("设置"));
  settingsStrip_->setFont(QApplication::font());
  folderLabel_ = new QLabel(settingsStrip_);
  folderLabel_->setObjectName(QStringLiteral("保存到"));
  folderLabel_->setTextFormat(Qt::PlainText);
  folderLabel_->setFont(QApplication::font());
  auto* change = new LinkLabel(QStringLiteral("<a href=\"#\">更改…</a>"), settingsStrip_);
  change->setObjectName(QStringLiteral("更改"));
  change->setTextFormat(Qt::RichText);
  change->setTextInteractionFlags(Qt::NoTextInteraction);
  change->setFont(QApplication::font());
  change->setCursor(Qt::PointingHandCursor);
  change->setFocusPolicy(Qt::TabFocus);
  change->setAccessibleName(QStringLiteral("更改保存位置"));
  change->setToolTip(QStringLiteral("选择保存图片的文件夹"));
  change->activate = [this] { ChooseFolder(); };
  changeFolderLink_ = change;
  skipExistingBox_ = new QCheckBox(QStringLiteral("跳过已存在的图片"), settingsStrip_);
  skipExistingBox_->setObjectName(QStringLiteral("跳过已存在"));
  skipExistingBox_->setFont(QApplication::font());
  skipExistingBox_->setFocusPolicy(Qt::StrongFocus);
  skipExistingBox_->setChecked(settings_->value(kSkipExistingKey, false).toBool());
  connect(skipExistingBox_, &QCheckBox::toggled, this, [this](bool checked) {
    settings_->setValue(kSkipExistingKey, checked);
    settings_->sync();
  });
  settingsStrip_->addWidget(folderLabel_);
  settingsStrip_->addWidget(changeFolderLink_);
  settingsStrip_->addPermanentWidget(skipExistingBox_);

  baseFolder_ = settings_->value(kBaseFolderKey).toString();
  if (baseFolder_.isEmpty())
    baseFolder_ = QFile::decodeName(QByteArray::fromStdString(DefaultBaseFolder()));

  // Tab: the address box first, then the button, as always; then 停止 while
  // it shows, the credit label and the settings.
  setTabOrder(addressBox_, downloadButton_);
  setTabOrder(downloadButton_, stopButton_);
  setTabOrder(stopButton_, creditLabel_);
  setTabOrder(creditLabel_, changeFolderLink_);
  setTabOrder(changeFolderLink_, skipExistingBox_);
  addressBox_->setFocus();

  LayOut();
  ShowBaseFolder();

  // The outer rectangle centred on the screen; move() places the frame.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width() - kFrameWidth) / 2,
         area.y() + (area.height() - height() - kFrameHeight) / 2);
  }
}

MainWindow::~MainWindow() {
  if (!worker_.joinable()) return;
  // Only reached when the event loop ended without a close. The worker never
  // waits for this thread, so it ends soon after the flag.
  destroying_ = true;
  abort_ = true;
  worker_.join();
}

void MainWindow::SetAddresses(const QStringList& addresses) {
  addressBox_->setText(addresses.join(QLatin1Char(' ')));
  addressBox_->setCursorPosition(0);  // the first address shows
}

void MainWindow::LayOut() {
  // Where the original design puts each control, and the room each needs at
  // its font.
  struct Placed {
    QWidget* widget;
    QRect design;
    QSize need;
  };
  const int lineHeight = progressLine_->fontMetrics().height();
  const std::vector<Placed> placed = {
      {creditLabel_, QRect(16, 296, 512, 32), creditLabel_->sizeHint()},
      {titleLabel_, QRect(56, 16, 456, 48), titleLabel_->sizeHint()},
      {downloadButton_, QRect(144, 208, 248, 64), downloadButton_->sizeHint()},
      {urlLabel_, QRect(40, 88, 88, 64), urlLabel_->sizeHint()},
      {addressBox_, QRect(128, 88, 392, 64), addressBox_->minimumSizeHint()},
      {progressBar_, QRect(16, 274, 144, 20), progressBar_->minimumSizeHint()},
      {progressLine_, QRect(168, 274, 296, 20), QSize(0, lineHeight)},
      {stopButton_, QRect(472, 273, 56, 22), ButtonNeed(stopButton_)},
  };
  auto fits = [&placed](double factor) {
    return std::all_of(placed.begin(), placed.end(), [factor](const Placed& p) {
      const QSize size = Scaled(p.design, factor).size();
      return p.need.width() <= size.width() && p.need.height() <= size.height();
    });
  };
  double factor = 1.0;
  for (const Placed& p : placed) {
    factor = std::max({factor, double(p.need.width()) / p.design.width(),
                       double(p.need.height()) / p.design.height()});
  }
  // Rounding may leave a pixel short: grow a little until everything fits.
  for (int i = 0; i < 64 && !fits(factor); ++i) factor += 1.0 / 64;
  scale_ = factor;

  for (const Placed& p : placed) p.widget->setGeometry(Scaled(p.design, factor));
  const QRect area = Scaled(QRect(0, 0, kClientWidth, kClientHeight), factor);
  // The strip's texts line up with the credit label's.
  const int inset = int(std::lround(14 * factor));
  settingsStrip_->setContentsMargins(inset, 0, inset, 0);
  const int stripHeight = settingsStrip_->sizeHint().height();
  settingsStrip_->setGeometry(0, area.height(), area.width(), stripHeight);
  setFixedSize(area.width(), area.height() + stripHeight);
}

void MainWindow::ShowBaseFolder() {
  // The folder is cut in the middle when the strip has no room for it; the
  // tip and a screen reader get it whole.
  const QString label = QStringLiteral("保存到：");
  const QFontMetrics metrics = folderLabel_->fontMetrics();
  const int spacing = settingsStrip_->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  const int room = settingsStrip_->contentsRect().width() - changeFolderLink_->sizeHint().width() -
                   skipExistingBox_->sizeHint().width() - metrics.horizontalAdvance(label) -
                   6 * std::max(spacing, 6);
  folderLabel_->setText(label +
                        metrics.elidedText(baseFolder_, Qt::ElideMiddle, std::max(room, 0)));
  folderLabel_->setToolTip(QStringLiteral("图片保存在此文件夹下的 imgs/<商品名>/ 中：\n") +
                           baseFolder_);
  folderLabel_->setAccessibleName(label + baseFolder_);
}

void MainWindow::ChooseFolder() {
  if (busy_ || !chooser_) return;
  const QString chosen = chooser_(this, baseFolder_);
  if (chosen.isEmpty()) return;  // cancelled
  baseFolder_ = chosen;
  settings_->setValue(kBaseFolderKey, chosen);
  settings_->sync();
  ShowBaseFolder();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (worker_.joinable()) {
    // Stop the download; OnWorkerFinished closes the window when it has ended.
    closing_ = true;
    abort_ = true;
    SetProgressLine(QStringLiteral("正在停止下载……"));
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::OnDownloadClicked() {
  if (busy_ || closing_) return;  // a second click before the controls went off
  const std::vector<std::string> addresses = SplitAddresses(addressBox_->text());
  if (addresses.empty()) {
    MessageBoxes::Show(QStringLiteral("请输入qv网址"), kCaption);
    return;
  }
  // Every address is checked before the first download starts.
  QString bad;
  for (const std::string& address : addresses) {
    if (CheckPageAddress(address) != AddressProblem::kNone) {
      bad += QStringLiteral("网址无效：") + QString::fromStdString(address) + QLatin1Char('\n');
    }
  }
  if (!bad.isEmpty()) {
    MessageBoxes::Show(bad + QStringLiteral("请输入以 http:// 或 https:// 开头的商品网址。"),
                       kCaption);
    return;
  }
  StartDownloads(addresses);
}

void MainWindow::StartDownloads(const std::vector<std::string>& addresses) {
  runs_.clear();
  for (const std::string& address : addresses) {
    ProductRun run;
    run.address = address;
    runs_.push_back(std::move(run));
  }
  productCount_ = int(runs_.size());
  currentProduct_ = -1;
  const std::string base = QFile::encodeName(baseFolder_).toStdString();
  imgsFolder_ = base + (base.ends_with('/') ? "imgs" : "/imgs");
  const DownloadChoices choices{.skipExisting = skipExistingBox_->isChecked(), .baseFolder = base};
  abort_ = false;
  busy_ = true;
  SetDownloading(true);
  worker_ = std::thread([this, choices] {
    for (size_t i = 0; i < runs_.size() && !abort_; ++i) {
      const int product = int(i);
      QMetaObject::invokeMethod(
          this, [this, product] { OnProductStarted(product); }, Qt::QueuedConnection);
      ProductObserver observer(this, product);
      if (runner_) runs_[i].summary = runner_(runs_[i].address, &observer, &abort_, choices);
      runs_[i].started = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerFinished(); }, Qt::QueuedConnection);
  });
}

void MainWindow::StopDownloads() {
  if (!worker_.joinable() || abort_) return;
  abort_ = true;
  stopButton_->setEnabled(false);
  stopShortcut_->setEnabled(false);
  SetProgressLine(QStringLiteral("正在停止……"));
}

void MainWindow::OnProductStarted(int product) {
  if (closing_ || abort_) return;
  currentProduct_ = product;
  mainDone_ = mainCount_ = descriptionDone_ = descriptionCount_ = 0;
  progressBar_->setRange(0, 0);  // busy until a picture count is known
  SetProgressLine(ProductPrefix(product, productCount_).trimmed());
}

void MainWindow::OnWorkerFinished() {
  if (destroying_) return;  // the destructor joins
  if (worker_.joinable()) worker_.join();
  if (closing_) {
    busy_ = false;
    close();
    return;
  }
  const bool stopped = abort_;
  stopButton_->hide();
  stopShortcut_->setEnabled(false);
  if (progressBar_->maximum() == 0) progressBar_->setRange(0, 1);  // no count: end the busy bar
  if (!stopped) progressBar_->setValue(progressBar_->maximum());
  SetProgressLine(stopped ? QStringLiteral("已停止") : QStringLiteral("完成"));

  // The controls come back once the box has been read.
  const DownloadReport report = MakeDownloadReport(runs_, stopped, imgsFolder_);
  const bool openFolder = MessageBoxes::ShowCompletion(
      QString::fromStdString(report.text), kCaption, report.problem, !report.folder.empty());
  if (openFolder && opener_)
    opener_(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(report.folder))));
  SetDownloading(false);
  busy_ = false;
}

void MainWindow::SetDownloading(bool downloading) {
  addressBox_->setEnabled(!downloading);
  downloadButton_->setEnabled(!downloading);
  skipExistingBox_->setEnabled(!downloading);
  changeFolderLink_->setEnabled(!downloading);
  if (downloading) {
    progressBar_->setRange(0, 0);
    progressBar_->show();
    SetProgressLine(QString());
    stopButton_->setEnabled(true);
    stopButton_->show();
    stopShortcut_->setEnabled(true);
    stopButton_->setFocus();
  } else {
    addressBox_->setFocus();
  }
}

void MainWindow::ShowProgress(int product, const DownloadProgress& progress) {
  if (closing_ || abort_ || product != currentProduct_) return;
  const bool main = progress.phase == DownloadPhase::kMainPictures;
  int& done = main ? mainDone_ : descriptionDone_;
  (main ? mainCount_ : descriptionCount_) = progress.count;
  done = std::max(done, progress.done);
  progressBar_->setRange(0, mainCount_ + descriptionCount_);
  progressBar_->setValue(mainDone_ + descriptionDone_);

  QStringList names;
  for (const std::string& name : progress.inFlight) names << QString::fromStdString(name);
  SetProgressLine((ProductPrefix(product, productCount_) + QStringLiteral("%1 %2/%3 %4")
                                                               .arg(PhaseName(progress.phase))
                                                               .arg(progress.done)
                                                               .arg(progress.count)
                                                               .arg(names.join(QLatin1Char(' '))))
                      .trimmed());
}

void MainWindow::SetProgressLine(const QString& text) {
  // Cut at the end when too long for the row; the tip has it whole.
  progressLine_->setText(
      progressLine_->fontMetrics().elidedText(text, Qt::ElideRight, progressLine_->width()));
  progressLine_->setToolTip(text);
}

}  // namespace qv
