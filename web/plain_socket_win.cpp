/*
 * Winsock forms of the socket calls, with WSAPoll for the readiness check.
 */
#include <winsock2.h>
// After winsock2.h, whose types it uses.
#include <ws2tcpip.h>

#include <cstring>

#include "web/plain_socket.h"

namespace qv::curlnet {

curl_socket_t OpenSocket(const curl_sockaddr& address) {
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket;
  // WSA_FLAG_OVERLAPPED gives the same kind of socket that socket() makes.
  return ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void CloseSocket(curl_socket_t socket) { ::closesocket(socket); }

bool PeerAddress(curl_socket_t socket, SocketAddress& peer) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  if (length < 0 || static_cast<std::size_t>(length) > peer.bytes.size()) return false;
  std::memcpy(peer.bytes.data(), &storage, static_cast<std::size_t>(length));
  peer.length = static_cast<std::size_t>(length);
  return true;
}

bool IsQuietlyConnected(curl_socket_t socket) {
  WSAPOLLFD entry{};
  entry.fd = socket;
  // POLLRDNORM asks for readable normal data; WSAPoll returns 0 only when nothing has arrived and
  // the peer has not closed, and an error gives SOCKET_ERROR, so false.
  entry.events = POLLRDNORM;
  return ::WSAPoll(&entry, 1, 0) == 0;
}

}  // namespace qv::curlnet
