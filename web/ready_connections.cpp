/*
 * Opens spare TCP connections to a request's host and port ahead of need and hands them out by
 * endpoint. The constructor marks its state as this thread's waiting one and starts an opener
 * thread; NoteConnected, called on that thread, or a time-out lets the opener make count
 * connect-only libcurl transfers. libcurl closes each finished transfer's socket through OnClose,
 * which moves the connections that were made into a process-wide stock; TakeReadySocket removes a
 * matching, still quiet socket from it, and the destructor stops the opener and closes what is
 * left of its own.
 */
#include "web/ready_connections.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "web/connect_override.h"
#include "web/curl_share.h"
#include "web/plain_socket.h"
#include "web/proxy_setting.h"
#include "web/ready_socket.h"

namespace qv {

struct ReadyConnections::State {
  std::mutex mu;
  std::condition_variable sent;  // the next request is connecting, or stop
  bool requestSent = false;
  CURLM* multi = nullptr;  // while the opener runs, for waking it
  bool stop = false;
  // Sockets whose connection is made, kept when libcurl closes them.
  std::vector<curl_socket_t> made;
};

namespace {

struct Stocked {
  curl_socket_t socket;
  curlnet::SocketAddress peer;
  const ReadyConnections::State* owner;
};

std::mutex gStockMu;
std::vector<Stocked> gStock;

// The connections that wait for the next request of this thread to go out.
thread_local ReadyConnections::State* tWaiting = nullptr;

// Whether a proxy may carry requests that follow the system's settings.
bool ProxyMayApply() {
  // Any proxy setting makes the constructor give up, since the openers connect directly
  // (CURLOPT_PROXY is empty); no_proxy is not consulted, so exempt hosts get no ready connections
  // either.
  if (!SystemProxy().empty()) return true;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// "http://host:port/" for address's host and port (its scheme's port when
// it names none); empty when address is no http(s) address.
std::string PlainAddress(const std::string& address) {
  CURLU* u = curl_url();
  if (u == nullptr) return {};
  std::string plain;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(u, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
      (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0)) {
    plain = std::string("http://") + host + ":" + port + "/";
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(u);
  return plain;
}

// libcurl closes every socket of the opener through this: the made
// connections go into the stock, the rest are closed.
int OnClose(void* clientp, curl_socket_t socket) {
  auto* state = static_cast<ReadyConnections::State*>(clientp);
  bool made = false;
  {
    const std::lock_guard lock(state->mu);
    const auto at = std::find(state->made.begin(), state->made.end(), socket);
    if (at != state->made.end()) {
      state->made.erase(at);
      made = true;
    }
  }
  curlnet::SocketAddress peer;
  // A failed transfer's socket, or one whose peer can no longer be read, is closed instead, since
  // the stock is matched by peer.
  if (!made || !curlnet::PeerAddress(socket, peer)) {
    curlnet::CloseSocket(socket);
    return 0;
  }
  const std::lock_guard lock(gStockMu);
  gStock.push_back({socket, peer, state});
  return 0;
}

CURL* MakeOpener(const std::string& plainAddress, int connectTimeoutMs, curl_slist* overrides,
                 ReadyConnections::State* state) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return nullptr;
  curl_easy_setopt(easy, CURLOPT_SHARE, curlnet::ProcessShare());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, plainAddress.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  if (connectTimeoutMs > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  }
  if (overrides != nullptr) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, overrides);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnClose);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, state);
  return easy;
}

void Open(std::string plainAddress, int count, int connectTimeoutMs,
          std::shared_ptr<ReadyConnections::State> state) {
  {
    // A shop that limits its connections counts these from the moment they
    // are made: the request they wait beside connects first.
    std::unique_lock lock(state->mu);
    // Waits at most max(connectTimeoutMs, 1000) ms, 1000 ms for a 300 ms connect time-out, then
    // opens anyway; a stop during the wait ends the thread with nothing opened.
    state->sent.wait_for(lock, std::chrono::milliseconds(std::max(connectTimeoutMs, 1000)),
                         [&] { return state->requestSent || state->stop; });
    if (state->stop) return;
  }
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return;
  curl_slist* overrides = nullptr;
  for (const std::string& entry : curlnet::ConnectOverrides()) {
    curl_slist* next = curl_slist_append(overrides, entry.c_str());
    if (next != nullptr) overrides = next;
  }
  std::vector<CURL*> openers;
  for (int i = 0; i < count; ++i) {
    CURL* easy = MakeOpener(plainAddress, connectTimeoutMs, overrides, state.get());
    if (easy == nullptr) break;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      curl_easy_cleanup(easy);
      break;
    }
    openers.push_back(easy);
  }
  {
    const std::lock_guard lock(state->mu);
    state->multi = multi;
  }
  // Removal and cleanup make libcurl close the socket through OnClose, so made must already hold
  // it by then.
  const auto finish = [&](CURL* easy) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    openers.erase(std::find(openers.begin(), openers.end(), easy));
  };
  while (!openers.empty()) {
    {
      const std::lock_guard lock(state->mu);
      if (state->stop) break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      curl_socket_t socket = CURL_SOCKET_BAD;
      // Only successful transfers that report an active socket go into made; all others end closed
      // in OnClose.
      if (message->data.result == CURLE_OK &&
          curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
          socket != CURL_SOCKET_BAD) {
        const std::lock_guard lock(state->mu);
        state->made.push_back(socket);
      }
      // Removing a connect-only transfer closes its connection, through
      // OnClose into the stock.
      finish(easy);
    }
    if (!openers.empty()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  {
    // Cleared before the remaining openers are finished and the multi handle is cleaned up, so the
    // destructor never wakes a multi handle that is going away; those openers' sockets are not in
    // made and get closed.
    const std::lock_guard lock(state->mu);
    state->multi = nullptr;
  }
  while (!openers.empty()) finish(openers.back());
  curl_multi_cleanup(multi);
  curl_slist_free_all(overrides);
}

}  // namespace

ReadyConnections::ReadyConnections(const std::string& address, int count, int connectTimeoutMs)
    : state_(std::make_shared<State>()) {
  const std::string plain = PlainAddress(address);
  if (plain.empty() || count <= 0 || ProxyMayApply()) return;
  // Thread-local, so NoteConnected must come from this thread; a later object built on this thread
  // replaces this one here, and this one's opener then starts after its wait times out.
  tWaiting = state_.get();
  opener_ = std::thread(Open, plain, count, connectTimeoutMs, state_);
}

ReadyConnections::~ReadyConnections() {
  // Still set when no request of this thread has connected; clearing it keeps NoteConnected away
  // from freed state.
  if (tWaiting == state_.get()) tWaiting = nullptr;
  {
    const std::lock_guard lock(state_->mu);
    state_->stop = true;
    // The wakeup happens under mu, so the opener cannot clear multi and clean it up between the
    // check and the call.
    if (state_->multi != nullptr) curl_multi_wakeup(state_->multi);
  }
  state_->sent.notify_all();
  if (opener_.joinable()) opener_.join();
  std::vector<curl_socket_t> left;
  {
    const std::lock_guard lock(gStockMu);
    // Only this object's stocked sockets are taken out, and they are closed after gStockMu is
    // released; sockets already taken stay open.
    std::erase_if(gStock, [&](const Stocked& s) {
      if (s.owner != state_.get()) return false;
      left.push_back(s.socket);
      return true;
    });
  }
  for (const curl_socket_t socket : left) curlnet::CloseSocket(socket);
}

int ReadyConnectionCount() {
  const std::lock_guard lock(gStockMu);
  return static_cast<int>(gStock.size());
}

namespace curlnet {

void NoteConnected() {
  // The exchange makes only the first report after construction count; later calls find null and
  // return.
  ReadyConnections::State* state = std::exchange(tWaiting, nullptr);
  if (state == nullptr) return;
  {
    const std::lock_guard lock(state->mu);
    state->requestSent = true;
  }
  state->sent.notify_all();
}

// Matches family, address and port against connections of any owner; every match seen is removed,
// and one with data or a closed peer waiting is closed outside the lock while the scan goes on.
// CURL_SOCKET_BAD when none qualifies.
curl_socket_t TakeReadySocket(const curl_sockaddr& address) {
  SocketAddress wanted;
  wanted.length = std::min<std::size_t>(address.addrlen, wanted.bytes.size());
  std::memcpy(wanted.bytes.data(), &address.addr, wanted.length);
  std::vector<curl_socket_t> dead;
  curl_socket_t taken = CURL_SOCKET_BAD;
  {
    const std::lock_guard lock(gStockMu);
    for (auto at = gStock.begin(); at != gStock.end();) {
      if (!SameEndpoint(at->peer, wanted)) {
        ++at;
        continue;
      }
      const curl_socket_t socket = at->socket;
      at = gStock.erase(at);
      if (IsQuietlyConnected(socket)) {
        taken = socket;
        break;
      }
      dead.push_back(socket);
    }
  }
  for (const curl_socket_t socket : dead) CloseSocket(socket);
  return taken;
}

}  // namespace curlnet
}  // namespace qv
