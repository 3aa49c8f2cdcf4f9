// Loopback sockets and environment variables for tests, the same on POSIX
// and on Windows (Winsock, started on first use).
//
// Errors are errno values on POSIX and Winsock codes on Windows; only
// IsConnectionReset and SocketErrorText read them. Thread-safe.
#ifndef QV_TESTING_NET_H_
#define QV_TESTING_NET_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::testing {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A TCP socket (close-on-exec on POSIX), or kNoSocket.
SocketHandle OpenTcpSocket();
void CloseSocket(SocketHandle s);
// The error of the last failed socket call on this thread.
int LastSocketError();
bool IsConnectionReset(int err);
std::string SocketErrorText(int err);

// 0, or the error.
int ConnectLoopback(SocketHandle s, int port);
// Binds to a free loopback port and stores it in *port; 0, or the error.
int BindLoopback(SocketHandle s, int* port);
// Sends and receives like send(2) and recv(2): the bytes moved, 0 at the
// end of the stream (recv), -1 on an error (LastSocketError). A send to a
// closed peer fails instead of raising SIGPIPE; EINTR is retried.
long SendSome(SocketHandle s, const char* data, std::size_t size);
long ReceiveSome(SocketHandle s, char* data, std::size_t size);
// Waits until s has bytes or an end to read: 1, 0 on time-out, -1 on error.
int WaitReadable(SocketHandle s, int timeout_ms);
void SetSendReceiveTimeout(SocketHandle s, int timeout_ms);
void SetNoDelay(SocketHandle s);

// Whether this Windows program runs under wine (never on POSIX). Some
// checks cannot be made there: wine's Schannel accepts a self-signed
// certificate that Windows refuses.
bool RunningUnderWine();

// setenv(name, value, 1) and unsetenv(name).
void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);

// A loopback port that refuses connections while the program runs: bound,
// never listening, so that no other test's server can take it. Throws
// std::runtime_error when no port can be had.
int RefusingPort();
// A loopback port that takes connections (the system completes their TCP
// handshake) and never reads or answers on them while the program runs: a
// server whose TLS handshake never answers. Throws std::runtime_error when
// no port can be had.
int SilentPort();

// Unsets the proxy variables (http_proxy, https_proxy, all_proxy, no_proxy,
// in both cases), so that a request led to the test shop goes there
// directly, whatever proxy the machine running the tests uses.
void UnsetProxyVariables();

}  // namespace qv::testing

#endif  // QV_TESTING_NET_H_
