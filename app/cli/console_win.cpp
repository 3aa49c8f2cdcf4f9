#include "app/cli/console_win.h"

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "text/wide_text_win.h"

namespace qv::win {
namespace {

class RealConsole : public ConsoleCalls {
 public:
  UINT InputCodePage() override { return ::GetConsoleCP(); }
  UINT OutputCodePage() override { return ::GetConsoleOutputCP(); }
  bool SetInputCodePage(UINT page) override { return ::SetConsoleCP(page) != 0; }
  bool SetOutputCodePage(UINT page) override { return ::SetConsoleOutputCP(page) != 0; }
  HANDLE HandleOf(int fd) override { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }
  bool Mode(HANDLE handle, DWORD* mode) override {
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, mode) != 0;
  }
  bool SetMode(HANDLE handle, DWORD mode) override { return ::SetConsoleMode(handle, mode) != 0; }
  bool ShowsEscapesAsText(HANDLE handle) override {
    // Resets the colours where it takes effect: ESC [ 0 m. When the
    // console cannot be asked, the answer is yes: plain text is safe.
    constexpr wchar_t kProbe[] = L"\x1b[0m";
    constexpr SHORT kLength = 4;
    CONSOLE_SCREEN_BUFFER_INFO before;
    if (!::GetConsoleScreenBufferInfo(handle, &before)) return true;
    const COORD at = before.dwCursorPosition;
    // Without room on the line the text would wrap or scroll; the mode is
    // taken at its word then.
    if (at.X + kLength > before.dwSize.X) return false;
    CHAR_INFO cells[kLength];
    SMALL_RECT region{at.X, at.Y, static_cast<SHORT>(at.X + kLength - 1), at.Y};
    if (!::ReadConsoleOutputW(handle, cells, {kLength, 1}, {0, 0}, &region)) return true;
    DWORD written = 0;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!::WriteConsoleW(handle, kProbe, kLength, &written, nullptr) ||
        !::GetConsoleScreenBufferInfo(handle, &after)) {
      return true;
    }
    if (after.dwCursorPosition.X == at.X && after.dwCursorPosition.Y == at.Y) return false;
    ::WriteConsoleOutputW(handle, cells, {kLength, 1}, {0, 0}, &region);
    ::SetConsoleCursorPosition(handle, at);
    return true;
  }
  bool WriteWide(HANDLE handle, std::wstring_view text, DWORD* written) override {
    return ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), written,
                           nullptr) != 0;
  }
  int WriteBytes(int fd, std::string_view bytes) override {
    // A binary descriptor: one WriteFile of all the bytes.
    return ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
  }
};

}  // namespace

ConsoleCalls& SystemConsole() {
  static RealConsole* console = new RealConsole();
  return *console;
}

void ConsoleState::Take(const std::vector<int>& fds) {
  const UINT input = calls_.InputCodePage();
  if (input != 0 && input != CP_UTF8 && calls_.SetInputCodePage(CP_UTF8)) inputPage_ = input;
  const UINT output = calls_.OutputCodePage();
  if (output != 0 && output != CP_UTF8 && calls_.SetOutputCodePage(CP_UTF8)) {
    outputPage_ = output;
  }
  for (const int fd : fds) {
    const HANDLE handle = calls_.HandleOf(fd);
    DWORD mode = 0;
    if (calls_.Mode(handle, &mode)) modes_.push_back({handle, mode});
  }
}

bool ConsoleState::EnableEscapes(int fd) {
  const HANDLE handle = calls_.HandleOf(fd);
  DWORD mode = 0;
  if (!calls_.Mode(handle, &mode)) return false;
  if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    DWORD now = 0;
    // A console that keeps the mode but drops the flag takes no escapes.
    if (!calls_.SetMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        !calls_.Mode(handle, &now) || !(now & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      return false;
    }
  }
  if (!calls_.ShowsEscapesAsText(handle)) return true;
  calls_.SetMode(handle, mode);
  return false;
}

void ConsoleState::Restore() {
  // In reverse order, so that a handle listed twice ends as it was first.
  for (auto saved = modes_.rbegin(); saved != modes_.rend(); ++saved) {
    DWORD mode = 0;
    if (calls_.Mode(saved->handle, &mode) && mode != saved->mode) {
      calls_.SetMode(saved->handle, saved->mode);
    }
  }
  modes_.clear();
  if (inputPage_ != 0) calls_.SetInputCodePage(inputPage_);
  if (outputPage_ != 0) calls_.SetOutputCodePage(outputPage_);
  inputPage_ = outputPage_ = 0;
}

int WriteMessage(ConsoleCalls& calls, int fd, std::string_view utf8) {
  if (utf8.empty()) return 0;
  const HANDLE handle = calls.HandleOf(fd);
  DWORD mode = 0;
  if (calls.Mode(handle, &mode)) {
    const std::wstring wide = Wide(utf8);
    std::wstring_view left = wide;
    while (!left.empty()) {
      DWORD written = 0;
      if (!calls.WriteWide(handle, left, &written) || written == 0) return EIO;
      left.remove_prefix(std::min<std::size_t>(written, left.size()));
    }
    return 0;
  }
  while (!utf8.empty()) {
    errno = 0;
    const int written = calls.WriteBytes(fd, utf8);
    if (written <= 0) return errno != 0 ? errno : EIO;
    utf8.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(written), utf8.size()));
  }
  return 0;
}

}  // namespace qv::win
