#include "testing/net.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <cstdlib>
#include <stdexcept>

namespace qv::testing {
namespace {

#ifdef _WIN32
using Native = SOCKET;
// SocketHandle is intptr_t, pointer-wide, so it holds a SOCKET without loss.
Native N(SocketHandle s) { return static_cast<Native>(s); }
// A function-local static is initialized once even when threads race, so WSAStartup runs a single
// time; its result is never checked, and a failed start shows up only as WSASocketW failing.
void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
#else
// On POSIX the handle is the file descriptor itself.
int N(SocketHandle s) { return static_cast<int>(s); }
#endif

// Port 0 lets bind pick any free port; both port and address go into network byte order.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

#ifdef _WIN32

SocketHandle OpenTcpSocket() {
  StartWinsock();
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket, the counterpart
  // of SOCK_CLOEXEC on POSIX.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}
void CloseSocket(SocketHandle s) {
  if (s != kNoSocket) ::closesocket(N(s));
}
int LastSocketError() { return ::WSAGetLastError(); }
bool IsConnectionReset(int err) { return err == WSAECONNRESET || err == WSAECONNABORTED; }
std::string SocketErrorText(int err) { return "Winsock error " + std::to_string(err); }
long SendSome(SocketHandle s, const char* data, std::size_t size) {
  // Winsock takes an int length, so a request over 1 << 30 bytes is capped there; callers loop on
  // the count returned.
  const int n = ::send(N(s), data, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}
long ReceiveSome(SocketHandle s, char* data, std::size_t size) {
  const int n = ::recv(N(s), data, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}
int WaitReadable(SocketHandle s, int timeout_ms) {
  WSAPOLLFD p{N(s), POLLRDNORM, 0};
  const int r = ::WSAPoll(&p, 1, timeout_ms);
  // Any event in revents counts as readable, error and hang-up flags included.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
void SetSendReceiveTimeout(SocketHandle s, int timeout_ms) {
  // Windows takes both time-outs as a DWORD of milliseconds, POSIX as a timeval.
  const DWORD ms = static_cast<DWORD>(timeout_ms);
  ::setsockopt(N(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(N(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
void SetNoDelay(SocketHandle s) {
  const BOOL one = TRUE;
  ::setsockopt(N(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}
// Wine's ntdll exports wine_get_version, which Windows's ntdll lacks.
bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
void SetEnvironment(const char* name, const std::string& value) {
  ::_putenv_s(name, value.c_str());
}
// _putenv_s with an empty value removes the variable.
void UnsetEnvironment(const char* name) { ::_putenv_s(name, ""); }

#else

SocketHandle OpenTcpSocket() {
  // Setting close-on-exec in the socket call itself leaves no window in which another thread's
  // fork and exec could inherit the descriptor.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? kNoSocket : fd;
}
void CloseSocket(SocketHandle s) {
  if (s != kNoSocket) ::close(N(s));
}
int LastSocketError() { return errno; }
bool IsConnectionReset(int err) { return err == ECONNRESET; }
std::string SocketErrorText(int err) { return std::strerror(err); }
long SendSome(SocketHandle s, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::send(N(s), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}
long ReceiveSome(SocketHandle s, char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::recv(N(s), data, size, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}
int WaitReadable(SocketHandle s, int timeout_ms) {
  pollfd p{N(s), POLLIN, 0};
  int r;
  do {
    // After a signal the wait starts over with the full timeout_ms, not the time that was left.
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
void SetSendReceiveTimeout(SocketHandle s, int timeout_ms) {
  // Example: 1500 ms gives 1 s and 500000 µs.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(N(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(N(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
void SetNoDelay(SocketHandle s) {
  const int one = 1;
  ::setsockopt(N(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
bool RunningUnderWine() { return false; }
void SetEnvironment(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}
void UnsetEnvironment(const char* name) { ::unsetenv(name); }

#endif

// The error is read right after the failed connect, before another call on this thread can
// overwrite it.
int ConnectLoopback(SocketHandle s, int port) {
  const sockaddr_in a = Loopback(port);
  return ::connect(N(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0
                                                                               : LastSocketError();
}

// getsockname reads back the port bind chose for port 0; *port is written only on success.
int BindLoopback(SocketHandle s, int* port) {
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(N(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(N(s), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return LastSocketError();
  }
  *port = ntohs(a.sin_port);
  return 0;
}

// If the lambda throws, the static stays uninitialized and the next call tries again.
int RefusingPort() {
  static const int port = [] {
    const SocketHandle s = OpenTcpSocket();
    int bound = 0;
    if (s == kNoSocket || BindLoopback(s, &bound) != 0) {
      throw std::runtime_error("cannot reserve a loopback port");
    }
    return bound;  // the socket stays open on purpose
  }();
  return port;
}

int SilentPort() {
  static const int port = [] {
    const SocketHandle s = OpenTcpSocket();
    int bound = 0;
    // A backlog of 64 lets the system queue completed handshakes while nothing ever calls accept.
    if (s == kNoSocket || BindLoopback(s, &bound) != 0 || ::listen(N(s), 64) != 0) {
      throw std::runtime_error("cannot open a silent loopback port");
    }
    return bound;  // the socket stays open on purpose, and accepts nothing
  }();
  return port;
}

void UnsetProxyVariables() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    UnsetEnvironment(v);
  }
}

}  // namespace qv::testing
