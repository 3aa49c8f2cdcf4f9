// How a transfer takes a connection that a ReadyConnections opened
// (ready_connections.h).
#ifndef QV_WEB_READY_SOCKET_H_
#define QV_WEB_READY_SOCKET_H_

#include <curl/curl.h>

namespace qv::curlnet {

// A connected socket to address's IP address and port, taken out of the
// ready ones, or CURL_SOCKET_BAD when none is there. One that its server
// has closed, or on which something arrived unasked, is closed instead.
// Thread-safe.
curl_socket_t TakeReadySocket(const curl_sockaddr& address);

// The calling thread's request is making its connection: the connections
// opened ahead by this thread's ReadyConnections may be made now, after it.
void NoteConnected();

}  // namespace qv::curlnet

#endif  // QV_WEB_READY_SOCKET_H_
