#include "web/session.h"

#include <utility>

#include "web/curl_http_request.h"
#include "web/curl_inet_api.h"
#include "web/curl_share.h"

namespace qv {

Session::Session(SessionSettings settings)
    : settings_(std::move(settings)), share_(std::make_unique<curlnet::Share>()) {
  inet_ = MakeCurlInetApi(InetTimeouts{}, *this);
}

// The handle layer's handles go before the share their transfers use.
Session::~Session() { inet_.reset(); }

std::unique_ptr<HttpRequest> Session::NewRequest() {
  if (settings_.requestFactory) return settings_.requestFactory();
  return std::make_unique<CurlHttpRequest>(*this);
}

Session& DefaultSession() {
  // Never destroyed: requests may end from static destructors.
  static Session* session = new Session();
  return *session;
}

}  // namespace qv
