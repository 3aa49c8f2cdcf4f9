// Connections opened ahead of the requests that will use them.
//
// While the product page downloads, the host of its main pictures is known
// already. A ReadyConnections opens connections to it then, so that the
// first pictures need not wait for the name lookup and the connection: up
// to count connections to the host and port of an address, on a thread of
// its own, once the calling thread's next request (the product page's) is
// making its own connection, or after the connect time-out when none does,
// so that they do not crowd that request out at a shop that limits
// connections; made the way a request would make them (the shared name cache, the
// connect overrides, the given connect time-out). Nothing is sent on them.
// A transfer (curl_transfer.h) about to connect to the same IP address and
// port takes one of them instead of connecting; it does the TLS handshake
// itself, as libcurl reuses no connection it secured without a request.
// What is not taken is closed when the ReadyConnections ends.
//
// Nothing is opened when a proxy would carry the requests (a system proxy
// or a proxy variable): the connections would bypass it.
//
// Thread-safe.
#ifndef QV_WEB_READY_CONNECTIONS_H_
#define QV_WEB_READY_CONNECTIONS_H_

#include <memory>
#include <string>
#include <thread>

namespace qv {

class ReadyConnections {
 public:
  // Starts opening count connections to the host and port of address (an
  // http:// or https:// address); returns at once.
  ReadyConnections(const std::string& address, int count, int connectTimeoutMs);
  // Stops opening and closes the connections no transfer took.
  ~ReadyConnections();
  ReadyConnections(const ReadyConnections&) = delete;
  ReadyConnections& operator=(const ReadyConnections&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread opener_;
};

// How many opened connections wait for a transfer now, in the process.
int ReadyConnectionCount();

}  // namespace qv

#endif  // QV_WEB_READY_CONNECTIONS_H_
