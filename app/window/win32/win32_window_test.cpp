// The Win32 window driven by window messages, as a user's clicks and keys
// arrive: its controls in their layout, the checks of the addresses,
// several products with their progress, 停止, closing during a download,
// the remembered choices, the credit label and what happens when nothing
// can open a folder or a page. The downloads are a fake runner the tests
// hold in place; the boxes are hooks that record.
#include "app/window/win32/win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/window/controller/window_links.h"
#include "app/window/win32/win32_dpi.h"
#include "app/window/win32/win32_folder_picker.h"
#include "app/window/win32/win32_shown_paths.h"
#include "text/wide_text_win.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

std::string TextOf(HWND w) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(w, text, 1024);
  return Utf8(text);
}

std::string ClassOf(HWND w) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  return Utf8(name);
}

// Handles the window's messages until done() holds or limitMs pass.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A runner the test steps through: each product reports one picture of
// four in flight, then waits until released (or stopped).
struct FakeDownloads {
  std::mutex mu;
  std::vector<std::string> started;  // addresses, in order
  std::vector<std::string> folders;  // the base folder each got
  std::vector<bool> skips;           // and the skip choice
  std::atomic<int> released{0};      // products allowed to finish
  std::atomic<bool> sawAbort{false};

  DownloadRunner Runner() {
    return [this](const std::string& address, DownloadObserver* observer,
                  const std::atomic<bool>* abort, const DownloadChoices& choices) {
      const std::string& base = choices.baseFolder;
      int index;
      {
        std::lock_guard<std::mutex> lock(mu);
        index = static_cast<int>(started.size());
        started.push_back(address);
        folders.push_back(base);
        skips.push_back(choices.skipExisting);
      }
      DownloadProgress p;
      p.count = 4;
      p.done = 2;
      p.index = 3;
      p.fileName = "a.jpg";
      p.inFlight = {"a.jpg"};
      observer->OnProgress(p);
      DownloadSummary s;
      while (released.load() <= index) {
        if (abort->load()) {
          sawAbort = true;
          s.cancelled = true;
          return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      s.page = PageOutcome::kRead;
      s.pageFetched = true;
      s.mainSaved = 4;
      s.productName = "P" + std::to_string(index);
      s.productFolder = base + "/imgs/" + s.productName;
      return s;
    };
  }
  size_t StartedCount() {
    std::lock_guard<std::mutex> lock(mu);
    return started.size();
  }
};

// A settings file of its own, removed at the end.
class SettingsFile {
 public:
  SettingsFile() {
    wchar_t tmp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tmp);
    path_ = Utf8(tmp) + "qv-window-" + std::to_string(std::random_device{}()) + ".ini";
  }
  ~SettingsFile() { ::DeleteFileW(Wide(path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_.runner = downloads_.Runner();
    hooks_.open = [this](const std::string& target) {
      opened_.push_back(target);
      return opens_;
    };
    hooks_.showMessage = [this](const std::string& text, const std::string& caption) {
      messages_.push_back(text);
      captions_.push_back(caption);
    };
    hooks_.showReport = [this](const DownloadReport& report) {
      reports_.push_back(report);
      return openFolder_;
    };
    hooks_.chooseFolder = [this](const std::string&) { return chosenFolder_; };
    hooks_.settingsFile = settings_.path();
  }

  std::unique_ptr<Win32Window> Open() {
    auto window = std::make_unique<Win32Window>(hooks_);
    EXPECT_TRUE(window->Create(SW_SHOWNOACTIVATE));
    return window;
  }

  // Lets wine's display driver finish with a window that is gone before the
  // next one comes: windows made and destroyed back to back can meet an X
  // error there otherwise.
  static void Settle() {
    PumpUntil([] { return false; }, 100);
  }

  static void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }
  static void Type(HWND box, const std::string& text) {
    ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  }

  SettingsFile settings_;
  FakeDownloads downloads_;
  Win32WindowHooks hooks_;
  std::vector<std::string> opened_, messages_, captions_;
  std::vector<DownloadReport> reports_;
  bool openFolder_ = false;
  bool opens_ = true;  // whether the system can open what is asked
  std::string chosenFolder_;
};

TEST_F(Win32WindowTest, OpensWithTheClassicControls) {
  const auto window = Open();
  HWND w = window->hwnd();
  EXPECT_EQ(TextOf(w), "Quorvel商品详情图片下载");
  const LONG style = ::GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // fixed frame
  RECT client;
  ::GetClientRect(w, &client);
  EXPECT_EQ(client.right, Win32Window::kClientWidth);
  EXPECT_EQ(client.bottom, Win32Window::kClientHeight + Win32Window::kStripHeight);
  // Centred on the screen.
  RECT outer;
  ::GetWindowRect(w, &outer);
  EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (::GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

  struct Row {
    Win32Window::Control id;
    const char* kind;
    const char* text;
    int x, y, width, height;
  } rows[] = {
      {Win32Window::kCreditLabel, "Static", "BY：Tarnwick zelvic       点我看看", 16, 296, 512, 32},
      {Win32Window::kTitleLabel, "Static", "Quorvel商品图片下载工具", 56, 16, 456, 48},
      {Win32Window::kDownloadButton, "Button", "下载", 144, 208, 248, 64},
      {Win32Window::kUrlLabel, "Static", "URL：", 40, 88, 88, 64},
      {Win32Window::kAddressBox, "Edit", "", 128, 88, 392, 64},
  };
  const LOGFONTW messageFont = MessageFontAt(96);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    HWND c = window->control(row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ClassOf(c), row.kind);
    EXPECT_EQ(TextOf(c), row.text);
    RECT r;
    ::GetWindowRect(c, &r);
    ::MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, row.x);
    EXPECT_EQ(r.top, row.y);
    EXPECT_EQ(r.right - r.left, row.width);
    EXPECT_EQ(r.bottom - r.top, row.height);
    EXPECT_TRUE(::IsWindowVisible(c));
    EXPECT_TRUE(::IsWindowEnabled(c));
    // The system's message font.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(c, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(messageFont.lfFaceName));
    EXPECT_EQ(font.lfHeight, messageFont.lfHeight);
  }
  // The credit label is left-aligned and tells of clicks; the other two
  // labels are centred; no label takes '&' for a prefix.
  const auto styleOf = [&](Win32Window::Control id) {
    return ::GetWindowLongW(window->control(id), GWL_STYLE);
  };
  EXPECT_EQ(styleOf(Win32Window::kCreditLabel) & SS_TYPEMASK, SS_LEFT);
  EXPECT_TRUE(styleOf(Win32Window::kCreditLabel) & SS_NOTIFY);
  EXPECT_EQ(styleOf(Win32Window::kTitleLabel) & SS_TYPEMASK, SS_CENTER);
  EXPECT_EQ(styleOf(Win32Window::kUrlLabel) & SS_TYPEMASK, SS_CENTER);
  for (auto id : {Win32Window::kCreditLabel, Win32Window::kTitleLabel, Win32Window::kUrlLabel}) {
    EXPECT_TRUE(styleOf(id) & SS_NOPREFIX);
  }
  EXPECT_TRUE(::GetWindowLongW(window->control(Win32Window::kAddressBox), GWL_EXSTYLE) &
              WS_EX_CLIENTEDGE);
  // The activity row waits for a download.
  EXPECT_FALSE(::IsWindowVisible(window->control(Win32Window::kStopButton)));
  EXPECT_FALSE(::IsWindowVisible(window->control(Win32Window::kProgressBar)));
}

// Tab goes as in the Qt window: the box, 下载, 停止 while it shows, the
// credit label, 更改… and the check boxes, and round again; never to the
// other labels.
TEST_F(Win32WindowTest, TabGoesFromTheBoxToTheButtonsTheCreditAndTheSettings) {
  const auto window = Open();
  HWND w = window->hwnd();
  const auto tabOrder = [&] {
    std::vector<int> order;
    HWND at = window->control(Win32Window::kAddressBox);
    for (int i = 0; i < 9 && (order.empty() || at != window->control(Win32Window::kAddressBox));
         ++i) {
      order.push_back(::GetDlgCtrlID(at));
      at = ::GetNextDlgTabItem(w, at, FALSE);
    }
    return order;
  };
  EXPECT_EQ(tabOrder(),
            (std::vector<int>{Win32Window::kAddressBox, Win32Window::kDownloadButton,
                              Win32Window::kCreditLabel, Win32Window::kChangeFolder,
                              Win32Window::kSkipExisting, Win32Window::kSkipCertificateChecks}));
  // During a download only 停止 and the credit label can be reached.
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil(
      [&] { return ::IsWindowEnabled(window->control(Win32Window::kStopButton)) != FALSE; }));
  std::vector<int> order;
  HWND at = window->control(Win32Window::kStopButton);
  for (int i = 0; i < 3; ++i) {
    order.push_back(::GetDlgCtrlID(at));
    at = ::GetNextDlgTabItem(w, at, FALSE);
  }
  EXPECT_EQ(order, (std::vector<int>{Win32Window::kStopButton, Win32Window::kCreditLabel,
                                     Win32Window::kStopButton}));
  Click(window->control(Win32Window::kStopButton));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
}

TEST_F(Win32WindowTest, AddressesAreCheckedBeforeAnyDownload) {
  const auto window = Open();
  struct Row {
    const char* typed;
    const char* message;
  } rows[] = {
      {"", "请输入qv网址"},
      {" \r\n ", "请输入qv网址"},
      {"https://item.quorvel.example/1.html ftp://x/2.html",
       "网址无效：ftp://x/2.html\n请输入以 http:// 或 https:// 开头的商品网址。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    messages_.clear();
    Type(window->control(Win32Window::kAddressBox), row.typed);
    Click(window->control(Win32Window::kDownloadButton));
    EXPECT_EQ(messages_, std::vector<std::string>{row.message});
    EXPECT_EQ(captions_.back(), "提示");
    EXPECT_FALSE(window->DownloadRunning());
  }
  EXPECT_EQ(downloads_.StartedCount(), 0u);
}

TEST_F(Win32WindowTest, SeveralProductsDownloadOneAfterAnotherWithTheirProgress) {
  const auto window = Open();
  HWND box = window->control(Win32Window::kAddressBox);
  HWND bar = window->control(Win32Window::kProgressBar);
  HWND line = window->control(Win32Window::kProgressLine);
  Type(box, "https://item.quorvel.example/1.html\r\n https://item.quorvel.example/2.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(window->DownloadRunning());

  // Each product takes half of the bar and fills it as its pictures end.
  constexpr int kShare = BatchProgress::kShare;
  for (int product = 0; product < 2; ++product) {
    SCOPED_TRACE(product);
    const std::string want = "商品 " + std::to_string(product + 1) + "/2 主图 2/4 a.jpg";
    ASSERT_TRUE(PumpUntil([&] { return TextOf(line) == want; })) << TextOf(line);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), product * kShare + kShare / 2);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 2 * kShare);
    // A click on a disabled control still arrives under wine: the state is
    // what counts.
    EXPECT_FALSE(::IsWindowEnabled(box));
    EXPECT_FALSE(::IsWindowEnabled(window->control(Win32Window::kDownloadButton)));
    EXPECT_FALSE(::IsWindowEnabled(window->control(Win32Window::kChangeFolder)));
    EXPECT_TRUE(::IsWindowVisible(window->control(Win32Window::kStopButton)));
    EXPECT_TRUE(::IsWindowEnabled(window->control(Win32Window::kStopButton)));
    EXPECT_TRUE(reports_.empty());
    downloads_.released = product + 1;
  }
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  EXPECT_EQ(downloads_.started, (std::vector<std::string>{"https://item.quorvel.example/1.html",
                                                          "https://item.quorvel.example/2.html"}));
  // One box for both, then the controls come back.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].text.starts_with("下载完成！")) << reports_[0].text;
  EXPECT_EQ(reports_[0].folder, window->BaseFolder() + "/imgs");
  EXPECT_EQ(TextOf(line), "完成");
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 2 * kShare);
  EXPECT_TRUE(::IsWindowEnabled(box));
  EXPECT_TRUE(::IsWindowEnabled(window->control(Win32Window::kDownloadButton)));
  EXPECT_FALSE(::IsWindowVisible(window->control(Win32Window::kStopButton)));
  EXPECT_TRUE(opened_.empty());  // the box was answered 否
}

TEST_F(Win32WindowTest, TheBoxOpensTheProductFolderWhenAsked) {
  openFolder_ = true;
  const auto window = Open();
  downloads_.released = 1;
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  // Enter in the box starts it as the button does.
  ::SendMessageW(window->hwnd(), WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(PumpUntil([&] { return !reports_.empty() && !window->DownloadRunning(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{window->BaseFolder() + "/imgs/P0"});
}

// The message box a thread shows, or null.
HWND BoxOf(DWORD thread) {
  HWND found = nullptr;
  ::EnumThreadWindows(
      thread,
      [](HWND w, LPARAM l) -> BOOL {
        if (ClassOf(w) != "#32770" || !::IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(l) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Whether a button is wide enough for its text in its font.
bool TextFits(HWND button) {
  const std::wstring text = Wide(TextOf(button));
  const HDC dc = ::GetDC(button);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(button, dc);
  RECT r;
  ::GetClientRect(button, &r);
  return size.cx > 0 && size.cx + 8 <= r.right - r.left;
}

// The box the window shows unless told otherwise: the report under
// 打开文件夹 and 确定, each wide enough for its text, the focus on 确定.
// 打开文件夹 opens the product folder; 确定, Enter and Esc leave it closed.
TEST_F(Win32WindowTest, TheClosingBoxHasAnOpenFolderButtonAndOk) {
  hooks_.showReport = nullptr;
  downloads_.released = 100;
  struct Row {
    const char* what;
    UINT message;  // posted to the button, or for a key to the focus
    WPARAM key;
    int button;
    bool opens;
  };
  const Row rows[] = {
      {"打开文件夹", BM_CLICK, 0, IDOK, true},
      {"确定", BM_CLICK, 0, IDCANCEL, false},
      {"Enter", WM_KEYDOWN, VK_RETURN, 0, false},
      {"Esc", WM_KEYDOWN, VK_ESCAPE, 0, false},
  };
  const DWORD thread = ::GetCurrentThreadId();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    opened_.clear();
    const auto window = Open();
    std::string text, open, close;
    bool fits = false;
    int focused = 0;
    std::atomic<bool> answered{false};
    std::thread answerer([&] {
      HWND box = nullptr;
      const auto end = Clock::now() + std::chrono::seconds(20);
      while ((box = BoxOf(thread)) == nullptr && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (box == nullptr) return;
      text = TextOf(::GetDlgItem(box, 0xFFFF));
      open = TextOf(::GetDlgItem(box, IDOK));
      close = TextOf(::GetDlgItem(box, IDCANCEL));
      fits = TextFits(::GetDlgItem(box, IDOK)) && TextFits(::GetDlgItem(box, IDCANCEL));
      GUITHREADINFO gui{};
      gui.cbSize = sizeof gui;
      ::GetGUIThreadInfo(thread, &gui);
      focused = ::GetDlgCtrlID(gui.hwndFocus);
      const HWND target = row.button != 0 ? ::GetDlgItem(box, row.button) : gui.hwndFocus;
      ::PostMessageW(target, row.message, row.key, 0);
      answered = true;
    });
    Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
    Click(window->control(Win32Window::kDownloadButton));
    const bool ended =
        PumpUntil([&] { return answered && !window->DownloadRunning() && !BoxOf(thread); }, 30000);
    answerer.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(text.starts_with("下载完成！")) << text;
    EXPECT_EQ(open, "打开文件夹");
    EXPECT_EQ(close, "确定");
    EXPECT_TRUE(fits);
    EXPECT_EQ(focused, IDCANCEL);
    const std::vector<std::string> want =
        row.opens ? std::vector<std::string>{window->BaseFolder() + "/imgs/P" +
                                             std::to_string(downloads_.StartedCount() - 1)}
                  : std::vector<std::string>{};
    EXPECT_EQ(opened_, want);
    Settle();
  }
}

TEST_F(Win32WindowTest, StopEndsTheDownloadAndLeavesTheRestOut) {
  const auto window = Open();
  Type(window->control(Win32Window::kAddressBox),
       "https://item.quorvel.example/1.html https://item.quorvel.example/2.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return downloads_.StartedCount() == 1; }));
  Click(window->control(Win32Window::kStopButton));
  // What the worker posts waits for the message loop: the stop shows first.
  EXPECT_EQ(TextOf(window->control(Win32Window::kProgressLine)), "正在停止……");
  EXPECT_FALSE(::IsWindowEnabled(window->control(Win32Window::kStopButton)));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  EXPECT_TRUE(downloads_.sawAbort);
  EXPECT_EQ(downloads_.StartedCount(), 1u);  // the second was never begun
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].text.starts_with("已停止")) << reports_[0].text;
  EXPECT_EQ(TextOf(window->control(Win32Window::kProgressLine)), "已停止");
}

TEST_F(Win32WindowTest, EscStopsLikeTheButton) {
  const auto window = Open();
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return downloads_.StartedCount() == 1; }));
  ::SendMessageW(window->hwnd(), WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  EXPECT_TRUE(downloads_.sawAbort);
}

TEST_F(Win32WindowTest, ClosingDuringADownloadStopsItWithoutABox) {
  auto window = Open();
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return downloads_.StartedCount() == 1; }));
  ::SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
  ASSERT_NE(window->hwnd(), nullptr);  // held open until the worker has ended
  EXPECT_EQ(TextOf(window->control(Win32Window::kProgressLine)), "正在停止下载……");
  ASSERT_TRUE(PumpUntil([&] { return window->hwnd() == nullptr; }));
  EXPECT_TRUE(downloads_.sawAbort);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(Win32WindowTest, ChosenFolderAndSkipChoiceAreRemembered) {
  {
    const auto window = Open();
    chosenFolder_ = "C:/图片/qv";
    Click(window->control(Win32Window::kChangeFolder));
    EXPECT_EQ(window->BaseFolder(), "C:/图片/qv");
    // Shown the Windows way, remembered with '/'.
    EXPECT_EQ(TextOf(window->control(Win32Window::kFolderLabel)), "保存到：C:\\图片\\qv");
    Click(window->control(Win32Window::kSkipExisting));
    // A cancelled chooser changes nothing.
    chosenFolder_.clear();
    Click(window->control(Win32Window::kChangeFolder));
    EXPECT_EQ(window->BaseFolder(), "C:/图片/qv");
  }
  Settle();
  const auto again = Open();
  EXPECT_EQ(again->BaseFolder(), "C:/图片/qv");
  EXPECT_EQ(::SendMessageW(again->control(Win32Window::kSkipExisting), BM_GETCHECK, 0, 0),
            BST_CHECKED);
  // And the downloads get it.
  downloads_.released = 1;
  Type(again->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(again->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return !again->DownloadRunning(); }));
  EXPECT_EQ(downloads_.folders, std::vector<std::string>{"C:/图片/qv"});
  EXPECT_EQ(downloads_.skips, std::vector<bool>{true});
}

// Names the ANSI code page cannot hold come back whole.
TEST_F(Win32WindowTest, RememberedFolderKeepsEveryCharacter) {
  for (const char* folder : {"C:/사진/Søren", "C:/emoji-😀/图片"}) {
    SCOPED_TRACE(folder);
    {
      const auto window = Open();
      chosenFolder_ = folder;
      Click(window->control(Win32Window::kChangeFolder));
    }
    Settle();
    {
      const auto again = Open();
      EXPECT_EQ(again->BaseFolder(), folder);
    }
    Settle();
  }
}

// Ticking the box remembers the choice only: the folder in use was not
// chosen, so none is written.
TEST_F(Win32WindowTest, TickingSkipRemembersNoFolder) {
  {
    const auto window = Open();
    Click(window->control(Win32Window::kSkipExisting));
  }
  Settle();
  const std::wstring file = Wide(settings_.path());
  wchar_t value[64] = {};
  ::GetPrivateProfileStringW(L"General", L"skipExisting", L"", value, 64, file.c_str());
  EXPECT_EQ(std::wstring(value), L"true");
  ::GetPrivateProfileStringW(L"General", L"baseFolder", L"(none)", value, 64, file.c_str());
  EXPECT_EQ(std::wstring(value), L"(none)");
  // Cleared again, the next window starts with it off.
  {
    const auto window = Open();
    EXPECT_EQ(::SendMessageW(window->control(Win32Window::kSkipExisting), BM_GETCHECK, 0, 0),
              BST_CHECKED);
    Click(window->control(Win32Window::kSkipExisting));
  }
  Settle();
  const auto again = Open();
  EXPECT_EQ(::SendMessageW(again->control(Win32Window::kSkipExisting), BM_GETCHECK, 0, 0),
            BST_UNCHECKED);
}

// The certificate box is remembered on its own, as the skip box is.
TEST_F(Win32WindowTest, CertificateBoxIsRemembered) {
  {
    const auto window = Open();
    EXPECT_EQ(
        ::SendMessageW(window->control(Win32Window::kSkipCertificateChecks), BM_GETCHECK, 0, 0),
        BST_UNCHECKED);
    Click(window->control(Win32Window::kSkipCertificateChecks));
  }
  Settle();
  wchar_t value[64] = {};
  ::GetPrivateProfileStringW(L"General", L"skipCertificateChecks", L"", value, 64,
                             Wide(settings_.path()).c_str());
  EXPECT_EQ(std::wstring(value), L"true");
  const auto again = Open();
  EXPECT_EQ(::SendMessageW(again->control(Win32Window::kSkipCertificateChecks), BM_GETCHECK, 0, 0),
            BST_CHECKED);
}

// Without a file manager or a browser, a box says so with the folder or
// the address.
TEST_F(Win32WindowTest, OpeningThatFailsIsToldInABox) {
  opens_ = false;
  openFolder_ = true;
  downloads_.released = 1;
  const auto window = Open();
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  const std::string folder = window->BaseFolder() + "/imgs/P0";
  ::SendMessageW(window->control(Win32Window::kCreditLabel), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(5, 5));
  PumpUntil([&] { return messages_.size() == 2; }, 1000);
  EXPECT_EQ(opened_, (std::vector<std::string>{folder, kProfileAddress}));
  EXPECT_EQ(messages_, (std::vector<std::string>{"无法打开文件夹：" + WithBackslashes(folder),
                                                 std::string("无法打开网页：") + kProfileAddress}));
  EXPECT_EQ(captions_, (std::vector<std::string>{"提示", "提示"}));
}

TEST_F(Win32WindowTest, CreditLabelOpensTheProfileAsTheButtonGoesDown) {
  const auto window = Open();
  HWND credit = window->control(Win32Window::kCreditLabel);
  ::SendMessageW(credit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PumpUntil([&] { return !opened_.empty(); }, 1000);
  EXPECT_EQ(opened_, std::vector<std::string>{kProfileAddress});
  // A right click does nothing.
  ::SendMessageW(credit, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(credit, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(opened_.size(), 1u);
}

// The window carries the program's icon, and every size of it decodes.
TEST_F(Win32WindowTest, WindowHasTheProgramsIcon) {
  const auto window = Open();
  EXPECT_NE(::GetClassLongPtrW(window->hwnd(), GCLP_HICON), 0);
  for (const int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const HICON icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

TEST_F(Win32WindowTest, AddressesFromTheCommandLineAreInTheBox) {
  const auto window = Open();
  EXPECT_EQ(TextOf(window->control(Win32Window::kAddressBox)), "");
  window->SetAddresses(
      {"https://item.quorvel.example/1.html", "https://item.quorvel.example/2.html"});
  EXPECT_EQ(TextOf(window->control(Win32Window::kAddressBox)),
            "https://item.quorvel.example/1.html https://item.quorvel.example/2.html");
}

// A key as the message loop hands it over: through IsDialogMessage.
bool PressKey(HWND window, HWND target, WPARAM key) {
  MSG m{};
  m.hwnd = target;
  m.message = WM_KEYDOWN;
  m.wParam = key;
  m.lParam = 1;
  return ::IsDialogMessageW(window, &m) != FALSE;
}

// A column copied from a spreadsheet, pasted: every line is kept, and each
// address is downloaded.
TEST_F(Win32WindowTest, PastedColumnKeepsEveryLine) {
  const auto window = Open();
  HWND box = window->control(Win32Window::kAddressBox);
  const std::wstring column =
      L"https://item.quorvel.example/1.html\r\nhttps://item.quorvel.example/2.html\r\n"
      L"https://item.quorvel.example/3.html\r\n";
  ASSERT_TRUE(::OpenClipboard(window->hwnd()));
  ::EmptyClipboard();
  const HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, (column.size() + 1) * sizeof(wchar_t));
  std::copy_n(column.c_str(), column.size() + 1, static_cast<wchar_t*>(::GlobalLock(copy)));
  ::GlobalUnlock(copy);
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, copy), nullptr);
  ::CloseClipboard();
  ::SetFocus(box);
  ::SendMessageW(box, WM_PASTE, 0, 0);
  EXPECT_EQ(Wide(TextOf(box)), column);
  downloads_.released = 3;
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  EXPECT_EQ(downloads_.started, (std::vector<std::string>{"https://item.quorvel.example/1.html",
                                                          "https://item.quorvel.example/2.html",
                                                          "https://item.quorvel.example/3.html"}));
}

// In the box of several lines Enter still downloads (it adds no line), Tab
// moves on to 下载, and Esc leaves the window open.
TEST_F(Win32WindowTest, EnterTabAndEscInTheBoxGoToTheWindow) {
  const auto window = Open();
  HWND w = window->hwnd();
  HWND box = window->control(Win32Window::kAddressBox);
  EXPECT_TRUE(::GetWindowLongW(box, GWL_STYLE) & ES_MULTILINE);
  ::SetFocus(box);
  EXPECT_TRUE(PressKey(w, box, VK_TAB));
  EXPECT_EQ(::GetFocus(), window->control(Win32Window::kDownloadButton));
  ::SetFocus(box);
  EXPECT_TRUE(PressKey(w, box, VK_ESCAPE));
  PumpUntil([] { return false; }, 100);
  ASSERT_NE(window->hwnd(), nullptr);
  EXPECT_FALSE(window->DownloadRunning());

  Type(box, "https://item.quorvel.example/1.html\r\nhttps://item.quorvel.example/2.html");
  downloads_.released = 2;
  EXPECT_TRUE(PressKey(w, box, VK_RETURN));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  EXPECT_EQ(downloads_.StartedCount(), 2u);
  EXPECT_EQ(TextOf(box),
            "https://item.quorvel.example/1.html\r\nhttps://item.quorvel.example/2.html");
}

// The credit label, reached with Tab, opens the profile with Enter or
// Space.
TEST_F(Win32WindowTest, CreditLabelOpensWithEnterOrSpace) {
  for (const WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_SPACE}}) {
    SCOPED_TRACE(key);
    opened_.clear();
    const auto window = Open();
    HWND w = window->hwnd();
    HWND credit = ::GetNextDlgTabItem(w, window->control(Win32Window::kDownloadButton), FALSE);
    ASSERT_EQ(credit, window->control(Win32Window::kCreditLabel));
    ::SetFocus(credit);
    EXPECT_EQ(::GetFocus(), credit);
    EXPECT_TRUE(PressKey(w, credit, key));
    PumpUntil([&] { return !opened_.empty(); }, 1000);
    EXPECT_EQ(opened_, std::vector<std::string>{kProfileAddress});
    EXPECT_FALSE(window->DownloadRunning());
  }
}

// Answers the next box or dialog this thread shows (OK unless told), from
// inside its loop; one that stays up after that is cancelled, so that a
// test fails rather than waits.
class BoxCloser {
 public:
  explicit BoxCloser(int answer = IDOK) {
    ticks_ = 0;
    answer_ = answer;
    timer_ = ::SetTimer(nullptr, 0, 50, &BoxCloser::Tick);
  }
  ~BoxCloser() { ::KillTimer(nullptr, timer_); }
  static int closed() { return closed_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticks_;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
          wchar_t name[16] = {};
          ::GetClassNameW(w, name, 16);
          if (std::wstring(name) != L"#32770" || !::IsWindowVisible(w)) return TRUE;
          if (ticks_ == 10) {
            ::PostMessageW(w, WM_COMMAND, static_cast<WPARAM>(answer_), 0);
            ++closed_;
          } else if (ticks_ > 40) {
            ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
          }
          return FALSE;
        },
        0);
  }
  UINT_PTR timer_;
  static inline int ticks_ = 0;
  static inline int answer_ = IDOK;
  static inline int closed_ = 0;
};

// After "请输入qv网址" is closed, the control that had the focus has it
// again, whichever it was, and typing goes there.
TEST_F(Win32WindowTest, FocusComesBackAfterABox) {
  hooks_.showMessage = nullptr;  // the real message box
  for (const Win32Window::Control id : {Win32Window::kAddressBox, Win32Window::kSkipExisting}) {
    SCOPED_TRACE(id);
    const auto window = Open();
    ::SetForegroundWindow(window->hwnd());
    ::SetActiveWindow(window->hwnd());
    HWND focused = window->control(id);
    ::SetFocus(focused);
    ASSERT_EQ(::GetFocus(), focused);
    const int closedBefore = BoxCloser::closed();
    {
      const BoxCloser closer;
      // Enter where the focus is (a click would move it to 下载); the box is
      // empty.
      PressKey(window->hwnd(), focused, VK_RETURN);
    }
    EXPECT_EQ(BoxCloser::closed(), closedBefore + 1);
    PumpUntil([&] { return ::GetFocus() == focused; }, 1000);
    EXPECT_EQ(::GetFocus(), focused);
    EXPECT_EQ(::GetActiveWindow(), window->hwnd());
    if (id == Win32Window::kAddressBox) {
      ::SendMessageW(focused, WM_CHAR, L'h', 1);
      EXPECT_EQ(TextOf(focused), "h");
    }
    Settle();
  }
}

// The width a control's text takes in the control's own font.
SIZE TextSize(HWND c) {
  const std::wstring text = Wide(TextOf(c));
  const HDC dc = ::GetDC(c);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(c, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(c, dc);
  return size;
}

// Checks that the window's client area and the address box are scaled to
// scale, that every control has the font wanted, and that no text is wider
// or taller than its control.
void ExpectLaidOutAt(const Win32Window& window, UINT scale, const LOGFONTW& wanted) {
  HWND w = window.hwnd();
  EXPECT_EQ(window.layoutScale(), scale);
  RECT client;
  ::GetClientRect(w, &client);
  EXPECT_EQ(client.right, Scaled(Win32Window::kClientWidth, scale));
  EXPECT_EQ(client.bottom, Scaled(Win32Window::kClientHeight + Win32Window::kStripHeight, scale));
  RECT box;
  ::GetWindowRect(window.control(Win32Window::kAddressBox), &box);
  ::MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&box), 2);
  EXPECT_EQ(box.left, Scaled(128, scale));
  EXPECT_EQ(box.top, Scaled(88, scale));
  EXPECT_EQ(box.right - box.left, Scaled(392, scale));
  // The room a control keeps beside its text: a button's edges, a check
  // box's box and gap.
  struct Row {
    Win32Window::Control id;
    int margin;
  } rows[] = {
      {Win32Window::kCreditLabel, 0},   {Win32Window::kTitleLabel, 0},
      {Win32Window::kUrlLabel, 0},      {Win32Window::kDownloadButton, 8},
      {Win32Window::kStopButton, 8},    {Win32Window::kChangeFolder, 8},
      {Win32Window::kSkipExisting, 16}, {Win32Window::kSkipCertificateChecks, 16},
  };
  for (const Row& row : rows) {
    HWND c = window.control(row.id);
    SCOPED_TRACE(TextOf(c));
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(c, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    EXPECT_EQ(font.lfHeight, wanted.lfHeight);
    EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(wanted.lfFaceName));
    RECT r;
    ::GetClientRect(c, &r);
    const SIZE text = TextSize(c);
    EXPECT_LE(text.cx + Scaled(row.margin, scale), r.right) << text.cx;
    EXPECT_LE(text.cy, r.bottom);
  }
}

// At 96 DPI and after moves to screens of 120, 144 and 192 DPI, the window
// and its controls are scaled, in the message font for that DPI, and no
// text is wider or taller than its control.
TEST_F(Win32WindowTest, EveryTextFitsItsControlAt96To192Dpi) {
  const auto window = Open();
  HWND w = window->hwnd();
  ASSERT_EQ(window->dpi(), 96u);
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    if (dpi != window->dpi()) {
      // What Windows suggests: the frame as it is around the client area
      // scaled (a window unaware of DPI, as this test is, keeps its frame).
      RECT suggested{}, before{};
      ::GetWindowRect(w, &suggested);
      ::GetClientRect(w, &before);
      suggested.right += Scaled(Win32Window::kClientWidth, dpi) - before.right;
      suggested.bottom +=
          Scaled(Win32Window::kClientHeight + Win32Window::kStripHeight, dpi) - before.bottom;
      ::SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    EXPECT_EQ(window->dpi(), dpi);
    ExpectLaidOutAt(*window, dpi, MessageFontAt(dpi));
  }
}

// With a message font larger than usual ("make text bigger"), the whole
// layout grows by the same factor, and texts still fit.
TEST_F(Win32WindowTest, LargeTextGrowsTheWholeLayout) {
  struct Row {
    int fontHeight;  // at 96 DPI
    UINT scale;
  } rows[] = {{9, 96}, {12, 96}, {18, 144}, {24, 192}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fontHeight);
    hooks_.messageFont = [&](UINT dpi) {
      LOGFONTW font = MessageFontAt(dpi);
      font.lfHeight = -Scaled(row.fontHeight, dpi);
      return font;
    };
    const auto window = Open();
    ASSERT_EQ(window->dpi(), 96u);
    LOGFONTW wanted = MessageFontAt(96);
    wanted.lfHeight = -row.fontHeight;
    ExpectLaidOutAt(*window, row.scale, wanted);
    Settle();
  }
}

// What the folder picker tells: its options and the first folder it
// shows, after which it closes the picker.
class PickerWatcher : public IFileDialogEvents {
 public:
  FILEOPENDIALOGOPTIONS options = 0;
  std::string firstFolder;
  bool sawOpenDialog = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IFileDialogEvents) {
      *out = static_cast<IFileDialogEvents*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    if (!firstFolder.empty()) return S_OK;
    IFileOpenDialog* open = nullptr;
    if (SUCCEEDED(dialog->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(&open)))) {
      sawOpenDialog = true;
      open->Release();
    }
    dialog->GetOptions(&options);
    IShellItem* folder = nullptr;
    if (SUCCEEDED(dialog->GetFolder(&folder))) {
      wchar_t* path = nullptr;
      if (SUCCEEDED(folder->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        firstFolder = Utf8(path);
        ::CoTaskMemFree(path);
      }
      folder->Release();
    }
    dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                        FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }
};

// 更改…'s picker is the shell's IFileOpenDialog picking folders, opening at
// the folder in use ('/' or '\'), or at the nearest folder above it that
// exists.
TEST_F(Win32WindowTest, FolderPickerIsTheModernOneAtTheFolderInUse) {
  wchar_t tmp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, tmp);
  const std::string folder = Utf8(tmp) + "qv-picker-" + std::to_string(std::random_device{}());
  ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
  std::string slashed = folder;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  struct Row {
    std::string inUse;
  } rows[] = {{slashed}, {folder}, {slashed + "/not-made/yet"}};
  const auto window = Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inUse);
    PickerWatcher watcher;
    std::string picked = "(not asked)";
    {
      const BoxCloser safety(IDCANCEL);  // should the picker not close itself
      picked = ChooseFolderWithShellDialog(window->hwnd(), row.inUse, &watcher);
    }
    EXPECT_EQ(picked, "");  // closed without a choice
    EXPECT_TRUE(watcher.sawOpenDialog);
    EXPECT_TRUE(watcher.options & FOS_PICKFOLDERS);
    EXPECT_TRUE(watcher.options & FOS_FORCEFILESYSTEM);
    EXPECT_EQ(::CompareStringOrdinal(Wide(watcher.firstFolder).c_str(), -1, Wide(folder).c_str(),
                                     -1, TRUE),
              CSTR_EQUAL)
        << watcher.firstFolder;
  }
  ::RemoveDirectoryW(Wide(folder).c_str());
}

// Paths are shown with backslashes: in the strip (see
// ChosenFolderAndSkipChoiceAreRemembered), in the closing box and in the
// box that says a folder cannot be opened (OpeningThatFailsIsToldInABox);
// addresses and counts keep their slashes.
TEST_F(Win32WindowTest, BoxesShowPathsWithBackslashes) {
  struct Row {
    const char* text;
    const char* shown;
  } rows[] = {
      {"下载完成！\n主图：已保存 4 张，失败 0 张\n保存位置：C:/a/imgs/茶杯",
       "下载完成！\n主图：已保存 4 张，失败 0 张\n保存位置：C:\\a\\imgs\\茶杯"},
      {"无法写入文件夹：C:/a/imgs/图片（2）（拒绝访问）\n未保存：主图/x.jpg：HTTP 404",
       "无法写入文件夹：C:\\a\\imgs\\图片（2）（拒绝访问）\n未保存：主图\\x.jpg：HTTP 404"},
      {"商品 2/3 碗：已保存 5 "
       "张\n未保存：碗/详情/b.jpg：a/b\n无法获取商品页面：https://x/1.html（超时）",
       "商品 2/3 碗：已保存 5 "
       "张\n未保存：碗\\详情\\b.jpg：a/b\n无法获取商品页面：https://x/1.html（超时）"},
      {"无法打开文件夹：C:/a/imgs", "无法打开文件夹：C:\\a\\imgs"},
      {"无法打开网页：https://quorvel.example/u/x", "无法打开网页：https://quorvel.example/u/x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(MessageWithBackslashes(row.text), row.shown);
  }
  // And the window's box gets it so.
  downloads_.released = 1;
  const auto window = Open();
  Type(window->control(Win32Window::kAddressBox), "https://item.quorvel.example/1.html");
  Click(window->control(Win32Window::kDownloadButton));
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadRunning(); }));
  ASSERT_EQ(reports_.size(), 1u);
  const std::string folder = WithBackslashes(window->BaseFolder() + "/imgs/P0");
  EXPECT_NE(reports_[0].text.find("保存位置：" + folder), std::string::npos) << reports_[0].text;
  EXPECT_EQ(reports_[0].text.find('/'), std::string::npos) << reports_[0].text;
}

// A screen reader hears the box and the progress bar by their names, and
// the buttons by their texts.
TEST_F(Win32WindowTest, BoxAndProgressBarHaveNamesForScreenReaders) {
  // IID_IAccessible, which mingw defines in two libraries.
  static constexpr IID kAccessible = {
      0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    const auto window = Open();
    struct Row {
      Win32Window::Control id;
      const char* name;
    } rows[] = {
        {Win32Window::kAddressBox, "商品网址"},
        {Win32Window::kProgressBar, "下载进度"},
        {Win32Window::kDownloadButton, "下载"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      IAccessible* accessible = nullptr;
      ASSERT_TRUE(SUCCEEDED(
          ::AccessibleObjectFromWindow(window->control(row.id), static_cast<DWORD>(OBJID_CLIENT),
                                       kAccessible, reinterpret_cast<void**>(&accessible))));
      VARIANT self;
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      BSTR name = nullptr;
      EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
      EXPECT_EQ(Utf8(name != nullptr ? name : L""), row.name);
      ::SysFreeString(name);
      accessible->Release();
    }
  }
  ::CoUninitialize();
}

}  // namespace
}  // namespace qv
