/*
 * Provides a handle-based HTTP interface on libcurl: an internet handle holds the agent and proxy
 * choice, a connection handle the host and port, and a request handle the method, path, flags and
 * time-outs. Each open call copies its parent's object into the new one and registers it under a
 * fresh handle, so a request needs nothing but its own object. HttpSendRequest builds one
 * CurlTransfer from those settings and runs it until the response headers are in. InternetReadFile
 * and HttpQueryInfo then read the body and the header block from it, and closing a handle also
 * drops every handle opened under it.
 */
#include "web/curl_inet_api.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "text/codepage.h"
#include "web/curl_transfer.h"
#include "web/header_list.h"
#include "web/proxy_list.h"
#include "web/request_method.h"
#include "web/session.h"
#include "web/url_encoding.h"

namespace qv {

namespace {

// Body bytes buffered before the transfer pauses until they are read.
constexpr std::size_t kPauseAbove = 256 * 1024;

// Certificate bits of the security flags.
constexpr std::uint32_t kIgnoreRevocation = 0x80;
constexpr std::uint32_t kIgnoreUnknownCa = 0x100;
constexpr std::uint32_t kIgnoreWrongUsage = 0x200;
constexpr std::uint32_t kIgnoreCommonName = 0x1000;
constexpr std::uint32_t kIgnoreDate = 0x2000;

// parent is the handle this object was opened under, 0 for an internet handle; Registry::Close
// follows it to find children.
struct Object {
  virtual ~Object() = default;
  InetHandle parent = 0;
};

struct InternetObject : Object {
  std::string agent;
  int accessType = 0;
  std::string proxy;
};

struct ConnectionObject : Object {
  InternetObject internet;  // a copy: the request needs nothing else of it
  std::string host;         // GBK
  // 0 when the caller's port was out of range; BuildUrl then leaves the port out.
  int port = 0;
};

// mu serialises calls on one request handle. The transfer, header list and send body are replaced
// on each HttpSendRequest and kept here because libcurl reads them while the transfer runs.
struct RequestObject : Object {
  std::mutex mu;
  ConnectionObject connection;
  std::string verb;
  std::string path;  // GBK
  std::uint32_t flags = 0;
  std::uint32_t securityFlags = 0;
  int connectMs = 0;
  int sendMs = 0;
  int receiveMs = 0;

  // The current send, if any.
  std::unique_ptr<curlnet::CurlTransfer> transfer;
  std::unique_ptr<curlnet::HeaderList> headerList;
  Bytes sendBody;
  // Read offset into the transfer's body buffer; back to 0 whenever the buffer is drained and
  // cleared.
  std::size_t readPos = 0;
};

class Registry {
 public:
  InetHandle Add(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(mu_);
    const InetHandle h = next_++;
    objects_.emplace(h, std::move(object));
    return h;
  }

  template <typename T>
  std::shared_ptr<T> Get(InetHandle h) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = objects_.find(h);
    if (it == objects_.end()) return nullptr;
    // A handle of another kind gives nullptr, so a connection handle passed where a request is
    // needed fails the call.
    return std::dynamic_pointer_cast<T>(it->second);
  }

  // Removes h and every handle opened under it. The objects go once no call
  // uses them any more.
  bool Close(InetHandle h) {
    // doomed is declared before the lock, so it is destroyed after the lock is released and the
    // objects' destructors run outside the registry mutex. An object still held by a running call
    // lives on through that call's shared_ptr.
    std::vector<std::shared_ptr<Object>> doomed;  // released after the lock
    std::lock_guard<std::mutex> lock(mu_);
    if (objects_.find(h) == objects_.end()) return false;
    std::vector<InetHandle> pending{h};
    while (!pending.empty()) {
      const InetHandle cur = pending.back();
      pending.pop_back();
      // Children are found by scanning every object for cur as parent, walking depth-first over
      // the pending stack.
      for (const auto& [handle, object] : objects_) {
        if (object->parent == cur) pending.push_back(handle);
      }
      auto it = objects_.find(cur);
      if (it != objects_.end()) {
        doomed.push_back(std::move(it->second));
        objects_.erase(it);
      }
    }
    return true;
  }

 private:
  std::mutex mu_;
  // Handles only count up from here, so 0 never names an object and serves as the failure value.
  InetHandle next_ = 0x100;
  std::map<InetHandle, std::shared_ptr<Object>> objects_;
};

// The header lines of a CRLF-separated text as name and value; lines with
// no colon or no name are dropped.
std::vector<std::pair<std::string, std::string>> ParseHeaders(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A CR left inside the name or value would split the header on the wire, so such lines are
    // dropped.
    if (name.empty() || name.find('\r') != std::string_view::npos ||
        value.find('\r') != std::string_view::npos) {
      continue;
    }
    out.emplace_back(name, value);
  }
  return out;
}

std::string BuildUrl(const RequestObject& r, bool secure) {
  std::string url = secure ? "https://" : "http://";
  const std::string host = GbkToUtf8(r.connection.host);
  const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with("[");
  url += ipv6 ? "[" + host + "]" : host;
  if (r.connection.port > 0) url += ":" + std::to_string(r.connection.port);
  // The path is made to start with '/' before it is encoded, so "a.jpg" becomes "/a.jpg".
  if (!r.path.starts_with("/")) url += '/';
  url += curlnet::EncodeUrl(r.path);
  return url;
}

class CurlInetApi : public InetApi {
 public:
  CurlInetApi(InetTimeouts timeouts, Session& session) : timeouts_(timeouts), session_(session) {}

  InetHandle InternetOpen(std::string_view agent, int accessType,
                          std::optional<std::string_view> proxy, std::optional<std::string_view>,
                          int) override {
    auto o = std::make_shared<InternetObject>();
    o->agent = std::string(agent);
    o->accessType = accessType;
    if (proxy) o->proxy = std::string(*proxy);
    return registry_.Add(std::move(o));
  }

  InetHandle InternetConnect(InetHandle internet, std::string_view host, int port, int,
                             int) override {
    auto parent = registry_.Get<InternetObject>(internet);
    if (parent == nullptr) return 0;
    auto o = std::make_shared<ConnectionObject>();
    o->parent = internet;
    o->internet = *parent;
    o->internet.parent = 0;
    o->host = std::string(host);
    o->port = port > 0 && port <= 65535 ? port : 0;
    return registry_.Add(std::move(o));
  }

  InetHandle HttpOpenRequest(InetHandle connection, std::string_view verb,
                             std::string_view objectPath, std::string_view,
                             std::uint32_t flags) override {
    auto parent = registry_.Get<ConnectionObject>(connection);
    if (parent == nullptr) return 0;
    auto o = std::make_shared<RequestObject>();
    o->parent = connection;
    o->connection = *parent;
    o->connection.parent = 0;
    // An empty verb means GET.
    o->verb = verb.empty() ? "GET" : std::string(verb);
    o->path = std::string(objectPath);
    o->flags = flags;
    o->connectMs = timeouts_.connectMs;
    o->sendMs = timeouts_.idleMs;
    // Send and receive start from the same idle limit; InternetSetOption can change each one
    // separately.
    o->receiveMs = timeouts_.idleMs;
    return registry_.Add(std::move(o));
  }

  bool InternetSetOption(InetHandle request, int option, std::uint32_t value) override {
    auto r = registry_.Get<RequestObject>(request);
    if (r == nullptr) return false;
    std::lock_guard<std::mutex> lock(r->mu);
    // Values above INT_MAX are clamped before the cast, so 0xFFFFFFFF becomes 2147483647 ms rather
    // than a negative limit.
    const int ms = static_cast<int>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
    switch (option) {
      case kInetOptionSecurityFlags: r->securityFlags = value; return true;
      case kInetOptionConnectTimeout: r->connectMs = ms; return true;
      case kInetOptionSendTimeout: r->sendMs = ms; return true;
      case kInetOptionReceiveTimeout: r->receiveMs = ms; return true;
      default: return false;
    }
  }

  bool HttpSendRequest(InetHandle request, std::string_view headers, ByteView body) override {
    auto r = registry_.Get<RequestObject>(request);
    if (r == nullptr) return false;
    std::lock_guard<std::mutex> lock(r->mu);
    // The old transfer is destroyed first, while the header list and body it may still point at
    // are alive; only then are they replaced.
    r->transfer.reset();
    r->headerList = std::make_unique<curlnet::HeaderList>();
    r->sendBody.assign(body.begin(), body.end());
    r->readPos = 0;

    auto t = std::make_unique<curlnet::CurlTransfer>(session_);
    CURL* e = t->easy();
    // If the easy handle could not be made, the call fails with the buffers reset and no transfer
    // kept.
    if (e == nullptr) return false;
    const bool secure = (r->flags & kInetFlagSecure) != 0;
    const std::string url = BuildUrl(*r, secure);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    if (!curlnet::SetMethod(e, r->verb, r->sendBody)) return false;
    // The caller's header text goes through ParseHeaders first; the list is kept in r because
    // CURLOPT_HTTPHEADER uses it without copying.
    if (!curlnet::BuildHeaderList(ParseHeaders(headers), r->headerList.get(), e)) return false;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headerList->get());
    const InternetObject& inet = r->connection.internet;
    if (!inet.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, inet.agent.c_str());
    if (inet.accessType == kInetOpenTypeDirect) {
      // An empty proxy string makes libcurl connect directly and ignore the proxy variables.
      curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else if (inet.accessType == kInetOpenTypePreconfig) {
      // Unset, libcurl reads the proxy variables itself.
      const std::string& proxy = session_.settings().proxy;
      if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    } else if (inet.accessType == kInetOpenTypeProxy) {
      // The named proxy may be a per-scheme list; ProxyForScheme picks the entry for this
      // request's scheme.
      const std::string proxy = curlnet::ProxyForScheme(inet.proxy, secure ? "https" : "http");
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    }
    // An empty cookie file turns on libcurl's cookie engine without reading any file.
    if ((r->flags & kInetFlagNoCookies) == 0) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    const std::uint32_t sec = r->securityFlags;
    // Any one of these four bits turns off peer verification as a whole.
    if (sec & (kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreDate | kIgnoreRevocation)) {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    }
    if (sec & kIgnoreCommonName) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->connectMs));
    t->SetProgressLimits(r->sendMs, r->receiveMs);
    t->SetFollowRedirects((r->flags & kInetFlagNoAutoRedirect) == 0, 10);
    // Past this many buffered bytes the transfer pauses until InternetReadFile drains the buffer
    // and resumes it.
    t->SetPauseAbove(kPauseAbove);

    r->transfer = std::move(t);
    curlnet::CurlTransfer& tr = *r->transfer;
    if (!tr.Start()) return false;
    // Runs only until the headers are complete; the body is fetched later by InternetReadFile. The
    // result is false when the transfer ended before any headers, as on a refused connection or a
    // time-out.
    tr.Run([&tr] { return tr.headersComplete(); });
    return tr.headersComplete();
  }

  bool InternetReadFile(InetHandle request, std::uint8_t* buffer, std::uint32_t toRead,
                        std::uint32_t* read) override {
    if (read == nullptr) return false;
    *read = 0;
    auto r = registry_.Get<RequestObject>(request);
    if (r == nullptr || (buffer == nullptr && toRead > 0)) return false;
    std::lock_guard<std::mutex> lock(r->mu);
    if (r->transfer == nullptr || !r->transfer->headersComplete()) return false;
    curlnet::CurlTransfer& t = *r->transfer;
    // A zero-byte read succeeds without touching the transfer.
    if (toRead == 0) return true;
    Bytes& body = t.body();
    for (;;) {
      // With 10000 bytes buffered and toRead 4096, three calls return 4096, 4096 and 1808; the
      // fourth finds the buffer drained, clears it and runs the transfer for more.
      if (r->readPos < body.size()) {
        const std::size_t n = std::min<std::size_t>(toRead, body.size() - r->readPos);
        std::memcpy(buffer, body.data() + r->readPos, n);
        r->readPos += n;
        *read = static_cast<std::uint32_t>(n);
        return true;
      }
      body.clear();  // keeps its capacity for the next piece
      r->readPos = 0;
      // Once the transfer has finished and the buffer is drained, success with *read 0 marks the
      // end of the body; a failed transfer reports false here.
      if (t.done()) return t.result() == CURLE_OK;
      t.ResumeIfPaused();
      // Runs until new body bytes arrive, then loops to copy them.
      t.Run([&body] { return !body.empty(); });
    }
  }

  bool HttpQueryInfo(InetHandle request, int infoLevel, char* buffer,
                     std::uint32_t* length) override {
    if (length == nullptr || infoLevel != kHttpQueryRawHeadersCrlf) return false;
    auto r = registry_.Get<RequestObject>(request);
    if (r == nullptr) return false;
    std::lock_guard<std::mutex> lock(r->mu);
    if (r->transfer == nullptr || !r->transfer->headersComplete()) return false;
    std::string block;
    // Each stored line gets CRLF, and a blank line ends the block.
    for (const std::string& line : r->transfer->headerLines()) block += line + "\r\n";
    block += "\r\n";
    // The size asked for counts a terminating zero, while on success *length excludes it: with a
    // 25-byte block, a call with *length 10 returns false and sets 26, and a call with 26 copies
    // the block and sets 25.
    const std::size_t needed = block.size() + 1;
    if (buffer == nullptr || *length < needed) {
      *length = static_cast<std::uint32_t>(needed);
      return false;
    }
    std::memcpy(buffer, block.data(), block.size());
    buffer[block.size()] = '\0';
    *length = static_cast<std::uint32_t>(block.size());
    return true;
  }

  TransferOutcome RequestOutcome(InetHandle request) override {
    auto r = registry_.Get<RequestObject>(request);
    // Unknown handles and requests never sent report kOther with status 0.
    if (r == nullptr) return {TransferError::kOther, 0};
    std::lock_guard<std::mutex> lock(r->mu);
    if (r->transfer == nullptr) return {TransferError::kOther, 0};
    // Ended early by the reader (the body not read to its end): whole so far.
    if (!r->transfer->done()) return {TransferError::kNone, r->transfer->status()};
    return r->transfer->outcome();
  }

  bool InternetCloseHandle(InetHandle handle) override {
    // 0 is never a registered handle, so closing it fails at once.
    return handle != 0 && registry_.Close(handle);
  }

 private:
  const InetTimeouts timeouts_;
  Session& session_;
  Registry registry_;
};

}  // namespace

std::unique_ptr<InetApi> MakeCurlInetApi(InetTimeouts timeouts, Session& session) {
  return std::make_unique<CurlInetApi>(timeouts, session);
}

InetApi& SystemInetApi() { return DefaultSession().Inet(); }

}  // namespace qv
