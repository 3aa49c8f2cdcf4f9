// Kept-alive connections that belong to the caller rather than to a thread.
//
// A thread's requests keep their idle connections in the thread's own
// cache, so the thread's next request to the same host reuses one
// (curl_transfer.h). While a ConnectionCacheScope lives, the thread's
// requests keep them in the given cache instead. A caller that hands
// requests to several threads can so tie connections to something of its
// own, such as one place among the requests it lets run at once, and close
// them when fewer should be open.
//
// A cache serves one thread at a time; it may pass from thread to thread.
#ifndef QV_WEB_CONNECTION_CACHE_H_
#define QV_WEB_CONNECTION_CACHE_H_

#include <memory>

namespace qv {

namespace curlnet {
struct MultiSlot;
}

class ConnectionCache {
 public:
  // Has at most maxOpen connections open, idle ones included (0: as many as
  // libcurl likes); the oldest idle one is closed for a new one.
  explicit ConnectionCache(int maxOpen = 0);
  // Closes the connections it holds. REQUIRES: no request uses it.
  ~ConnectionCache();
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  // Closes the connections it holds; the next request opens a new one.
  // REQUIRES: no request uses it.
  void CloseAll();

 private:
  friend class ConnectionCacheScope;
  std::unique_ptr<curlnet::MultiSlot> slot_;
};

// The calling thread's requests use cache while the scope lives. Scopes
// nest; the innermost wins.
class ConnectionCacheScope {
 public:
  explicit ConnectionCacheScope(ConnectionCache& cache);
  ~ConnectionCacheScope();
  ConnectionCacheScope(const ConnectionCacheScope&) = delete;
  ConnectionCacheScope& operator=(const ConnectionCacheScope&) = delete;

 private:
  curlnet::MultiSlot* previous_;
};

}  // namespace qv

#endif  // QV_WEB_CONNECTION_CACHE_H_
