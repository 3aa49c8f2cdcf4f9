#include "app/cli/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "app/cli/console_win.h"
#include "app/cli/terminal_observer.h"
#include "fileio/save_error.h"
#include "text/wide_text_win.h"

namespace qv {
namespace {

// Standard output's and standard error's descriptors.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The console as the program found it, put back at exit.
win::ConsoleState& Console() {
  static auto* state = new win::ConsoleState(win::SystemConsole());
  return *state;
}

void RestoreConsole() { Console().Restore(); }

}  // namespace

void PrepareConsole() {
  // The console holds the code pages for every program on it, the shell
  // that started this one included: they are put back on every way out of
  // main (a return after Ctrl-C too) and on exit().
  Console().Take({kStandardOutput, kStandardError});
  std::atexit(RestoreConsole);
  // Binary streams: no "\n" becomes "\r\n" behind the program's back, as
  // on POSIX, so that what scripts read is byte for byte the same.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
}

std::vector<std::string> CommandLineArguments(int, char**) { return Utf8Arguments(); }

std::string CurrentFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) {
      errno = EIO;
      return {};
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n + 1);
  }
  std::string folder = Utf8(buffer);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

std::FILE* OpenForReading(const std::string& path) { return ::_wfopen(Wide(path).c_str(), L"rb"); }

Terminal TerminalOf(int fd) {
  DWORD mode = 0;
  if (!win::SystemConsole().Mode(win::SystemConsole().HandleOf(fd), &mode)) return Terminal::kNone;
  return Console().EnableEscapes(fd) ? Terminal::kEscapes : Terminal::kNoEscapes;
}

char ShownPathSeparator() { return '\\'; }

bool IsRefusedFolderName(std::string_view name) { return IsWindowsReservedName(name); }

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace qv
