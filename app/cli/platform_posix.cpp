#include "app/cli/platform.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "app/cli/terminal_observer.h"

namespace qv {

void PrepareConsole() {
  // A reader that went away fails the write (EPIPE), which is reported,
  // instead of killing the program without a word.
  ::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

Terminal TerminalOf(int fd) { return ::isatty(fd) == 1 ? Terminal::kEscapes : Terminal::kNone; }

char ShownPathSeparator() { return '/'; }

bool IsRefusedFolderName(std::string_view) { return false; }

int StandardErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace qv
