// qvpics-cli.exe on a console of the test's own, with its standard streams
// on it, as a user runs it from cmd: however it exits, the console's code
// pages and modes are as it found them, what it writes shows on the screen
// whole, and no escape sequence shows as text. Needs a display under wine,
// whose console is a window (cmake/windows/wine-run gives one).
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "testing/shop_routes.h"
#include "testing/shown_path.h"
#include "testing/test_folder.h"
#include "testing/test_shop.h"
#include "text/wide_text_win.h"

namespace qv {
namespace {

using testing::Route;
using testing::Routes;
using testing::TempFolder;
using testing::TestShop;

// The text on the screen of the console, row after row.
std::wstring ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return {};
  std::wstring text(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), {0, 0},
                                &read);
  text.resize(read);
  return text;
}

// Our environment without proxy settings, in Chinese.
std::wstring Environment() {
  std::wstring block;
  const LPWCH ours = ::GetEnvironmentStringsW();
  for (const wchar_t* e = ours; *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring name(e, std::wcschr(e + 1, L'=') != nullptr ? std::wcschr(e + 1, L'=') - e : 0);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name.ends_with(L"_proxy") || name == L"lc_all" || name == L"language") continue;
    block += std::wstring(e) + L'\0';
  }
  ::FreeEnvironmentStringsW(ours);
  return block + L"LC_ALL=zh_CN.UTF-8" + L'\0' + L'\0';
}

class ConsoleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A console of the test's own: wine starts the test with none that works.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    screen_ =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    keyboard_ =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE) << ::GetLastError();
    ASSERT_NE(keyboard_, INVALID_HANDLE_VALUE) << ::GetLastError();
    ASSERT_TRUE(::GetConsoleMode(screen_, &mode_));
    // Code pages other than UTF-8, as a Chinese Windows has.
    ASSERT_TRUE(::SetConsoleCP(936));
    ASSERT_TRUE(::SetConsoleOutputCP(936));
    ASSERT_EQ(::GetConsoleOutputCP(), 936u);
    ASSERT_TRUE(::SetConsoleCtrlHandler(IgnoreControl, TRUE));
  }
  static BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }

  void TearDown() override {
    ::SetConsoleCtrlHandler(IgnoreControl, FALSE);
    for (HANDLE h : {screen_, keyboard_}) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    ::FreeConsole();
  }

  // Runs qvpics-cli with args on the console; breakAfterMs > 0 presses
  // Ctrl-C that long after its start. Its exit status, -1 when it had
  // to be killed.
  int Run(const std::vector<std::string>& args, int breakAfterMs = 0) {
    std::wstring command = L"qvpics-cli";
    for (const std::string& a : args) command += L" \"" + Wide(a) + L"\"";
    std::wstring environment = Environment();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard_;
    startup.hStdOutput = screen_;
    startup.hStdError = screen_;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(Wide(QV_CLI_PATH).c_str(), command.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                          testing::WidePath(folder_.native()).substr(4).c_str(), &startup,
                          &process)) {
      ADD_FAILURE() << "cannot start " << QV_CLI_PATH << ": " << ::GetLastError();
      return -1;
    }
    if (breakAfterMs > 0 && ::WaitForSingleObject(process.hProcess, breakAfterMs) == WAIT_TIMEOUT) {
      // To every program on the console; the test's own handler ignores it.
      EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    }
    DWORD code = 0;
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 137);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    } else {
      ::GetExitCodeProcess(process.hProcess, &code);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code == 137 ? -1 : static_cast<int>(code);
  }

  TempFolder folder_;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE keyboard_ = INVALID_HANDLE_VALUE;
  DWORD mode_ = 0;
};

TEST_F(ConsoleRunTest, LeavesTheConsoleAsItFoundItAndWritesWholeMessages) {
  ASSERT_TRUE(folder_.ok());
  TestShop shop;
  const std::string address = "http://item.quorvel.example/1.html";
  const std::string slow = "http://item.quorvel.example/slow.html";
  // A product page as the shop sends it, with one picture.
  const auto page = [](const std::string& name, const std::string& picture) {
    return "<html><script>\nvar pageConfig = {\n product: {\n  skuid: 1,\n  name: '" + name +
           "',\n  imageList: [\"" + picture + "\"],\n  cat: [1,2]\n }\n};\n</script></html>";
  };
  shop.AddRoutes(Routes({
      Route("item.quorvel.example", "/1.html", page("P", "a/m.jpg")),
      Route("item.quorvel.example", "/slow.html", page("Slow", "a/s.jpg")),
      Route("img.quorvel.example", "/n12/a/m.jpg", "m"),
      Route("img.quorvel.example", "/n12/a/s.jpg", "s", ", \"delay_ms\": 30000"),
  }));
  const std::vector<std::string> shopArgs = {
      "--connect-to", ":80:127.0.0.1:" + std::to_string(shop.HttpPort()),
      "--connect-to", ":443:127.0.0.1:" + std::to_string(shop.HttpsPort()),
      "--cacert",     shop.CertPath()};
  const std::string out = folder_.Native("out");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int breakAfterMs;
    int exitCode;
    std::string shown;  // on the screen afterwards
  };
  const Row rows[] = {
      {"version", {"--version"}, 0, 0, "qvpics-cli "},
      {"usage error", {"--bogus"}, 0, 2, "qvpics-cli: 未知选项 '--bogus'"},
      {"refused folder",
       {"-o", "CON", address},
       0,
       1,
       "qvpics-cli: 无法写入 " + testing::Shown(folder_.Native("CON")) + "：文件名不允许"},
      {"download", {"-o", out, address}, 0, 0, "保存位置：" + testing::Shown(out + "/imgs/P")},
      {"Ctrl-C", {"-o", out, slow}, 3000, 130, "qvpics-cli: 已中断"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.args;
    if (args.size() > 1) args.insert(args.begin(), shopArgs.begin(), shopArgs.end());
    EXPECT_EQ(Run(args, row.breakAfterMs), row.exitCode);
    EXPECT_EQ(::GetConsoleCP(), 936u);
    EXPECT_EQ(::GetConsoleOutputCP(), 936u);
    DWORD mode = 0;
    EXPECT_TRUE(::GetConsoleMode(screen_, &mode));
    EXPECT_EQ(mode, mode_);
    const std::wstring text = ScreenText(screen_);
    EXPECT_NE(text.find(Wide(row.shown)), std::wstring::npos) << Utf8(text);
    // No escape sequence shows as text (wine's console takes the mode's
    // flag, yet shows them).
    EXPECT_EQ(text.find(L'\x1b'), std::wstring::npos) << Utf8(text);
  }
}

}  // namespace
}  // namespace qv
