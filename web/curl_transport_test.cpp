// The two libcurl transports against the local test shop: the request
// object (CurlHttpRequest, under WebRequestCom) and the handle layer
// (a session's Inet(), under WebRequestInet). What both do alike runs as one
// table against each of them through a small adapter; what only one of them
// has follows in a suite of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/net.h"
#include "testing/raw_client.h"
#include "testing/shop_log.h"
#include "testing/shop_suite.h"
#include "testing/test_shop.h"
#include "web/curl_http_request.h"
#include "web/curl_inet_api.h"
#include "web/tls_trust.h"
#include "web/transfer_abort.h"
#include "web/web_request_inet.h"

namespace qv {
namespace {

using qv::testing::LoggedRequest;
using qv::testing::ShopPattern;
using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

enum class Transport { kObject, kHandles };

void PrintTo(Transport t, std::ostream* os) {
  *os << (t == Transport::kObject ? "the request object" : "the handle layer");
}

enum class ProxyChoice {
  kDefault,  // the object: the proxy variables; the handles: direct
  kDirect,
  kNamed,  // Ask::proxyList
};

// One request, in terms both transports take.
struct Ask {
  std::string url = {};  // absolute http or https address, GBK
  std::string method = "GET";
  Headers headers = {};
  std::string body = {};
  bool ignoreCertificates = true;
  bool followRedirects = true;
  // Connect and no-progress limits in ms; 0 keeps the transport's own. The
  // object sets them on the request; the handles go through a handle layer
  // made with them.
  int limitMs = 0;
  ProxyChoice proxy = ProxyChoice::kDefault;
  std::string proxyList = {};
  // The object: SendBytes instead of Send.
  bool sendBytes = false;
  // The handles: flags added to HttpOpenRequest's, and the header text to
  // send instead of the "Name: value" lines of headers.
  std::uint32_t inetFlags = 0;
  std::optional<std::string> headerText = {};
};

// What came back, in one shape for both transports.
struct Answer {
  int status = 0;          // 0 when no final header block arrived
  std::string statusLine;  // the handles only: "HTTP/1.1 200 OK"
  std::string headers;     // the lines after the status line, CRLF-separated
  std::string body;
  double seconds = 0;
};

void IgnoreCertificates(HttpRequest& req) {
  req.SetOption(kOptionSslErrorIgnoreFlags, kIgnoreCertificateErrors);
}

// Open, the settings of ask, Send or SendBytes, then the three reads.
Answer AskObject(Session& session, const Ask& ask) {
  std::unique_ptr<HttpRequest> req = session.NewRequest();
  Answer out;
  const auto start = Clock::now();
  if (ask.limitMs > 0) req->SetTimeouts(ask.limitMs, ask.limitMs, ask.limitMs, ask.limitMs);
  if (ask.proxy == ProxyChoice::kDirect) req->SetProxy(1, "");
  if (ask.proxy == ProxyChoice::kNamed) req->SetProxy(kProxySettingNamed, ask.proxyList);
  req->Open(ask.method, ask.url, false);
  if (ask.ignoreCertificates) IgnoreCertificates(*req);
  if (!ask.followRedirects) req->SetOption(kOptionEnableRedirects, 0);
  for (const auto& [name, value] : ask.headers) req->SetRequestHeader(name, value);
  if (ask.sendBytes) {
    req->SendBytes(AsBytes(ask.body));
  } else {
    req->Send(ask.body);
  }
  out.seconds = SecondsSince(start);
  out.body = AsString(req->ResponseBody());
  out.headers = req->GetAllResponseHeaders();
  out.status = req->Status();
  EXPECT_EQ(req->ResponseBody().size(), 0u) << "the body is handed over once";
  return out;
}

// Opens the three handles, sends, reads in 1,024-byte pieces and queries the
// raw header block like the request routine does, then closes the handles.
Answer AskHandles(Session& session, const Ask& ask) {
  std::unique_ptr<InetApi> limited;
  if (ask.limitMs > 0) {
    limited = MakeCurlInetApi({.connectMs = ask.limitMs, .idleMs = ask.limitMs}, session);
  }
  InetApi& api = limited != nullptr ? *limited : session.Inet();
  Answer out;
  const bool secure = ask.url.starts_with("https://");
  const std::string rest = ask.url.substr(secure ? 8 : 7);
  const std::size_t slash = rest.find('/');
  const std::string host = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  std::string headerText;
  if (ask.headerText) {
    headerText = *ask.headerText;
  } else {
    for (const auto& [name, value] : ask.headers) {
      headerText += (headerText.empty() ? "" : "\r\n") + name + ": " + value;
    }
  }

  const auto start = Clock::now();
  std::optional<std::string_view> proxy;
  if (ask.proxy == ProxyChoice::kNamed) proxy = ask.proxyList;
  const InetHandle internet =
      api.InternetOpen(kAgent, proxy ? kInetOpenTypeProxy : kInetOpenTypeDirect, proxy,
                       proxy ? std::optional<std::string_view>("") : std::nullopt, 0);
  const InetHandle connection =
      api.InternetConnect(internet, host, secure ? 443 : 80, kInetServiceHttp, 0);
  const std::uint32_t flags = kInetFlagReload | kInetFlagNeedFile | ask.inetFlags |
                              (secure ? kInetFlagSecure : 0) |
                              (ask.followRedirects ? 0 : kInetFlagNoAutoRedirect);
  const InetHandle request = api.HttpOpenRequest(connection, ask.method, path, "HTTP/1.1", flags);
  EXPECT_NE(internet, 0u);
  EXPECT_NE(connection, 0u);
  EXPECT_NE(request, 0u);
  if (ask.ignoreCertificates) {
    EXPECT_TRUE(api.InternetSetOption(request, kInetOptionSecurityFlags, kInetSecurityIgnoreAll));
  }
  const bool sent = api.HttpSendRequest(request, headerText, AsBytes(ask.body));
  std::uint8_t buffer[1024];
  for (;;) {
    std::uint32_t count = 99;
    api.InternetReadFile(request, buffer, sizeof buffer, &count);
    if (count == 0) break;
    out.body.append(reinterpret_cast<const char*>(buffer), count);
  }
  std::string raw(5000, ' ');
  std::uint32_t length = 5000;
  const bool headersOk = api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, raw.data(), &length);
  out.seconds = SecondsSince(start);
  EXPECT_TRUE(api.InternetCloseHandle(request));
  EXPECT_TRUE(api.InternetCloseHandle(connection));
  EXPECT_TRUE(api.InternetCloseHandle(internet));

  // A send succeeds exactly when a header block arrived to be queried.
  EXPECT_EQ(sent, headersOk);
  if (headersOk) {
    raw.resize(length);
    EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
    const std::size_t firstEnd = raw.find("\r\n");
    out.statusLine = raw.substr(0, firstEnd);
    if (raw.size() > firstEnd + 4) {
      out.headers = raw.substr(firstEnd + 2, raw.size() - firstEnd - 6);
    }
    EXPECT_TRUE(out.statusLine.starts_with("HTTP/1.1 ")) << out.statusLine;
    out.status = std::atoi(out.statusLine.c_str() + 9);
  }
  return out;
}

Answer AskOver(Session& session, Transport t, const Ask& ask) {
  return t == Transport::kObject ? AskObject(session, ask) : AskHandles(session, ask);
}

// The header lines a transport sends for the caller's lines `given` (Host
// first): the handles add their agent after Host unless a line names one.
std::vector<std::string> SentLines(Transport t, std::vector<std::string> given) {
  bool agentGiven = false;
  for (const std::string& line : given) {
    agentGiven = agentGiven || line.starts_with("User-Agent:");
  }
  if (t == Transport::kHandles && !agentGiven) {
    given.insert(given.begin() + 1, std::string("User-Agent: ") + kAgent);
  }
  return given;
}

// Checks the status, the header lines and, where the transport shows it,
// the status line ("HTTP/1.1 <status> <reason>").
void ExpectHead(Transport t, const Answer& a, int status, std::string_view reason,
                std::string_view lines) {
  EXPECT_EQ(a.status, status);
  EXPECT_EQ(a.headers, lines);
  if (t == Transport::kHandles) {
    EXPECT_EQ(a.statusLine, "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason));
  }
}

std::string ImgUrl(bool secure, std::string_view path) {
  return std::string(secure ? "https" : "http") + "://img.quorvel.example" + std::string(path);
}

// Each logged request as "scheme METHOD target | header lines".
std::vector<std::string> Summary(const std::vector<LoggedRequest>& log) {
  std::vector<std::string> out;
  for (const LoggedRequest& r : log) {
    std::string line = r.scheme + " " + r.method + " " + r.target + " |";
    for (const std::string& h : r.HeaderLines()) line += " " + h + ";";
    out.push_back(line);
  }
  return out;
}

void ClearProxyVariables() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    testing::UnsetEnvironment(v);
  }
}

// The shop's hosts go to the shop; proxied.quorvel.example is reached only
// through a proxy (an override would make libcurl tunnel to it).
class TransportSuite : public testing::ShopSuite {
 protected:
  static void SetUpTestSuite() { StartShop({"img.quorvel.example", "pic.quorvel.example"}); }
};

class CurlTransportTest : public TransportSuite, public ::testing::WithParamInterface<Transport> {
 protected:
  Answer Request(const Ask& ask) { return AskOver(session(), GetParam(), ask); }
  bool object() const { return GetParam() == Transport::kObject; }
};

TEST_P(CurlTransportTest, BodiesArriveOverHttpAndHttps) {
  // 3 MB: many times the buffered amount at which the handles pause.
  const char* routes = R"([{"path":"/big.jpg","body_size":300000,"headers":[["X-Shop","yes"]]},
                           {"path":"/x","body_size":3000000,"headers":[["X-Shop","yes"]]},
                           {"path":"/chunked","body_size":700000,"chunked":true},
                           {"path":"/empty","status":204}])";
  struct Case {
    const char* url;
    int status;
    const char* reason;
    std::size_t size;
    const char* lines;  // null: not checked
  } cases[] = {
      {"http://img.quorvel.example/big.jpg", 200, "OK", 300000,
       "X-Shop: yes\r\nContent-Type: image/jpeg\r\nContent-Length: 300000"},
      {"https://img.quorvel.example/big.jpg", 200, "OK", 300000,
       "X-Shop: yes\r\nContent-Type: image/jpeg\r\nContent-Length: 300000"},
      {"http://img.quorvel.example/x", 200, "OK", 3000000,
       "X-Shop: yes\r\nContent-Type: application/octet-stream\r\nContent-Length: 3000000"},
      {"https://img.quorvel.example/x", 200, "OK", 3000000,
       "X-Shop: yes\r\nContent-Type: application/octet-stream\r\nContent-Length: 3000000"},
      {"http://img.quorvel.example/chunked", 200, "OK", 700000,
       "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked"},
      {"https://img.quorvel.example/empty", 204, "No Content", 0, nullptr},
  };
  const Headers defaults = {
      {"Accept", "*/*"}, {"Referer", "http://img.quorvel.example/x"}, {"Accept-Language", "zh-cn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    shop().Reset();
    shop().AddRoutes(routes);
    const Answer a = Request({.url = c.url, .headers = defaults});
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.body == ShopPattern(c.size)) << "body of " << a.body.size() << " bytes";
    if (c.lines != nullptr) ExpectHead(GetParam(), a, c.status, c.reason, c.lines);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0].HeaderLines(),
        SentLines(GetParam(), {"Host: img.quorvel.example", "Accept: */*",
                               "Referer: http://img.quorvel.example/x", "Accept-Language: zh-cn"}));
  }
}

// The interfaces' own switches still give up the checks for one request,
// when a caller asks.
TEST_P(CurlTransportTest, CertificatesAreVerifiedUnlessTold) {
  shop().AddRoutes(R"([{"path":"/a","body":"secret"}])");
  Session systemTrust({.connectOverrides = ShopSettings().connectOverrides});
  const Answer refused =
      AskOver(systemTrust, GetParam(),
              {.url = "https://img.quorvel.example/a", .ignoreCertificates = false});
  // wine's Schannel takes the shop's self-signed certificate: the refusal
  // holds on Linux and real Windows only.
  if (!testing::RunningUnderWine()) {
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.headers, "");
  }
  const Answer told = AskOver(systemTrust, GetParam(), {.url = "https://img.quorvel.example/a"});
  EXPECT_EQ(told.status, 200);
  EXPECT_EQ(told.body, "secret");
}

TEST_P(CurlTransportTest, SendsEveryMethodWithItsBody) {
  struct Case {
    const char* method;
    std::string body;
    const char* answer;
  } cases[] = {
      {"GET", "", "answer"},     {"POST", "p=1", "answer"},
      {"HEAD", "", ""},          {"PUT", std::string("\x01\x00\x02", 3), "answer"},
      {"OPTIONS", "", "answer"}, {"DELETE", "", "answer"},
      {"TRACE", "", "answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/m","body":"answer"}])");
    const Answer a = Request({.url = "http://img.quorvel.example/m",
                              .method = c.method,
                              .body = c.body,
                              .sendBytes = true});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.answer);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, c.method);
    EXPECT_EQ(log[0].body, c.body);
  }
}

TEST_P(CurlTransportTest, SendsOnlyTheGivenHeaders) {
  struct Case {
    const char* name;
    const char* method;
    Headers given;
    std::string body;
    std::vector<std::string> sent;  // by the object; the handles add their agent
  } cases[] = {
      {"none", "GET", {}, "", {"Host: img.quorvel.example"}},
      {"defaults and an agent",
       "GET",
       {{"Accept", "*/*"},
        {"Referer", "http://img.quorvel.example/h"},
        {"Accept-Language", "zh-cn"},
        {"User-Agent", kAgent}},
       "",
       {"Host: img.quorvel.example", "Accept: */*", "Referer: http://img.quorvel.example/h",
        "Accept-Language: zh-cn", std::string("User-Agent: ") + kAgent}},
      {"empty value", "GET", {{"X-Empty", ""}}, "", {"Host: img.quorvel.example", "X-Empty: "}},
      {"post without content type",
       "POST",
       {{"Cookie", "a=1"}},
       "a=1&b=2",
       {"Host: img.quorvel.example", "Cookie: a=1", "Content-Length: 7"}},
      {"post with accept",
       "POST",
       {{"Accept", "*/*"}},
       "a=1",
       {"Host: img.quorvel.example", "Accept: */*", "Content-Length: 3"}},
      {"post with content type and no body",
       "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "",
       {"Host: img.quorvel.example", "Content-Type: application/x-www-form-urlencoded",
        "Content-Length: 0"}},
      {"put of bytes",
       "PUT",
       {},
       std::string("\x00\x01", 2),
       {"Host: img.quorvel.example", "Content-Length: 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
    const Answer a = Request({.url = "http://img.quorvel.example/h",
                              .method = c.method,
                              .headers = c.given,
                              .body = c.body});
    EXPECT_EQ(a.body, "ok");
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, c.method);
    EXPECT_EQ(log[0].HeaderLines(), SentLines(GetParam(), c.sent));
    EXPECT_EQ(log[0].body, c.body);
  }
}

TEST_P(CurlTransportTest, FollowsRedirectsUnlessSwitchedOff) {
  const char* routes =
      R"([{"path":"/away","redirect":"https://pic.quorvel.example/there","body":"moved"},
          {"host":"pic.quorvel.example","path":"/there","body":"final","headers":[["X-Last","1"]]},
          {"path":"/from","redirect":"/to","body":"moved"},
          {"path":"/to","body":"final"},
          {"path":"/loop1","redirect":"/loop2"},{"path":"/loop2","redirect":"/loop1"}])";
  struct Case {
    const char* path;
    bool follow;
    int status;
    const char* reason;
    const char* body;
    const char* lines;     // null: not checked whole
    const char* location;  // a line the headers hold; null: none checked
    std::size_t requests;  // as the shop logs them
  } cases[] = {
      {"/away", true, 200, "OK", "final",
       "X-Last: 1\r\nContent-Type: application/octet-stream\r\nContent-Length: 5", nullptr, 2},
      {"/from", true, 200, "OK", "final", nullptr, nullptr, 2},
      {"/away", false, 302, "Found", "moved", nullptr,
       "Location: https://pic.quorvel.example/there", 1},
      {"/from", false, 302, "Found", "moved", nullptr, "Location: /to", 1},
      // A loop ends as a failed request once the 10-hop limit is passed.
      {"/loop1", true, 0, "", "", "", nullptr, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.follow ? " followed" : " kept"));
    shop().Reset();
    shop().AddRoutes(routes);
    const Answer a = Request({.url = ImgUrl(false, c.path), .followRedirects = c.follow});
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    if (c.status != 0 && GetParam() == Transport::kHandles) {
      EXPECT_EQ(a.statusLine, "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason);
    }
    if (c.lines != nullptr) {
      EXPECT_EQ(a.headers, c.lines);
    }
    if (c.location != nullptr) {
      EXPECT_NE(("\r\n" + a.headers + "\r\n").find(std::string("\r\n") + c.location + "\r\n"),
                std::string::npos)
          << a.headers;
    }
    if (c.status == 0 && object()) {
      EXPECT_LT(a.seconds, 5.0);
    }
    EXPECT_EQ(Log().size(), c.requests);
  }
}

// Each fault of the shop against 1 s limits, and what each transport makes
// of it: the object gives all or nothing, the handles end the body with what
// arrived.
TEST_P(CurlTransportTest, FaultsEndTheRequest) {
  shop().AddRoutes(R"([{"path":"/late","delay_ms":10000,"body":"late"},
                      {"path":"/stall","body_size":5000,"stall_after":1000,"stall_ms":10000},
                      {"path":"/slow","body_size":5000,"delay_ms":600,
                       "stall_after":1000,"stall_ms":600},
                      {"path":"/reset","body_size":50000,"reset_after":20000},
                      {"path":"/short","body_size":2000,"content_length":5000},
                      {"path":"/missing","status":404,"body":"not here"},
                      {"path":"/broken","status":500,"body":"broke"}])");
  struct Want {
    int status;
    // The body: this many bytes of the shop's pattern, or text when given.
    std::size_t minBody, maxBody;
    const char* text;
    // Bounds on the time taken (0: none).
    double minSeconds, maxSeconds;
  };
  struct Case {
    const char* path;
    std::optional<Want> object, handles;
  } cases[] = {
      // Headers later than the 1 s receive limit. The upper bounds, well
      // under the shop's 10 s, leave room for a busy machine.
      {"/late", Want{0, 0, 0, nullptr, 0.95, 5.0}, Want{0, 0, 0, nullptr, 0, 5.0}},
      // The body stops for longer than the limit.
      {"/stall", Want{0, 0, 0, nullptr, 0.95, 5.0}, Want{200, 1000, 1000, nullptr, 0, 5.0}},
      // Two pauses below the limit: 1.2 s in all, and still a success.
      {"/slow", Want{200, 5000, 5000, nullptr, 1.1, 3.0}, std::nullopt},
      // Bytes in flight when the reset arrives may be lost.
      {"/reset", Want{0, 0, 0, nullptr, 0, 0}, Want{200, 0, 20000, nullptr, 0, 1.0}},
      {"/short", Want{0, 0, 0, nullptr, 0, 0}, Want{200, 2000, 2000, nullptr, 0, 1.0}},
      // An error status is an answer like any other.
      {"/missing", Want{404, 0, 0, "not here", 0, 0}, Want{404, 0, 0, "not here", 0, 0}},
      {"/broken", Want{500, 0, 0, "broke", 0, 0}, Want{500, 0, 0, "broke", 0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<Want>& want = object() ? c.object : c.handles;
    if (!want) continue;
    SCOPED_TRACE(c.path);
    const Answer a = Request({.url = ImgUrl(false, c.path), .limitMs = 1000});
    std::printf("[ timing   ] %s: %zu bytes, status %d, after %.3f s\n", c.path, a.body.size(),
                a.status, a.seconds);
    EXPECT_EQ(a.status, want->status);
    EXPECT_EQ(a.headers.empty(), a.status == 0);
    if (want->text != nullptr) {
      EXPECT_EQ(a.body, want->text);
    } else {
      EXPECT_GE(a.body.size(), want->minBody);
      EXPECT_LE(a.body.size(), want->maxBody);
      EXPECT_TRUE(a.body == ShopPattern(a.body.size()));
    }
    if (want->minSeconds > 0) {
      EXPECT_GE(a.seconds, want->minSeconds);
    }
    if (want->maxSeconds > 0) {
      EXPECT_LE(a.seconds, want->maxSeconds);
    }
  }
}

// Setting up a connection (lookup, connecting and the TLS handshake) has
// one time-out in all: a handshake that the shop holds back for 1.5 s fails
// against 1 s limits, and one held back for 0.3 s does not.
TEST_P(CurlTransportTest, ConnectingTakesAtMostOneTimeOut) {
  shop().AddRoutes(R"([{"path":"/c","body":"here"}])");
  struct Case {
    int delayMs;
    int status;
  } cases[] = {{300, 200}, {1500, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("handshake after " + std::to_string(c.delayMs) + " ms");
    shop().Settings(R"({"connect_delay_ms":)" + std::to_string(c.delayMs) + "}");
    // A new thread has no connection of its own to reuse.
    Answer a;
    std::thread asker([&] { a = Request({.url = ImgUrl(true, "/c"), .limitMs = 1000}); });
    asker.join();
    std::printf("[ timing   ] handshake after %d ms: status %d after %.3f s\n", c.delayMs, a.status,
                a.seconds);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.status == 200 ? "here" : "");
  }
}

TEST_P(CurlTransportTest, EncodesGbkAddresses) {
  shop().AddRoutes(R"([{"path":"/%E4%B8%BB%E5%9B%BE/a%20b.jpg","body":"found"}])");
  const Answer a = Request({.url = "http://img.quorvel.example/\xD6\xF7\xCD\xBC/a b.jpg"});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "found");
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/%E4%B8%BB%E5%9B%BE/a%20b.jpg");
}

// Requests that cannot be made fail without an answer and reach nobody.
TEST_P(CurlTransportTest, RequestsThatCannotBeMadeFailQuietly) {
  shop().AddRoutes(R"([{"path":"/a","body":"x"}])");
  struct Case {
    const char* name;
    const char* method;
    const char* url;
  } cases[] = {
      {"no host", "GET", "http:///a"},
      {"blank in host", "GET", "http://img quorvel.example/a"},
      {"line break in the path", "GET", "http://img.quorvel.example/a\r\nX: 1"},
      {"method with blank", "GE T", "http://img.quorvel.example/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Request({.url = c.url, .method = c.method, .headers = {{"Accept", "*/*"}}});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(a.headers, "");
  }
  EXPECT_TRUE(Log().empty());
}

TEST_P(CurlTransportTest, RunsOnTwoThreadsAtOnce) {
  shop().AddRoutes(R"([{"path":"/t1","body_size":400000,"delay_ms":30},
                      {"path":"/t2","body_size":300000,"delay_ms":30}])");
  std::atomic<int> good{0};
  auto work = [this, &good](std::string url, std::size_t size) {
    for (int i = 0; i < 10; ++i) {
      const Answer a = Request({.url = url});
      if (a.status == 200 && a.body == ShopPattern(size)) ++good;
    }
  };
  std::thread a(work, ImgUrl(false, "/t1"), 400000);
  std::thread b(work, ImgUrl(true, "/t2"), 300000);
  a.join();
  b.join();
  EXPECT_EQ(good.load(), 20);
}

TEST_P(CurlTransportTest, AbortFlagEndsTheRequestWithinASecond) {
  shop().AddRoutes(R"([{"path":"/wait","delay_ms":8000,"body":"late"},
                      {"path":"/drip","body_size":5000,"stall_after":2000,"stall_ms":8000},
                      {"path":"/now","body":"now"}])");
  struct Case {
    const char* path;
    // What arrived before the abort: the object keeps nothing of it, the
    // handles end the body with it.
    int objectStatus, handlesStatus;
    std::size_t handlesBody;
  } cases[] = {{"/wait", 0, 0, 0}, {"/drip", 0, 200, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::atomic<bool> stop{false};
    SetThreadAbortFlag(&stop);
    std::thread closer([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
    const Answer a = Request({.url = ImgUrl(false, c.path)});
    closer.join();
    std::printf("[ timing   ] abort of %s returned after %.3f s with %zu bytes\n", c.path,
                a.seconds, a.body.size());
    EXPECT_LT(a.seconds, 0.3 + 1.0);
    EXPECT_EQ(a.status, object() ? c.objectStatus : c.handlesStatus);
    EXPECT_EQ(a.body, ShopPattern(object() ? 0 : c.handlesBody));
    // Once the flag is cleared, requests work again.
    stop = false;
    EXPECT_EQ(Request({.url = ImgUrl(false, "/now")}).body, "now");
    SetThreadAbortFlag(nullptr);
  }
}

// A direct connection ignores the proxy variables; a list that names a
// proxy for http only sends https addresses direct.
TEST_P(CurlTransportTest, ChoosesTheProxy) {
  const std::string proxy = "127.0.0.1:" + std::to_string(shop().HttpPort());
  testing::SetEnvironment("http_proxy", "http://" + proxy);
  struct Case {
    const char* name;
    ProxyChoice choice;
    std::string list;
    std::string url;
    const char* scheme;
    const char* target;
  } cases[] = {
      {"direct ignores the variables", ProxyChoice::kDirect, "", ImgUrl(false, "/x"), "http", "/x"},
      {"http= list, http address", ProxyChoice::kNamed, "http=" + proxy,
       "http://proxied.quorvel.example/x", "http", "http://proxied.quorvel.example/x"},
      {"http= list, https address goes direct", ProxyChoice::kNamed, "http=" + proxy,
       ImgUrl(true, "/x"), "https", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/x","body":"p"}])");
    EXPECT_EQ(Request({.url = c.url, .proxy = c.choice, .proxyList = c.list}).body, "p");
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].scheme, c.scheme);
    EXPECT_EQ(log[0].target, c.target);
  }
  ClearProxyVariables();
}

INSTANTIATE_TEST_SUITE_P(Transports, CurlTransportTest,
                         ::testing::Values(Transport::kObject, Transport::kHandles),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::kObject ? "Object" : "Handles";
                         });

// What only the request object has: settings that last on the object, the
// rules of SetRequestHeader, addresses and calls it refuses, credentials,
// the proxy variables and the factory.
class CurlHttpRequestTest : public TransportSuite {
 protected:
  static Answer Fetch(const Ask& ask) { return AskObject(session(), ask); }
};

TEST_F(CurlHttpRequestTest, CertificateSwitchLastsAcrossRequests) {
  shop().AddRoutes(R"([{"path":"/a","body":"secret"}])");
  // The system's authorities only.
  Session systemTrust({.connectOverrides = ShopSettings().connectOverrides});
  CurlHttpRequest req(systemTrust);
  req.Open("GET", "https://img.quorvel.example/a", false);
  req.Send("");
  // wine's Schannel takes the self-signed certificate (see above).
  if (!testing::RunningUnderWine()) {
    EXPECT_EQ(req.Status(), 0);
  }
  IgnoreCertificates(req);
  for (int i = 0; i < 2; ++i) {
    req.Open("GET", "https://img.quorvel.example/a", false);
    req.Send("");
    EXPECT_EQ(req.Status(), 200);
    EXPECT_EQ(AsString(req.ResponseBody()), "secret");
  }
}

TEST_F(CurlHttpRequestTest, HeaderSetTwiceKeepsItsPlaceAndBadOnesAreDropped) {
  shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
  const Answer a = Fetch(
      {.url = "http://img.quorvel.example/h",
       .headers = {
           {"X-A", "1"}, {"", "dropped"}, {"X-B", ""}, {"x-a", "2"}, {"X-Bad", "a\r\nX-Evil: 1"}}});
  EXPECT_EQ(a.body, "ok");
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].HeaderLines(),
            (std::vector<std::string>{"Host: img.quorvel.example", "X-A: 2", "X-B: "}));
  EXPECT_EQ(log[0].body, "");
}

TEST_F(CurlHttpRequestTest, BadRequestsFailQuietly) {
  struct Case {
    const char* name;
    const char* method;
    const char* url;
    bool async;
  } cases[] = {
      {"empty address", "GET", "", false},
      {"no scheme", "GET", "img.quorvel.example/a", false},
      {"other scheme", "GET", "ftp://img.quorvel.example/a", false},
      {"nothing after the scheme", "GET", "http://", false},
      {"port out of range", "GET", "http://img.quorvel.example:99999/a", false},
      {"empty method", "", "http://img.quorvel.example/a", false},
      {"asynchronous", "GET", "http://img.quorvel.example/a", true},
  };
  shop().AddRoutes(R"([{"path":"/a","body":"x"}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurlHttpRequest req(session());
    req.Open(c.method, c.url, c.async);
    req.SetRequestHeader("Accept", "*/*");
    req.Send("");
    EXPECT_EQ(req.Status(), 0);
    EXPECT_TRUE(req.ResponseBody().empty());
    EXPECT_EQ(req.GetAllResponseHeaders(), "");
  }
  CurlHttpRequest unopened(session());
  unopened.Send("body");
  EXPECT_EQ(unopened.Status(), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(CurlHttpRequestTest, NewObjectsReuseTheOpenConnection) {
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/r","body":"again"}])");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Fetch({.url = ImgUrl(secure, "/r")}).body, "again");
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].conn, log[1].conn);
    EXPECT_EQ(log[1].conn, log[2].conn);
  }
}

TEST_F(CurlHttpRequestTest, UsesCredentialsAndNamedProxies) {
  const std::string proxy = "127.0.0.1:" + std::to_string(shop().HttpPort());
  struct Case {
    const char* name;
    std::string proxy;
    const char* url;
    bool proxyAuthHeader;
    int credentialTarget;
    std::vector<std::string> log;
  } cases[] = {
      {"server credentials",
       "",
       "http://img.quorvel.example/p",
       false,
       kCredentialsForServer,
       {"http GET /p | Host: img.quorvel.example; Authorization: Basic dTpwdw==;"}},
      {"plain proxy with its header and credentials",
       proxy,
       "http://proxied.quorvel.example/p",
       true,
       kCredentialsForProxy,
       {"http GET http://proxied.quorvel.example/p | Host: proxied.quorvel.example; "
        "Proxy-Authorization: Basic dTpwdw==;"}},
      {"plain proxy, credentials only",
       proxy,
       "http://proxied.quorvel.example/p",
       false,
       kCredentialsForProxy,
       {"http GET http://proxied.quorvel.example/p | Host: proxied.quorvel.example; "
        "Proxy-Authorization: Basic dTpwdw==;"}},
      {"tunnel: the header goes to the proxy only",
       proxy,
       "https://proxied.quorvel.example/p",
       true,
       kCredentialsForProxy,
       {"http CONNECT proxied.quorvel.example:443 | Host: proxied.quorvel.example:443; "
        "Proxy-Authorization: Basic dTpwdw==;",
        "https GET /p | Host: proxied.quorvel.example;"}},
      {"http-only proxy list, https address",
       "http=" + proxy,
       "https://img.quorvel.example/p",
       false,
       kCredentialsForProxy,
       {"https GET /p | Host: img.quorvel.example;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/p","body":"via"}])");
    CurlHttpRequest req(session());
    if (!c.proxy.empty()) req.SetProxy(kProxySettingNamed, c.proxy);
    req.Open("GET", c.url, false);
    IgnoreCertificates(req);
    req.SetCredentials("u", "pw", c.credentialTarget);
    if (c.proxyAuthHeader) req.SetRequestHeader("Proxy-Authorization", "Basic dTpwdw==");
    req.Send("");
    EXPECT_EQ(AsString(req.ResponseBody()), "via");
    EXPECT_EQ(Summary(Log()), c.log);
  }
}

TEST_F(CurlHttpRequestTest, ProxyVariablesApplyWithoutSetProxy) {
  shop().AddRoutes(R"([{"path":"/env","body":"env"}])");
  testing::SetEnvironment("http_proxy", "http://127.0.0.1:" + std::to_string(shop().HttpPort()));
  EXPECT_EQ(Fetch({.url = "http://proxied.quorvel.example/env"}).body, "env");
  ClearProxyVariables();
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u) << shop().Log();
  EXPECT_EQ(log[0].target, "http://proxied.quorvel.example/env");
}

class FakeRequest : public HttpRequest {
 public:
  void SetTimeouts(int, int, int, int) override {}
  void SetProxy(int, std::string_view) override {}
  void Open(std::string_view, std::string_view, bool) override {}
  void SetOption(int, int) override {}
  void SetCredentials(std::string_view, std::string_view, int) override {}
  void SetRequestHeader(std::string_view, std::string_view) override {}
  void Send(std::string_view) override {}
  void SendBytes(ByteView) override {}
  Bytes ResponseBody() override { return {}; }
  Text GetAllResponseHeaders() override { return {}; }
  int Status() override { return 299; }
};

// A session makes its request objects with its factory, the libcurl one
// without.
TEST(SessionTest, FactoryMakesTheRequestObjects) {
  Session faked({.requestFactory = [] { return std::make_unique<FakeRequest>(); }});
  const auto fake = faked.NewRequest();
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->Status(), 299);
  Session real;
  EXPECT_NE(dynamic_cast<CurlHttpRequest*>(real.NewRequest().get()), nullptr);
}

// What only the handle layer has: header text, the raw header query, the
// session's cookie store and the handles themselves.
class CurlInetApiTest : public TransportSuite {};

TEST_F(CurlInetApiTest, HeaderTextNamesTheAgentAndDropsBrokenLines) {
  shop().AddRoutes(R"([{"path":"/x","body":"ok"}])");
  const Answer a = AskHandles(
      session(),
      {.url = ImgUrl(false, "/x"), .headerText = "User-Agent: X\r\nbroken line\r\nX-Empty:"});
  EXPECT_EQ(a.body, "ok");
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].HeaderLines(),
            (std::vector<std::string>{"Host: img.quorvel.example", "User-Agent: X", "X-Empty: "}));
  EXPECT_EQ(log[0].body, "");
}

// A handle layer made with short time-outs keeps them for its own requests,
// which the request routine sends through it when its options name it; the
// process's layer keeps its own meanwhile and waits the same stall out.
TEST_F(CurlInetApiTest, MadeLayerKeepsItsOwnTimeouts) {
  shop().AddRoutes(R"([{"path":"/stall","body_size":5000,"stall_after":1000,"stall_ms":2000}])");
  const std::string url = "http://img.quorvel.example/stall";
  const std::unique_ptr<InetApi> quick =
      MakeCurlInetApi({.connectMs = 500, .idleMs = 500}, session());
  TransferOutcome outcome;
  const Bytes cut = WebRequestInet(url, {.inet = quick.get(), .outcome = &outcome});
  EXPECT_EQ(outcome.error, TransferError::kTimeout);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(AsString(cut), ShopPattern(1000));

  const Bytes whole = WebRequestInet(url, {.inet = &session().Inet(), .outcome = &outcome});
  EXPECT_EQ(outcome.error, TransferError::kNone);
  EXPECT_EQ(AsString(whole), ShopPattern(5000));
}

TEST_F(CurlInetApiTest, RawHeadersMustFitTheBuffer) {
  InetApi& api = session().Inet();
  struct Case {
    int pad;
    bool fitsIn5000;
  } cases[] = {{4000, true}, {5000, false}, {9000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("header_pad " + std::to_string(c.pad));
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/pad","body":"b","header_pad":)" + std::to_string(c.pad) + "}]");
    const InetHandle internet =
        api.InternetOpen(kAgent, kInetOpenTypeDirect, std::nullopt, std::nullopt, 0);
    const InetHandle connection =
        api.InternetConnect(internet, "img.quorvel.example", 80, kInetServiceHttp, 0);
    const InetHandle request = api.HttpOpenRequest(connection, "GET", "/pad", "HTTP/1.1", 0);
    ASSERT_TRUE(api.HttpSendRequest(request, "", {}));
    std::string buffer(20000, ' ');
    std::uint32_t length = 5000;
    EXPECT_EQ(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, buffer.data(), &length),
              c.fitsIn5000);
    // The block as sent (status line to blank line) plus the zero byte.
    std::uint32_t needed = 0;
    EXPECT_FALSE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, nullptr, &needed));
    EXPECT_GT(needed, static_cast<std::uint32_t>(c.pad));
    EXPECT_EQ(needed <= 5000, c.fitsIn5000);
    std::uint32_t tooSmall = needed - 1;
    EXPECT_FALSE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, buffer.data(), &tooSmall));
    EXPECT_EQ(tooSmall, needed);
    std::uint32_t exact = needed;
    ASSERT_TRUE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, buffer.data(), &exact));
    EXPECT_EQ(exact, needed - 1);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(buffer.substr(needed - 5, 4), "\r\n\r\n");
    EXPECT_TRUE(buffer.starts_with("HTTP/1.1 200 OK\r\n"));
    api.InternetCloseHandle(internet);  // closes the other two as well
    std::uint32_t after = 5000;
    EXPECT_FALSE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, buffer.data(), &after));
  }
}

TEST_F(CurlInetApiTest, SessionCookieStoreServesOnlyRequestsWithoutNoCookies) {
  shop().AddRoutes(R"([{"path":"/set","body":"s","headers":[["Set-Cookie","sid=abc; path=/"],
                                                             ["Set-Cookie","b=2"]]},
                      {"path":"/use","body":"u"}])");
  auto cookieLines = [](const LoggedRequest& r) {
    std::vector<std::string> out;
    for (const auto& [n, v] : r.headers) {
      if (n == "Cookie") out.push_back(v);
    }
    return out;
  };
  // The store lives as long as the session: fresh host names each run.
  static int run = 0;
  ++run;
  const std::string c1 = "http://c1-" + std::to_string(run) + ".quorvel.example";
  const std::string c2 = "http://c2-" + std::to_string(run) + ".quorvel.example";
  RouteToShop({c1.substr(7), c2.substr(7)});
  // c1: stored from a request that uses the store.
  const Answer set1 = AskHandles(session(), {.url = c1 + "/set"});
  EXPECT_NE(("\r\n" + set1.headers + "\r\n")
                .find("\r\nSet-Cookie: sid=abc; path=/\r\nSet-Cookie: b=2\r\n"),
            std::string::npos)
      << set1.headers;
  AskHandles(session(), {.url = c1 + "/use"});
  AskHandles(session(), {.url = c1 + "/use", .inetFlags = kInetFlagNoCookies});
  // c2: a response to a request with kInetFlagNoCookies is not stored.
  AskHandles(session(), {.url = c2 + "/set", .inetFlags = kInetFlagNoCookies});
  AskHandles(session(), {.url = c2 + "/use"});
  // The request object never uses the store.
  EXPECT_EQ(AskObject(session(), {.url = c1 + "/use"}).status, 200);

  const auto log = Log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(cookieLines(log[0]), std::vector<std::string>{});
  EXPECT_EQ(cookieLines(log[1]), std::vector<std::string>{"sid=abc; b=2"});
  EXPECT_EQ(cookieLines(log[2]), std::vector<std::string>{});
  EXPECT_EQ(cookieLines(log[4]), std::vector<std::string>{});
  EXPECT_EQ(cookieLines(log[5]), std::vector<std::string>{});
}

TEST_F(CurlInetApiTest, HandlesAreCheckedAndClosedWithTheirChildren) {
  InetApi& api = session().Inet();
  const InetHandle internet =
      api.InternetOpen(kAgent, kInetOpenTypeDirect, std::nullopt, std::nullopt, 0);
  const InetHandle connection =
      api.InternetConnect(internet, "img.quorvel.example", 80, kInetServiceHttp, 0);
  const InetHandle request = api.HttpOpenRequest(connection, "GET", "/x", "HTTP/1.1", 0);
  ASSERT_NE(request, 0u);
  // Wrong kinds of handle.
  EXPECT_EQ(api.InternetConnect(request, "h", 80, kInetServiceHttp, 0), 0u);
  EXPECT_EQ(api.HttpOpenRequest(internet, "GET", "/", "HTTP/1.1", 0), 0u);
  EXPECT_FALSE(api.HttpSendRequest(connection, "", {}));
  EXPECT_FALSE(api.InternetSetOption(request, 99, 0));
  // Reads and queries before a send, and with bad arguments.
  std::uint8_t b[8];
  std::uint32_t n = 7;
  EXPECT_FALSE(api.InternetReadFile(request, b, sizeof b, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(api.InternetReadFile(request, b, sizeof b, nullptr));
  char h[8];
  std::uint32_t len = sizeof h;
  EXPECT_FALSE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, h, &len));
  EXPECT_FALSE(api.HttpQueryInfo(request, kHttpQueryRawHeadersCrlf, h, nullptr));
  // Closing.
  EXPECT_FALSE(api.InternetCloseHandle(0));
  EXPECT_TRUE(api.InternetCloseHandle(internet));
  EXPECT_FALSE(api.InternetCloseHandle(request));
  EXPECT_FALSE(api.InternetCloseHandle(connection));
  EXPECT_FALSE(api.HttpSendRequest(request, "", {}));
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace qv
