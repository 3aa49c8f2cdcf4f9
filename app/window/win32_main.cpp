// qvpics: the download window on Windows.
//
// Start-up as on Linux: the core, the program's regular-expression object,
// the exit routine, then the window and its message loop; closing the
// window ends the program. --help and --version print and exit before any
// window is made. The addresses given on the command line are put in the
// address box. --screenshots FOLDER saves pictures of the window at start,
// during a download of the addresses given and of the box at the end
// (win32_screenshots.h), then exits: 0 when all three were saved.
#include <objbase.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/version.h"
#include "app/window/start_arguments.h"
#include "app/window/win32_screenshots.h"
#include "app/window/win32_window.h"
#include "core/fatal.h"
#include "regex/page_regex.h"
#include "text/convert_encoding.h"

namespace {

constexpr char kHelp[] =
    "Usage: qvpics [URL]...\n"
    "Opens the window that saves every picture of a Quorvel product: paste the\n"
    "product page's address and click 下载 (or press Enter). Several addresses,\n"
    "separated by blanks or line breaks, download one after another. The URLs\n"
    "given here are put in the address box.\n"
    "\n"
    "The pictures go to imgs\\<product name>\\主图\\ and 详情\\ under the folder shown\n"
    "at the bottom of the window (更改… chooses another). At first it is the\n"
    "program's folder, or the Pictures folder when the program's folder cannot\n"
    "be written to or is below Program Files. Choices are kept in\n"
    "%APPDATA%\\qvpics\\qvpics.ini.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "qvpics-cli does the same from the command line.\n";

std::string Utf8(const wchar_t* wide) {
  return qv::ConvertEncoding(
      std::string_view(reinterpret_cast<const char*>(wide), std::wcslen(wide) * 2),
      qv::Encoding::kUtf16Le, qv::Encoding::kUtf8);
}

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

// A window program has no console of its own: help goes to the one it was
// started from, or to the standard output it was given.
void Print(const char* text) {
  if (::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN &&
      ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    ::SetConsoleOutputCP(CP_UTF8);
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void ReportFatalInBox(std::string_view message) {
  const std::string text(message);
  const std::string units =
      qv::ConvertEncoding(text, qv::Encoding::kUtf8, qv::Encoding::kUtf16Le) + std::string(2, '\0');
  ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(units.data()), L"qvpics",
                MB_OK | MB_ICONERROR);
}

}  // namespace

int main() {
  const qv::StartArguments start = qv::ParseStartArguments(Arguments());
  if (start.help) {
    Print(kHelp);
    return 0;
  }
  if (start.version) {
    Print((std::string("qvpics ") + qv::kProgramVersion + "\n").c_str());
    return 0;
  }
  if (!start.error.empty()) {
    Print(("qvpics: " + start.error + "\n").c_str());
    return 2;
  }
  qv::InitCore();
  qv::SetFatalReporter(&ReportFatalInBox);
  qv::ConstructPageRegex();
  std::atexit([] { qv::DestroyPageRegex(); });
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  bool screenshotsSaved = false;
  qv::Win32Window window;
  if (!window.Create()) return 1;
  window.SetAddresses(start.addresses);
  if (!start.screenshots.empty()) {
    qv::TakeScreenshots(&window, start.screenshots, [&](bool saved) { screenshotsSaved = saved; });
  }
  const int status = qv::Win32Window::RunMessageLoop(window.hwnd());
  ::CoUninitialize();
  if (!start.screenshots.empty()) return screenshotsSaved ? 0 : 1;
  return status;
}
