/*
 * Keeps the system proxy string under a mutex; SystemProxy returns a copy, so a reader never sees
 * a half-written value.
 */
#include "web/proxy_setting.h"

#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex g_mutex;
std::string g_proxy;

}  // namespace

void SetSystemProxy(std::string proxy) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_proxy = std::move(proxy);
}

std::string SystemProxy() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_proxy;
}

}  // namespace qv
