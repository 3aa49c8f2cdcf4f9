#include "app/window/qt/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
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
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/window/qt/message_boxes.h"
#include "app/window/qt/window_icon.h"

namespace qv {
namespace {

const QString kCaption = QStringLiteral("提示");

// The frame the window counts around the client area.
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
// around its text. onPress: it acts when the button goes down (标签3),
// else when the button comes up over it. A plain QLabel to everything
// else.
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

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A file-system path as Qt names it, and back.
QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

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

UrlOpener DesktopOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

FolderChooser DialogFolderChooser() {
  return [](QWidget* parent, const QString& current) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择保存图片的文件夹"),
                                             current);
  };
}

MainWindow::MainWindow(DownloadRunner runner, UrlOpener opener, const QString& settingsFile,
                       FolderChooser chooser)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      opener_(std::move(opener)),
      chooser_(std::move(chooser)),
      settings_(settingsFile) {
  setWindowTitle(QStringLiteral("Quorvel商品详情图片下载"));
  setWindowIcon(WindowIcon());
  setFont(QApplication::font());

  // The background is the button-face colour, as the labels sit on it.
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
  setPalette(windowPalette);
  setAutoFillBackground(true);

  // Created in tab order; positions and sizes are set by LayOut.
  auto* credit =
      MakeLabel<LinkLabel>(this, "标签3", QStringLiteral("BY：Tarnwick zelvic       点我看看"),
                           Qt::AlignLeft | Qt::AlignVCenter);
  credit->onPress = true;
  credit->activate = [this] { controller_->OnCreditClicked(); };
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
  connect(stopButton_, &QPushButton::clicked, this, [this] { controller_->OnStopClicked(); });
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setContext(Qt::WindowShortcut);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] { controller_->OnStopClicked(); });

  // The settings strip below the top area.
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
  change->activate = [this] { controller_->OnChangeFolderClicked(); };
  changeFolderLink_ = change;
  skipExistingBox_ = new QCheckBox(QStringLiteral("跳过已存在的图片"), settingsStrip_);
  skipExistingBox_->setObjectName(QStringLiteral("跳过已存在"));
  skipExistingBox_->setFont(QApplication::font());
  skipExistingBox_->setFocusPolicy(Qt::StrongFocus);
  skipChecksBox_ = new QCheckBox(QStringLiteral("不检查证书（不安全）"), settingsStrip_);
  skipChecksBox_->setObjectName(QStringLiteral("不检查证书"));
  skipChecksBox_->setFont(QApplication::font());
  skipChecksBox_->setFocusPolicy(Qt::StrongFocus);
  skipChecksBox_->setToolTip(
      QStringLiteral("勾选后不检查商店的证书：你和商店之间的任何人都可以冒充商店送来图片"));
  settingsStrip_->addWidget(folderLabel_);
  settingsStrip_->addWidget(changeFolderLink_);
  settingsStrip_->addPermanentWidget(skipExistingBox_);
  settingsStrip_->addPermanentWidget(skipChecksBox_);

  WindowView& view = *this;
  controller_ = std::make_unique<WindowController>(view, settings_, std::move(runner));
  skipExistingBox_->setChecked(controller_->SkipExisting());
  connect(skipExistingBox_, &QCheckBox::toggled, this,
          [this](bool checked) { controller_->OnSkipExistingChanged(checked); });
  skipChecksBox_->setChecked(controller_->SkipCertificateChecks());
  ShowCertificateChecks();
  connect(skipChecksBox_, &QCheckBox::toggled, this, [this](bool checked) {
    controller_->OnSkipCertificateChecksChanged(checked);
    ShowCertificateChecks();
  });
  baseFolder_ = PathText(controller_->BaseFolder());

  // Tab: the address box first, then the button; then 停止 while
  // it shows, the credit label and the settings.
  setTabOrder(addressBox_, downloadButton_);
  setTabOrder(downloadButton_, stopButton_);
  setTabOrder(stopButton_, creditLabel_);
  setTabOrder(creditLabel_, changeFolderLink_);
  setTabOrder(changeFolderLink_, skipExistingBox_);
  setTabOrder(skipExistingBox_, skipChecksBox_);
  addressBox_->setFocus();

  LayOut();
  ShowFolderLabel();

  // The outer rectangle centred on the screen; move() places the frame.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width() - kFrameWidth) / 2,
         area.y() + (area.height() - height() - kFrameHeight) / 2);
  }
}

MainWindow::~MainWindow() {
  // A download still running (the event loop ended without a close) stops
  // while the window is whole.
  controller_.reset();
}

void MainWindow::SetAddresses(const QStringList& addresses) {
  addressBox_->setText(addresses.join(QLatin1Char(' ')));
  addressBox_->setCursorPosition(0);  // the first address shows
}

void MainWindow::LayOut() {
  // Where the top area's layout puts each control, and the room each needs at
  // its font.
  struct Placed {
    QWidget* widget;
    QRect place;  // at an ordinary font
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
      const QSize size = Scaled(p.place, factor).size();
      return p.need.width() <= size.width() && p.need.height() <= size.height();
    });
  };
  double factor = 1.0;
  for (const Placed& p : placed) {
    factor = std::max({factor, double(p.need.width()) / p.place.width(),
                       double(p.need.height()) / p.place.height()});
  }
  // Rounding may leave a pixel short: grow a little until everything fits.
  for (int i = 0; i < 64 && !fits(factor); ++i) factor += 1.0 / 64;
  scale_ = factor;

  for (const Placed& p : placed) p.widget->setGeometry(Scaled(p.place, factor));
  const QRect area = Scaled(QRect(0, 0, kClientWidth, kClientHeight), factor);
  // The strip's texts line up with the credit label's.
  const int inset = int(std::lround(14 * factor));
  settingsStrip_->setContentsMargins(inset, 0, inset, 0);
  const int stripHeight = settingsStrip_->sizeHint().height();
  settingsStrip_->setGeometry(0, area.height(), area.width(), stripHeight);
  setFixedSize(area.width(), area.height() + stripHeight);
}

void MainWindow::ShowFolderLabel() {
  // The folder is cut in the middle when the strip has no room for it; the
  // tip and a screen reader get it whole.
  const QString label = QStringLiteral("保存到：");
  const QFontMetrics metrics = folderLabel_->fontMetrics();
  const int spacing = settingsStrip_->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  const int room = settingsStrip_->contentsRect().width() - changeFolderLink_->sizeHint().width() -
                   skipExistingBox_->sizeHint().width() - skipChecksBox_->sizeHint().width() -
                   metrics.horizontalAdvance(label) - 8 * std::max(spacing, 6);
  folderLabel_->setText(label +
                        metrics.elidedText(baseFolder_, Qt::ElideMiddle, std::max(room, 0)));
  folderLabel_->setToolTip(QStringLiteral("图片保存在此文件夹下的 imgs/<商品名>/ 中：\n") +
                           baseFolder_);
  folderLabel_->setAccessibleName(label + baseFolder_);
}

void MainWindow::ShowCertificateChecks() {
  // Ticked, the box says so in red: the downloads take any certificate.
  QPalette palette = skipChecksBox_->palette();
  palette.setColor(QPalette::WindowText,
                   skipChecksBox_->isChecked() ? QColor(0xC0, 0, 0) : QColor(Qt::black));
  skipChecksBox_->setPalette(palette);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // During a download the controller stops it and closes the window later.
  if (controller_ != nullptr && !controller_->OnCloseRequested()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::OnDownloadClicked() {
  controller_->OnDownloadClicked(addressBox_->text().toStdString());
}

void MainWindow::Post(std::function<void()> task) {
  // Queued to this window: what is still waiting when it is destroyed is
  // dropped with it.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void MainWindow::ShowMessage(const std::string& text, const std::string& caption) {
  MessageBoxes::Show(FromUtf8(text), FromUtf8(caption));
}

void MainWindow::SetDownloading(bool downloading) {
  addressBox_->setEnabled(!downloading);
  downloadButton_->setEnabled(!downloading);
  skipExistingBox_->setEnabled(!downloading);
  skipChecksBox_->setEnabled(!downloading);
  changeFolderLink_->setEnabled(!downloading);
  if (downloading) {
    progressBar_->show();
    stopButton_->setFocus();
  } else {
    addressBox_->setFocus();
  }
}

void MainWindow::SetStopButton(StopButton state) {
  stopButton_->setVisible(state != StopButton::kHidden);
  stopButton_->setEnabled(state == StopButton::kUsable);
  stopShortcut_->setEnabled(state == StopButton::kUsable);
}

void MainWindow::ShowProgress(const ProgressBar& bar, const std::string& line) {
  progressBar_->setRange(0, bar.maximum);
  progressBar_->setValue(bar.value);
  progressBar_->setFormat(FromUtf8(bar.text));
  SetProgressLine(FromUtf8(line));
}

bool MainWindow::ShowReport(const DownloadReport& report) {
  return MessageBoxes::ShowCompletion(FromUtf8(report.text), kCaption, report.problem,
                                      !report.folder.empty());
}

bool MainWindow::OpenFolder(const std::string& path) {
  return opener_ && opener_(QUrl::fromLocalFile(PathText(path)));
}

bool MainWindow::OpenWebPage(const std::string& address) {
  return opener_ && opener_(QUrl(FromUtf8(address)));
}

std::string MainWindow::ChooseFolder(const std::string& current) {
  if (!chooser_) return {};
  return PathBytes(chooser_(this, PathText(current)));
}

void MainWindow::ShowBaseFolder(const std::string& folder) {
  baseFolder_ = PathText(folder);
  ShowFolderLabel();
}

void MainWindow::Close() { close(); }

void MainWindow::SetProgressLine(const QString& text) {
  // Cut at the end when too long for the row; the tip has it whole.
  progressLine_->setText(
      progressLine_->fontMetrics().elidedText(text, Qt::ElideRight, progressLine_->width()));
  progressLine_->setToolTip(text);
}

}  // namespace qv
