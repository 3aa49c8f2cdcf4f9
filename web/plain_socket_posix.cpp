/*
 * POSIX forms of the socket calls, over socket, close, getpeername and poll.
 */
#include "web/plain_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace qv::curlnet {

curl_socket_t OpenSocket(const curl_sockaddr& address) {
  // ORing SOCK_CLOEXEC into the type sets close-on-exec at creation, leaving no gap for a
  // concurrent fork and exec.
  return ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}

void CloseSocket(curl_socket_t socket) { ::close(socket); }

bool PeerAddress(curl_socket_t socket, SocketAddress& peer) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  if (length > peer.bytes.size()) return false;
  std::memcpy(peer.bytes.data(), &storage, length);
  peer.length = length;
  return true;
}

bool IsQuietlyConnected(curl_socket_t socket) {
  pollfd entry{.fd = socket, .events = POLLIN, .revents = 0};
  // With a zero time-out poll returns at once: 0 means nothing readable, while data, a closed peer
  // or an error give non-zero and hence false.
  return ::poll(&entry, 1, 0) == 0;
}

}  // namespace qv::curlnet
