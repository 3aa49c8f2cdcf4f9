/*
 * Holds the process-wide HTTP/2 offer switch in one atomic flag, on at start.
 */
#include "web/http_version.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<bool> gOfferHttp2{true};

}  // namespace

void SetOfferHttp2(bool offer) { gOfferHttp2.store(offer); }

bool OfferHttp2() { return gOfferHttp2.load(); }

}  // namespace qv
