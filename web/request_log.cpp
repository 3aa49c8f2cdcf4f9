/*
 * Holds one process-wide request logger behind a mutex, with an atomic flag that transfers can
 * read without locking to learn whether anyone listens.
 */
#include "web/request_log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex g_mutex;
std::shared_ptr<const RequestLogger> g_logger;
std::atomic<bool> g_set{false};

}  // namespace

void SetRequestLogger(RequestLogger logger) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_set = static_cast<bool>(logger);
  // The shared_ptr lets LogRequest keep the old logger alive while a new one replaces it.
  g_logger = g_set ? std::make_shared<const RequestLogger>(std::move(logger)) : nullptr;
}

namespace curlnet {

bool RequestLogging() { return g_set.load(std::memory_order_relaxed); }

void LogRequest(const RequestRecord& record) {
  std::shared_ptr<const RequestLogger> logger;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    logger = g_logger;
  }
  // Called outside the lock, so a slow logger blocks neither SetRequestLogger nor other transfers.
  if (logger) (*logger)(record);
}

}  // namespace curlnet
}  // namespace qv
