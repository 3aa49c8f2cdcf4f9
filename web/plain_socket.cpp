/*
 * Compares two raw socket addresses by family, IP address and port, so a stocked connection can be
 * matched to the endpoint a request wants.
 */
#include "web/plain_socket.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#endif

#include <algorithm>
#include <cstring>

namespace qv::curlnet {

bool SameEndpoint(const SocketAddress& a, const SocketAddress& b) {
  sockaddr_storage x{}, y{};
  // Copying into zeroed storage caps each length at its size and leaves the rest zero; an empty
  // address has family 0 and so compares false.
  std::memcpy(&x, a.bytes.data(), std::min(a.length, sizeof x));
  std::memcpy(&y, b.bytes.data(), std::min(b.length, sizeof y));
  if (x.ss_family != y.ss_family) return false;
  if (x.ss_family == AF_INET) {
    const auto& p = reinterpret_cast<const sockaddr_in&>(x);
    const auto& q = reinterpret_cast<const sockaddr_in&>(y);
    return p.sin_port == q.sin_port && p.sin_addr.s_addr == q.sin_addr.s_addr;
  }
  if (x.ss_family == AF_INET6) {
    const auto& p = reinterpret_cast<const sockaddr_in6&>(x);
    const auto& q = reinterpret_cast<const sockaddr_in6&>(y);
    // The scope id counts too, so one link-local address on two links differs; flow info is
    // ignored.
    return p.sin6_port == q.sin6_port && p.sin6_scope_id == q.sin6_scope_id &&
           std::memcmp(&p.sin6_addr, &q.sin6_addr, sizeof p.sin6_addr) == 0;
  }
  return false;
}

}  // namespace qv::curlnet
