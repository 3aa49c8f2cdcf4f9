// qvpics: the download window on Windows.
//
// Start-up as on Linux: the core, the program's regular-expression object,
// the exit routine, then the window and its message loop; closing the
// window ends the program. --help and --version print and exit before any
// window is made. The addresses given on the command line are put in the
// address box; --cacert and --connect-to apply to every download
// (start_arguments.h). --screenshots FOLDER saves pictures of the window at
// start, during a download of the addresses given and of the box at the
// end (win32_screenshots.h), then exits: 0 when all three were saved.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/version.h"
#include "app/window/controller/start_arguments.h"
#include "app/window/win32/win32_screenshots.h"
#include "app/window/win32/win32_window.h"
#include "core/fatal.h"
#include "regex/page_regex.h"
#include "text/wide_text_win.h"

namespace {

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
  ::MessageBoxW(nullptr, qv::Wide(message).c_str(), L"qvpics", MB_OK | MB_ICONERROR);
}

}  // namespace

int main() {
  const qv::StartArguments start = qv::ParseStartArguments(qv::Utf8Arguments());
  if (start.help) {
    Print(qv::StartHelp().c_str());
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
  // --cacert, --connect-to and --http1.1, for every download.
  qv::SessionSettings session;
  if (const std::string why = qv::ApplyStartArguments(start, &session); !why.empty()) {
    Print(("qvpics: " + why + "\n").c_str());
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
  window.SetSessionSettings(std::move(session));
  window.SetAddresses(start.addresses);
  if (!start.screenshots.empty()) {
    qv::TakeScreenshots(&window, start.screenshots, [&](bool saved) { screenshotsSaved = saved; });
  }
  const int status = qv::Win32Window::RunMessageLoop(window.hwnd());
  ::CoUninitialize();
  if (!start.screenshots.empty()) return screenshotsSaved ? 0 : 1;
  return status;
}
