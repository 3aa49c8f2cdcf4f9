// The console of qvpics-cli on Windows: what it was when the program
// started (code pages, the modes of the output handles), put back at exit;
// escape sequences switched on where the console takes them; and messages
// written whole: one WriteConsoleW of a whole message on a console, one
// write of its whole UTF-8 bytes elsewhere. The system's calls go through
// ConsoleCalls, so that tests can stand in for a console. Windows only.
#ifndef QV_APP_CLI_CONSOLE_WIN_H_
#define QV_APP_CLI_CONSOLE_WIN_H_

#ifdef _WIN32

#include <windows.h>

#include <string_view>
#include <vector>

namespace qv::win {

// The console calls the program makes.
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  // The code pages of the attached console; 0 without a console.
  virtual UINT InputCodePage() = 0;
  virtual UINT OutputCodePage() = 0;
  virtual bool SetInputCodePage(UINT page) = 0;
  virtual bool SetOutputCodePage(UINT page) = 0;
  // The operating system's handle of a C runtime descriptor.
  virtual HANDLE HandleOf(int fd) = 0;
  // A console's mode; false when the handle is no console.
  virtual bool Mode(HANDLE handle, DWORD* mode) = 0;
  virtual bool SetMode(HANDLE handle, DWORD mode) = 0;
  // Whether the console shows escape sequences as text although its mode
  // says it takes them (wine's console does): a harmless one written at the
  // cursor moves it; what it covered is put back then.
  virtual bool ShowsEscapesAsText(HANDLE handle) = 0;
  // WriteConsoleW: false on failure, else *written characters written.
  virtual bool WriteWide(HANDLE handle, std::wstring_view text, DWORD* written) = 0;
  // Writes bytes to a descriptor that is no console: the count written, or
  // -1 (errno then says why).
  virtual int WriteBytes(int fd, std::string_view bytes) = 0;
};

// The calls of the real console.
ConsoleCalls& SystemConsole();

// What the console was, and what the program changed of it.
class ConsoleState {
 public:
  explicit ConsoleState(ConsoleCalls& calls) : calls_(calls) {}

  // Records the console's code pages and switches both to UTF-8 (the
  // program reads and writes UTF-8), and records the modes of the
  // descriptors that are consoles. Nothing without a console.
  void Take(const std::vector<int>& fds);
  // Whether escape sequences take effect on fd's console: virtual-terminal
  // processing on already, or switched on now, and the console acting on
  // them (ShowsEscapesAsText). False for a descriptor that is no console.
  bool EnableEscapes(int fd);
  // Puts back the code pages and modes that Take found, if they were
  // changed. Safe to call more than once.
  void Restore();

 private:
  struct Saved {
    HANDLE handle;
    DWORD mode;
  };

  ConsoleCalls& calls_;
  UINT inputPage_ = 0;   // 0: not changed
  UINT outputPage_ = 0;  // 0: not changed
  std::vector<Saved> modes_;
};

// Writes the UTF-8 text to fd as one message: on a console one
// WriteConsoleW of all of it (more only when the console takes part), else
// one write of all its bytes. Returns 0, or the errno of the failure.
int WriteMessage(ConsoleCalls& calls, int fd, std::string_view utf8);

}  // namespace qv::win

#endif  // _WIN32
#endif  // QV_APP_CLI_CONSOLE_WIN_H_
