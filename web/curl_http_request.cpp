/*
 * Runs one synchronous HTTP request through libcurl in an Open, set, Send order. Open resets every
 * per-request setting and encodes the address. The setters record time-outs, proxy, credentials,
 * options and headers. Perform turns these into options on a CurlTransfer, runs it to completion,
 * and keeps the status, the header lines and the body.
 */
#include "web/curl_http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "web/ascii_case.h"
#include "web/curl_transfer.h"
#include "web/header_list.h"
#include "web/proxy_list.h"
#include "web/request_method.h"
#include "web/session.h"
#include "web/url_encoding.h"

namespace qv {

namespace {

bool HasLineBreak(std::string_view s) {
  // The explicit length of 3 keeps the NUL in the set; a plain literal would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The lower-case scheme of an absolute http or https address, or "" when
// libcurl cannot parse it as one.
std::string ParseScheme(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return {};
  std::string scheme;
  char* part = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  curl_free(part);
  curl_url_cleanup(u);
  // Any other scheme, or a parse failure, makes Perform report kBadAddress.
  if (scheme != "http" && scheme != "https") scheme.clear();
  return scheme;
}

}  // namespace

void CurlHttpRequest::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  // One limit for lookup and connecting together, so that the set-up phase
  // is no longer than either time-out a caller gives for it.
  connectMs_ = std::max({resolveMs, connectMs, 0});
  sendMs_ = sendMs;
  receiveMs_ = receiveMs;
}

void CurlHttpRequest::SetProxy(int setting, std::string_view proxy) {
  if (setting == kProxySettingNamed) {
    proxyMode_ = ProxyMode::kNamed;
    proxy_ = std::string(proxy);
  } else if (setting == 1) {
    proxyMode_ = ProxyMode::kDirect;
    proxy_.clear();
  } else {
    proxyMode_ = ProxyMode::kEnvironment;
    proxy_.clear();
  }
}

void CurlHttpRequest::Open(std::string_view method, std::string_view url, bool async) {
  ClearResponse();
  sink_ = nullptr;
  headers_.clear();
  // Credentials and headers belong to one request, so reusing the object does not carry them into
  // the next.
  serverCredentials_ = proxyCredentials_ = false;
  user_.clear();
  password_.clear();
  proxyUser_.clear();
  proxyPassword_.clear();
  method_ = std::string(method);
  url_ = curlnet::EncodeUrl(url);
  scheme_ = ParseScheme(url_);
  // Only synchronous requests exist here; a bad method or address makes
  // the request fail quietly when sent.
  opened_ = !async;
}

void CurlHttpRequest::SetOption(int option, int value) {
  if (option == kOptionEnableRedirects) {
    followRedirects_ = value != 0;
  } else if (option == kOptionSslErrorIgnoreFlags) {
    ignoreCertificateErrors_ = (value & kIgnoreCertificateErrors) != 0;
  }
}

void CurlHttpRequest::SetCredentials(std::string_view user, std::string_view password, int target) {
  if (target == kCredentialsForServer) {
    serverCredentials_ = true;
    user_ = std::string(user);
    password_ = std::string(password);
  } else if (target == kCredentialsForProxy) {
    proxyCredentials_ = true;
    proxyUser_ = std::string(user);
    proxyPassword_ = std::string(password);
  }
}

void CurlHttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  // Headers are accepted only after a synchronous Open. Names with a colon, space, CR, LF or NUL
  // are dropped, and so are values with CR, LF or NUL, so no header can split into another.
  if (!opened_ || name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
      name.find(':') != std::string_view::npos || name.find(' ') != std::string_view::npos) {
    return;
  }
  // Setting a name again, in any case, replaces the value in place and keeps the first spelling
  // and position.
  for (auto& [n, v] : headers_) {
    if (curlnet::EqualNoCase(n, name)) {
      v = std::string(value);
      return;
    }
  }
  headers_.emplace_back(name, value);
}

void CurlHttpRequest::Send(std::string_view body) { Perform(AsBytes(body)); }

void CurlHttpRequest::SendBytes(ByteView body) { Perform(body); }

Bytes CurlHttpRequest::ResponseBody() { return std::move(body_); }

Text CurlHttpRequest::GetAllResponseHeaders() { return responseHeaders_; }

int CurlHttpRequest::Status() { return status_; }

bool CurlHttpRequest::SetBodySink(BodySink* sink) {
  sink_ = sink;
  return true;
}

void CurlHttpRequest::ClearResponse() {
  body_ = Bytes();
  responseHeaders_.clear();
  status_ = 0;
  // Until a transfer finishes, the outcome reads as kOther, so every early return in Perform
  // reports a failure.
  outcome_ = {TransferError::kOther, 0};
}

void CurlHttpRequest::Perform(ByteView body) {
  ClearResponse();
  // An unopened or asynchronous request keeps status 0 and the kOther outcome.
  if (!opened_) return;
  if (scheme_.empty()) {
    outcome_.error = TransferError::kBadAddress;
    return;
  }
  curlnet::CurlTransfer t(session_);
  CURL* e = t.easy();
  if (e == nullptr) return;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());

  // If SetMethod fails, the request ends here with the kOther outcome.
  if (!curlnet::SetMethod(e, method_, body)) return;
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
  t.SetProgressLimits(sendMs_, receiveMs_);
  t.SetFollowRedirects(followRedirects_, 10);
  t.SetReserveBody(true);
  t.SetBodySink(sink_);
  t.SetUseThreadMulti(true);
  // Larger reads mean fewer calls for large bodies such as pictures.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);

  // A Proxy-Authorization header of the caller goes to the proxy only:
  // with the request itself through a plain proxy, in the CONNECT request
  // of a tunnel. Either way it replaces libcurl's own.
  std::string proxy;
  if (proxyMode_ == ProxyMode::kDirect) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  } else if (proxyMode_ == ProxyMode::kNamed) {
    proxy = curlnet::ProxyForScheme(proxy_, scheme_);
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());  // "" = no proxy
  } else {
    // Unset, libcurl reads the proxy variables itself.
    proxy = session_.settings().proxy;
    if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  }
  // A copy, so moving Proxy-Authorization out for a tunnel leaves the caller's headers intact for
  // the next Send.
  auto headers = headers_;
  if (!proxy.empty()) {
    auto pa = std::find_if(headers.begin(), headers.end(), [](const auto& h) {
      return curlnet::EqualNoCase(h.first, "Proxy-Authorization");
    });
    if (pa != headers.end()) {
      // For https the header goes on the tunnel's CONNECT request and leaves the request's own
      // list. For http, CURLHEADER_UNIFIED sends the whole list, this header included, to the
      // proxy.
      if (scheme_ == "https") {
        t.AddProxyHeader(pa->first + ": " + pa->second);
        headers.erase(pa);
      } else {
        curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_UNIFIED);
      }
    }
  }
  curlnet::HeaderList list;
  if (!curlnet::BuildHeaderList(headers, &list, e)) return;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  if (proxyCredentials_) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser_.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword_.c_str());
    // With only Basic allowed, libcurl sends the name and password with the first request rather
    // than waiting for a challenge.
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (serverCredentials_) {
    curl_easy_setopt(e, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (ignoreCertificateErrors_) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  }

  if (!t.Start()) return;
  t.Run([] { return false; });
  outcome_ = t.outcome();
  // A transfer that ends before the header block is complete counts as failed, so no status is
  // reported from cut-off headers.
  if (outcome_.error == TransferError::kNone && !t.headersComplete()) {
    outcome_.error = TransferError::kOther;
  }
  // On failure, status, headers and body stay as ClearResponse left them.
  if (outcome_.error != TransferError::kNone) return;
  status_ = t.status();
  const auto& lines = t.headerLines();
  // Leaves out the first collected line and joins the rest with CRLF, with no trailing break. For
  // example, lines "A", "B", "C" give "B\r\nC".
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (i > 1) responseHeaders_ += "\r\n";
    responseHeaders_ += lines[i];
  }
  body_ = std::move(t.body());
}

}  // namespace qv
