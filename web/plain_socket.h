// The few socket calls the ready connections need, on the system's socket
// API (curl_socket_t is an int on POSIX and a SOCKET on Windows).
#ifndef QV_WEB_PLAIN_SOCKET_H_
#define QV_WEB_PLAIN_SOCKET_H_

#include <curl/curl.h>

#include <array>
#include <cstddef>

namespace qv::curlnet {

// A socket address as raw bytes, comparable whatever its family.
struct SocketAddress {
  std::array<unsigned char, 128> bytes{};
  std::size_t length = 0;
};

// A new socket of address's family, type and protocol, not inheritable by
// child processes; CURL_SOCKET_BAD on failure.
curl_socket_t OpenSocket(const curl_sockaddr& address);
void CloseSocket(curl_socket_t socket);
// The address a connected socket's other end has; false when it has none.
bool PeerAddress(curl_socket_t socket, SocketAddress& peer);
// Whether the IP address and port of a and b (both of one family) agree.
bool SameEndpoint(const SocketAddress& a, const SocketAddress& b);
// True while the socket is connected and nothing has arrived on it: a
// server that has closed it or sent something unasked makes it unusable for
// a new request.
bool IsQuietlyConnected(curl_socket_t socket);

}  // namespace qv::curlnet

#endif  // QV_WEB_PLAIN_SOCKET_H_
