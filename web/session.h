// A Session: everything the requests of one run share.
//
// A run (one click of 下载, one qvpics-cli call) makes one Session and
// hands it to every request it makes: what the requests are told (how
// certificates are checked, where host names lead, whether HTTPS offers
// HTTP/2, the proxy, the speed floor, who hears of each request) and what
// they keep for one another (one libcurl share of name lookups, TLS
// sessions and cookies, and the handle layer's handles). The settings are
// fixed when the session is made; two sessions with different settings may
// run at once in one process.
//
// A request that names no session runs on DefaultSession(), made with the
// default settings, which nothing changes.
//
// Thread-safe: the requests of one session may run on many threads.
// REQUIRES: a session outlives every request made on it.
#ifndef QV_WEB_SESSION_H_
#define QV_WEB_SESSION_H_

#include <memory>
#include <string>
#include <vector>

#include "web/http_request.h"
#include "web/request_log.h"
#include "web/tls_trust.h"
#include "web/transfer_limits.h"

namespace qv {

class InetApi;

namespace curlnet {
class Share;
}

struct SessionSettings {
  TlsTrust trust = {};
  // Redirections of host names to other addresses (connect_override.h).
  std::vector<std::string> connectOverrides = {};
  // HTTPS requests offer HTTP/2 and HTTP/1.1 in the TLS handshake (ALPN),
  // and the server chooses; plain http:// requests go as HTTP/1.1. False:
  // every request goes as HTTP/1.1.
  bool offerHttp2 = true;
  // The proxy of every request that follows the system's proxy settings
  // (qvpics-cli --proxy), as curl takes it ("host:port",
  // "http://host:port"): it replaces the proxy variables (http_proxy,
  // https_proxy, all_proxy and their upper-case forms), and no_proxy still
  // exempts its hosts. Empty: the variables decide. Requests that name a
  // proxy of their own or are told to go direct are not affected.
  std::string proxy = {};
  SpeedFloor speedFloor = {};
  // Hears of every request of the libcurl transport as it ends, on the
  // thread that ran it, so it must be thread-safe; empty: nobody.
  RequestLogger logger = {};
  // Makes the request objects that WebRequestCom creates for itself on this
  // session (a test's recording fake, say); empty: the libcurl one.
  HttpRequestFactory requestFactory = {};
};

class Session {
 public:
  explicit Session(SessionSettings settings = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const SessionSettings& settings() const { return settings_; }

  // A new request object for WebRequestCom; null when none can be had.
  std::unique_ptr<HttpRequest> NewRequest();
  // The handle layer of this session (curl_inet_api.h), with its default
  // time-outs.
  InetApi& Inet() { return *inet_; }

  // For the transport: the libcurl share of every request of the session.
  curlnet::Share& share() const { return *share_; }

 private:
  const SessionSettings settings_;
  std::unique_ptr<curlnet::Share> share_;
  std::unique_ptr<InetApi> inet_;
};

// The session of requests that name none: the default settings, made on
// first use and kept until the process ends.
Session& DefaultSession();

}  // namespace qv

#endif  // QV_WEB_SESSION_H_
