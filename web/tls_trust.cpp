/*
 * Keeps one process-wide TlsTrust under a mutex; CurrentTlsTrust returns a copy that later
 * SetTlsTrust calls leave unchanged.
 */
#include "web/tls_trust.h"

#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex gMu;

TlsTrust& Trust() {
  static TlsTrust trust;
  return trust;
}

}  // namespace

void SetTlsTrust(TlsTrust trust) {
  std::lock_guard<std::mutex> lock(gMu);
  Trust() = std::move(trust);
}

TlsTrust CurrentTlsTrust() {
  std::lock_guard<std::mutex> lock(gMu);
  return Trust();
}

}  // namespace qv
