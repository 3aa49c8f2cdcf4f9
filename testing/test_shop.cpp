/*
 * Starts the local test shop and talks to it: on POSIX it forks python with the script, and on
 * Windows it asks a launcher over a loopback connection, which keeps that shop alive while the
 * connection stays open. The constructor then reads the shop's first line, a flat JSON object, and
 * takes the ports and certificate paths from it with JsonInt and JsonString. Once a child or
 * connection exists, every failure calls Stop before throwing, because a throwing constructor
 * never runs the destructor. Control and its wrappers need http_port_ from a successful
 * constructor.
 */
#include "testing/test_shop.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "testing/net.h"

#if !defined(QV_TESTSHOP_SCRIPT) || !defined(QV_PYTHON3)
#error "QV_TESTSHOP_SCRIPT must name shop.py and QV_PYTHON3 the interpreter"
#endif

namespace qv::testing {
namespace {

// Bounds the wait for the ports line on POSIX, and is the send and receive timeout towards the
// launcher on Windows.
constexpr int kStartTimeoutMs = 20000;
// Generous: a route of several megabytes takes a busy machine a while to
// post; only a shop that hangs should run into it.
constexpr int kControlTimeoutMs = 60000;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("test shop: " + what); }

#ifndef _WIN32
std::string ErrnoText(int err) { return std::strerror(err); }

// Describes how a child ended, for messages.
std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

#endif

// The integer after "\"key\":" in a flat JSON object, or -1.
int JsonInt(const std::string& line, const std::string& key) {
  // The quote after the key keeps "http" from matching "\"https\":"; the +3 skips both quotes and
  // the colon, so for {"http": 8080} the scan starts at the space and reads 8080.
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  size_t i = at + key.size() + 3;
  while (i < line.size() && line[i] == ' ') ++i;
  long v = 0;
  size_t digits = 0;
  // At most six digits are read: 1234567 stops at 123456, which is over 65535 and gives -1; a
  // leading '-' gives no digits and also -1.
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 6; ++i, ++digits) {
    v = v * 10 + (line[i] - '0');
  }
  return digits == 0 || v > 65535 ? -1 : static_cast<int>(v);
}

// The string after "\"key\":" in a flat JSON object (no escapes expected).
std::string JsonString(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return {};
  const size_t open = line.find('"', at + key.size() + 3);
  if (open == std::string::npos) return {};
  const size_t close = line.find('"', open + 1);
  return close == std::string::npos ? std::string{} : line.substr(open + 1, close - open - 1);
}

#ifndef _WIN32
// Resetting to -1 makes a second Stop, from an error path and then the destructor, close nothing
// twice.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}
#endif

}  // namespace

#ifndef _WIN32

TestShop::TestShop(const std::vector<std::string>& extra_args) {
  // The interpreter the build found, unless QV_PYTHON names another.
  const char* python_env = std::getenv("QV_PYTHON");
  const std::string python = python_env != nullptr && *python_env ? python_env : QV_PYTHON3;
  // -I is Python's isolated mode, which ignores PYTHON* variables and the user's site-packages.
  std::vector<std::string> args = {python, "-I", QV_TESTSHOP_SCRIPT};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // argv is built before fork, so the child allocates nothing; its pointers stay valid because
  // args outlives execvp.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps every pipe end out of the exec'd shop; dup2 gives the new descriptors 0 and 1
  // no close-on-exec flag, so only those survive.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) Fail("pipe: " + ErrnoText(errno));
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    Fail("pipe: " + ErrnoText(errno));
  }
  // Carries errno from the child when exec fails; closes on a good exec.
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    Fail("pipe: " + ErrnoText(errno));
  }

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    execvp(argv[0], argv.data());
    const int err = errno;
    // The child reports exec's errno and leaves with _exit, which skips the parent's atexit
    // handlers and stdio buffers it inherited.
    [[maybe_unused]] ssize_t n = write(err_pipe[1], &err, sizeof err);
    _exit(127);
  }
  // Saved at once, because the close calls below may overwrite errno.
  const int fork_errno = errno;
  close(in_pipe[0]);
  close(out_pipe[1]);
  // The parent must drop its write end; otherwise the read below would never see end-of-file after
  // a good exec.
  close(err_pipe[1]);
  // Stored before the fork check so that Stop closes them when fork failed too.
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  if (pid < 0) {
    close(err_pipe[0]);
    Stop();
    Fail("fork: " + ErrnoText(fork_errno));
  }
  pid_ = pid;

  int exec_errno = 0;
  ssize_t got;
  do {
    got = read(err_pipe[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close(err_pipe[0]);
  // A whole int means exec failed; end-of-file (0 bytes) means exec closed the child's end and the
  // script is running.
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    Stop();
    Fail("cannot run " + python + " (" + ErrnoText(exec_errno) +
         "); install Debian package python3 or set QV_PYTHON");
  }

  // Waits for the ports line.
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (line.find('\n') == std::string::npos) {
    // The time left is recomputed on each pass, so EINTR, empty polls and partial reads never
    // stretch the 20 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      Stop();
      Fail("shop.py did not report its ports within 20 s");
    }
    pollfd p{stdout_fd_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      Stop();
      Fail("poll: " + ErrnoText(errno));
    }
    if (r == 0) continue;
    char buf[512];
    const ssize_t n = read(stdout_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End-of-file means the shop exited; it is reaped here and pid_ cleared so that Stop does not
    // wait for it again.
    if (n <= 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      Stop();
      Fail(std::string(QV_TESTSHOP_SCRIPT) + " " + ExitText(status) +
           " before it listened (its error is on stderr)");
    }
    line.append(buf, static_cast<size_t>(n));
    if (line.size() > 4096) {
      Stop();
      Fail("unexpected output from shop.py: " + line.substr(0, 200));
    }
  }
  // Anything after the first newline is dropped.
  line.resize(line.find('\n'));
  http_port_ = JsonInt(line, "http");
  https_port_ = JsonInt(line, "https");
  cert_path_ = JsonString(line, "cert");
  expired_https_port_ = JsonInt(line, "https_expired");
  expired_cert_path_ = JsonString(line, "expired_cert");
  // Only the two main ports are required; the expired port and the certificate paths may stay -1
  // or empty.
  if (http_port_ <= 0 || https_port_ <= 0) {
    Stop();
    Fail("cannot read the ports line from shop.py: " + line);
  }
}

TestShop::~TestShop() { Stop(); }

void TestShop::Stop() {
  // Closing stdin asks the shop to end (it also removes its certificate).
  CloseFd(&stdin_fd_);
  if (pid_ > 0) {
    int status = 0;
    bool reaped = false;
    // Up to 200 polls of 10 ms, about 2 s, for the shop to exit after its stdin closes; an error
    // other than EINTR, such as no such child, also ends the wait.
    for (int i = 0; i < 200 && !reaped; ++i) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        reaped = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!reaped) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  CloseFd(&stdout_fd_);
}

#else

// A Windows program under wine cannot start the shop itself: the launcher
// (tools/testshop/launcher.py, started by cmake/windows/wine-run or the test
// script) starts one per connection, and ends it when the connection closes.
TestShop::TestShop(const std::vector<std::string>& extra_args) {
  const char* where = std::getenv("QV_SHOP_LAUNCHER");
  const std::string address = where != nullptr ? where : "";
  const size_t colon = address.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
  if (port <= 0) {
    Fail(
        "QV_SHOP_LAUNCHER does not name the launcher (127.0.0.1:PORT); run the tests through "
        "cmake/windows/wine-run");
  }
  launcher_ = OpenTcpSocket();
  if (launcher_ == kNoSocket) Fail("socket: " + SocketErrorText(LastSocketError()));
  if (const int err = ConnectLoopback(launcher_, port); err != 0) {
    Stop();
    Fail("connect to the launcher at " + address + ": " + SocketErrorText(err));
  }
  // The arguments go as one JSON array line, with quotes and backslashes escaped: {"--verbose"}
  // sends ["--verbose"]\n, no arguments send []\n.
  std::string request = "[";
  for (const std::string& a : extra_args) {
    request += (request.size() > 1 ? ",\"" : "\"");
    for (char c : a) request += (c == '"' || c == '\\') ? std::string{'\\', c} : std::string{c};
    request += '"';
  }
  request += "]\n";
  SetSendReceiveTimeout(launcher_, kStartTimeoutMs);
  if (SendSome(launcher_, request.data(), request.size()) != static_cast<long>(request.size())) {
    Stop();
    Fail("cannot ask the launcher for a shop");
  }
  std::string line;
  char c;
  while (line.size() < 4096 && ReceiveSome(launcher_, &c, 1) == 1 && c != '\n') line += c;
  http_port_ = JsonInt(line, "http");
  https_port_ = JsonInt(line, "https");
  cert_path_ = JsonString(line, "cert");
  expired_https_port_ = JsonInt(line, "https_expired");
  expired_cert_path_ = JsonString(line, "expired_cert");
  if (http_port_ <= 0 || https_port_ <= 0) {
    Stop();
    Fail("the launcher started no shop: " + line);
  }
  // The shop's certificate paths are wine paths (Z:\...): their
  // backslashes came escaped.
  for (std::string* path : {&cert_path_, &expired_cert_path_}) {
    std::string unescaped;
    for (size_t i = 0; i < path->size(); ++i) {
      // A backslash keeps only the character after it, so Z:\\tmp\\c.pem as received becomes
      // Z:\tmp\c.pem.
      if ((*path)[i] == '\\' && i + 1 < path->size()) ++i;
      unescaped += (*path)[i];
    }
    *path = unescaped;
  }
}

TestShop::~TestShop() { Stop(); }

void TestShop::Stop() {
  // Closing the connection asks the launcher to end the shop.
  CloseSocket(launcher_);
  launcher_ = kNoSocket;
}

#endif

std::string TestShop::Control(std::string_view method, std::string_view path,
                              std::string_view body) {
  // HTTP/1.0 makes the shop close the connection after answering, so reading until receive returns
  // 0 gets the whole response.
  const std::string what = std::string(method) + " " + std::string(path);
  const SocketHandle fd = OpenTcpSocket();
  if (fd == kNoSocket) Fail(what + ": socket: " + SocketErrorText(LastSocketError()));
  // Closes the socket on every return and on every Fail.
  struct Closer {
    SocketHandle fd;
    ~Closer() { CloseSocket(fd); }
  } closer{fd};
  SetSendReceiveTimeout(fd, kControlTimeoutMs);
  if (const int err = ConnectLoopback(fd, http_port_); err != 0) {
    Fail(what + ": connect to port " + std::to_string(http_port_) + ": " + SocketErrorText(err));
  }
  std::string request = what + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  // Any POST carries a Content-Length, so Reset's empty POST sends Content-Length: 0.
  if (!body.empty() || method == "POST") {
    request +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n";
  request.append(body);
  for (size_t sent = 0; sent < request.size();) {
    const long n = SendSome(fd, request.data() + sent, request.size() - sent);
    if (n <= 0) Fail(what + ": send: " + SocketErrorText(LastSocketError()));
    sent += static_cast<size_t>(n);
  }
  std::string response;
  char buf[65536];
  for (;;) {
    const long n = ReceiveSome(fd, buf, sizeof buf);
    if (n < 0) Fail(what + ": recv: " + SocketErrorText(LastSocketError()));
    if (n == 0) break;
    response.append(buf, static_cast<size_t>(n));
  }
  const size_t head_end = response.find("\r\n\r\n");
  // The shop is expected to answer with an HTTP/1.1 status line; the status is the three
  // characters after "HTTP/1.1 ".
  if (response.compare(0, 9, "HTTP/1.1 ") != 0 || head_end == std::string::npos) {
    Fail(what + ": malformed answer: " + response.substr(0, 200));
  }
  const std::string status = response.substr(9, 3);
  // The body is returned as it arrived, without any decoding.
  std::string answer = response.substr(head_end + 4);
  if (status != "200") Fail(what + ": status " + status + ": " + answer);
  return answer;
}

void TestShop::AddRoutes(std::string_view json_text) {
  Control("POST", "/__shop/routes", json_text);
}

void TestShop::Reset() { Control("POST", "/__shop/reset", ""); }

void TestShop::Settings(std::string_view json_text) {
  Control("POST", "/__shop/settings", json_text);
}

std::string TestShop::Log() { return Control("GET", "/__shop/log", ""); }

}  // namespace qv::testing
