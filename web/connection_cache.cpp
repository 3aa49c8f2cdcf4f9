/*
 * ConnectionCache owns a MultiSlot and sets its connection limit. A ConnectionCacheScope installs
 * that slot as the thread's own and remembers the slot it replaced.
 */
#include "web/connection_cache.h"

#include "web/curl_transfer.h"

namespace qv {

ConnectionCache::ConnectionCache(int maxOpen) : slot_(std::make_unique<curlnet::MultiSlot>()) {
  slot_->maxConnections = maxOpen;
}

ConnectionCache::~ConnectionCache() = default;

void ConnectionCache::CloseAll() { slot_->Close(); }

ConnectionCacheScope::ConnectionCacheScope(ConnectionCache& cache)
    : previous_(curlnet::SetThreadMultiSlot(cache.slot_.get())) {}

// Putting back the slot the scope found is what lets scopes nest.
ConnectionCacheScope::~ConnectionCacheScope() { curlnet::SetThreadMultiSlot(previous_); }

}  // namespace qv
