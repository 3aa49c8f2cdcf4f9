/*
 * Drives CurlHttpRequest against a local test shop that logs every request it receives, checking
 * what goes out (methods, header lines, bodies, proxy and tunnel forms, encoded addresses) and
 * what comes back (status, header block, body) for successes, failures, time-outs, redirects and
 * aborts. Most tests run a table of cases through Fetch, which does one Open, setup and Send round
 * and then reads the result, and afterwards compare the shop's log. The shop is reset per case, so
 * each log holds only that case's requests. Process-wide state changed by a test (proxy variables,
 * the thread abort flag, the request factory) is put back before that test ends.
 */
#include "web/curl_http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/raw_client.h"
#include "testing/shop_log.h"
#include "testing/shop_suite.h"
#include "testing/test_shop.h"
#include "web/connect_override.h"
#include "web/transfer_abort.h"

namespace qv {
namespace {

using qv::testing::LoggedRequest;
using qv::testing::ShopPattern;
using Clock = std::chrono::steady_clock;

// Removes both the lower- and upper-case spelling of every proxy variable, so that a variable set
// by one test does not send later requests through a proxy.
void ClearProxyVariables() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(v);
  }
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What Fetch observed; on a failed request status stays 0 and body and headers stay empty.
struct Response {
  int status = 0;
  std::string body;
  std::string headers;
  double seconds = 0;
};

// One request on req: Open, setup(req), Send(body), then the three reads.
Response Fetch(HttpRequest& req, std::string_view method, std::string_view url,
               const std::function<void(HttpRequest&)>& setup = {}, std::string_view body = {}) {
  const auto start = Clock::now();
  req.Open(method, url, false);
  if (setup) setup(req);
  req.Send(body);
  Response r;
  // Taken before the reads, so the figure covers Open, setup and Send only.
  r.seconds = SecondsSince(start);
  // ResponseBody hands the body over, so Fetch reads it exactly once; a test that checks the
  // hand-over calls it a second time on the same object.
  r.body = AsString(req.ResponseBody());
  r.headers = req.GetAllResponseHeaders();
  r.status = req.Status();
  return r;
}

// The switch stays on the object for every later request until it is changed.
void IgnoreCertificates(HttpRequest& req) {
  req.SetOption(kOptionSslErrorIgnoreFlags, kIgnoreCertificateErrors);
}

class CurlHttpRequestTest : public testing::ShopSuite {
 protected:
  // The shop's hosts go to the shop; proxied.quorvel.example is reached
  // only through a proxy (an override would make libcurl tunnel to it).
  static void SetUpTestSuite() { StartShop({"img.quorvel.example", "pic.quorvel.example"}); }
};

TEST_F(CurlHttpRequestTest, RoundTripsOverHttpAndHttps) {
  shop().AddRoutes(R"([{"path":"/big.jpg","body_size":300000,"headers":[["X-Shop","yes"]]},
                      {"path":"/empty","status":204}])");
  struct Case {
    const char* url;
    int status;
    std::size_t size;
  } cases[] = {
      {"http://img.quorvel.example/big.jpg", 200, 300000},
      {"https://img.quorvel.example/big.jpg", 200, 300000},
      {"https://img.quorvel.example/empty", 204, 0},
  };
  // Each case uses a fresh object, so no setting carries over between the http and https fetches.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CurlHttpRequest req;
    const Response r = Fetch(req, "GET", c.url, IgnoreCertificates);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, ShopPattern(c.size));
    if (c.size > 0) {
      // The expected block shows the format: header lines joined by CRLF, with no status line and
      // no trailing blank line. It is checked only when a body was served.
      EXPECT_EQ(r.headers, "X-Shop: yes\r\nContent-Type: image/jpeg\r\nContent-Length: 300000");
    }
    EXPECT_EQ(req.ResponseBody().size(), 0u) << "the body is handed over once";
  }
}

TEST_F(CurlHttpRequestTest, VerifiesCertificatesUnlessTold) {
  shop().AddRoutes(R"([{"path":"/a","body":"secret"}])");
  CurlHttpRequest req;
  // No IgnoreCertificates here, so the shop's certificate is checked and refused, which must end
  // as the all-empty failure.
  const Response refused = Fetch(req, "GET", "https://img.quorvel.example/a");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(refused.headers, "");
  // The switch lasts on the object across requests.
  IgnoreCertificates(req);
  EXPECT_EQ(Fetch(req, "GET", "https://img.quorvel.example/a").body, "secret");
  EXPECT_EQ(Fetch(req, "GET", "https://img.quorvel.example/a").status, 200);
}

TEST_F(CurlHttpRequestTest, SendsExactlyTheCallersHeaders) {
  shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // set lists the SetRequestHeader calls in order; sent is the exact, ordered list of header lines
  // the shop must log. In the third case x-a replaces the value at X-A's first position and keeps
  // that spelling, the empty name and the value with a line break are dropped whole, and an empty
  // value still goes out. The POST cases add Content-Length after the caller's headers (7 for
  // "a=1&b=2", 0 for an empty body) and no Content-Type.
  struct Case {
    const char* name;
    const char* method;
    Headers set;
    const char* body;
    std::vector<std::string> sent;
  } cases[] = {
      {"none", "GET", {}, "", {"Host: img.quorvel.example"}},
      {"defaults",
       "GET",
       {{"Accept", "*/*"},
        {"Referer", "http://img.quorvel.example/h"},
        {"Accept-Language", "zh-cn"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}},
       "",
       {"Host: img.quorvel.example", "Accept: */*", "Referer: http://img.quorvel.example/h",
        "Accept-Language: zh-cn",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}},
      {"set twice, empty name, empty value",
       "GET",
       {{"X-A", "1"}, {"", "dropped"}, {"X-B", ""}, {"x-a", "2"}, {"X-Bad", "a\r\nX-Evil: 1"}},
       "",
       {"Host: img.quorvel.example", "X-A: 2", "X-B: "}},
      {"post without content type",
       "POST",
       {{"Cookie", "a=1"}},
       "a=1&b=2",
       {"Host: img.quorvel.example", "Cookie: a=1", "Content-Length: 7"}},
      {"post with content type",
       "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "",
       {"Host: img.quorvel.example", "Content-Type: application/x-www-form-urlencoded",
        "Content-Length: 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After Reset the route is added again, so the log checked below holds only this case's
    // request.
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
    CurlHttpRequest req;
    const Response r = Fetch(
        req, c.method, "http://img.quorvel.example/h",
        [&](HttpRequest& q) {
          for (const auto& [n, v] : c.set) q.SetRequestHeader(n, v);
        },
        c.body);
    EXPECT_EQ(r.body, "ok");
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].HeaderLines(), c.sent);
    EXPECT_EQ(log[0].body, c.body);
  }
}

TEST_F(CurlHttpRequestTest, SendsEveryMethodWithItsBody) {
  shop().AddRoutes(R"([{"path":"/m","body":"answer"}])");
  // HEAD expects an empty body even though the route serves one, since a HEAD response carries no
  // body.
  struct Case {
    const char* method;
    const char* body;
    const char* expectBody;
  } cases[] = {
      {"GET", "", "answer"},     {"POST", "p=1", "answer"},
      {"HEAD", "", ""},          {"PUT", "\x01\x00\x02", "answer"},
      {"OPTIONS", "", "answer"}, {"DELETE", "", "answer"},
      {"TRACE", "", "answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/m","body":"answer"}])");
    CurlHttpRequest req;
    // The PUT body is built with an explicit length of 3: taken from the const char* it would stop
    // at the embedded zero byte.
    const std::string body =
        std::string(c.method) == "PUT" ? std::string("\x01\x00\x02", 3) : std::string(c.body);
    req.Open(c.method, "http://img.quorvel.example/m", false);
    req.SendBytes(AsBytes(body));
    EXPECT_EQ(req.Status(), 200);
    EXPECT_EQ(AsString(req.ResponseBody()), c.expectBody);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, c.method);
    // Compared with the three-byte string, so a body cut at the zero byte fails here.
    EXPECT_EQ(log[0].body, body);
  }
}

TEST_F(CurlHttpRequestTest, FollowsRedirectsUnlessSwitchedOff) {
  shop().AddRoutes(R"([{"path":"/from","redirect":"https://pic.quorvel.example/to","body":"moved"},
                      {"host":"pic.quorvel.example","path":"/to","body":"final",
                       "headers":[["X-Last","1"]]},
                      {"path":"/loop1","redirect":"/loop2"},{"path":"/loop2","redirect":"/loop1"}])");
  CurlHttpRequest req;
  // Needed because the first redirect moves from http to https.
  IgnoreCertificates(req);
  const Response followed = Fetch(req, "GET", "http://img.quorvel.example/from");
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "final");
  // Only the final response's headers are kept, not those of the redirect.
  EXPECT_EQ(followed.headers,
            "X-Last: 1\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: 5");

  // A loop ends as a failed request once the 10-hop limit is passed.
  const auto start = Clock::now();
  const Response loop = Fetch(req, "GET", "http://img.quorvel.example/loop1");
  EXPECT_EQ(loop.status, 0);
  EXPECT_EQ(loop.body, "");
  EXPECT_EQ(loop.headers, "");
  EXPECT_LT(SecondsSince(start), 5.0);
  // Two logged requests for /from and /to, then 11 for the loop: the first request and 10 followed
  // hops, after which the next redirect passes the limit.
  EXPECT_EQ(Log().size(), 2u + 11u);

  // The switch lasts on the object; with it off, the 302 response itself is the result, body and
  // Location header included.
  req.SetOption(kOptionEnableRedirects, 0);
  const Response kept = Fetch(req, "GET", "http://img.quorvel.example/from");
  EXPECT_EQ(kept.status, 302);
  EXPECT_EQ(kept.body, "moved");
  EXPECT_NE(kept.headers.find("Location: https://pic.quorvel.example/to"), std::string::npos);
}

TEST_F(CurlHttpRequestTest, NoProgressLimitsEndStalledRequests) {
  shop().AddRoutes(R"([{"path":"/late","delay_ms":4000,"body":"late"},
                      {"path":"/stall","body_size":5000,"stall_after":1000,"stall_ms":4000},
                      {"path":"/slow","body_size":5000,"delay_ms":600,
                       "stall_after":1000,"stall_ms":600}])");
  struct Case {
    const char* path;
    int status;
    // atLeast and atMost bound the seconds Fetch measured. For /slow the shop waits 0.6 s before
    // answering and again 0.6 s after 1000 bytes, each wait below the 1 s limit, and 1.1 leaves a
    // little margin under their sum.
    double atLeast, atMost;
  } cases[] = {
      // Headers later than the 1 s receive limit.
      {"/late", 0, 0.95, 1.5},
      // The body stops for longer than the limit.
      {"/stall", 0, 0.95, 1.5},
      // Two pauses below the limit: 1.2 s in all, and still a success.
      {"/slow", 200, 1.1, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CurlHttpRequest req;
    // All limits at 1 s: the set-up may take the longer of resolve and connect, and send and
    // receive end the request after 1 s without progress.
    req.SetTimeouts(1000, 1000, 1000, 1000);
    const Response r = Fetch(req, "GET", std::string("http://img.quorvel.example") + c.path);
    std::printf("[ timing   ] %s ended after %.3f s (status %d)\n", c.path, r.seconds, r.status);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.status == 200 ? ShopPattern(5000) : "");
    EXPECT_GE(r.seconds, c.atLeast);
    EXPECT_LE(r.seconds, c.atMost);
  }
}

TEST_F(CurlHttpRequestTest, CutBodiesFailAndErrorStatusesKeepTheirBodies) {
  // /reset drops the connection after 5000 of 20000 bytes and /short announces 4000 bytes but
  // sends 1000; both must fail with nothing kept.
  shop().AddRoutes(R"([{"path":"/reset","body_size":20000,"reset_after":5000},
                      {"path":"/short","body_size":1000,"content_length":4000},
                      {"path":"/missing","status":404,"body":"no such picture"},
                      {"path":"/broken","status":500,"body":"server broke"}])");
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/reset", 0, ""},
      {"/short", 0, ""},
      {"/missing", 404, "no such picture"},
      {"/broken", 500, "server broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CurlHttpRequest req;
    const Response r = Fetch(req, "GET", std::string("http://img.quorvel.example") + c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    // The header block is empty exactly when the request failed: 404 and 500 are answers, not
    // failures, and keep their headers and body.
    EXPECT_EQ(r.headers.empty(), c.status == 0);
  }
}

TEST_F(CurlHttpRequestTest, EncodesGbkAddresses) {
  shop().AddRoutes(R"([{"path":"/%E4%B8%BB%E5%9B%BE/a%20b.jpg","body":"found"}])");
  CurlHttpRequest req;
  const Response r =
      Fetch(req, "GET", "http://img.quorvel.example/\xD6\xF7\xCD\xBC/a b.jpg" /* 主图 */);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "found");
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  // The target must arrive converted: the GBK bytes turned into UTF-8 and percent-encoded, and the
  // blank sent as %20.
  EXPECT_EQ(log[0].target, "/%E4%B8%BB%E5%9B%BE/a%20b.jpg");
}

TEST_F(CurlHttpRequestTest, BadRequestsFailQuietly) {
  // Every case must fail without reaching the shop: malformed addresses, a scheme other than http
  // or https, a port above 65535, a method token that is empty or holds a blank, and the
  // asynchronous mode.
  struct Case {
    const char* name;
    const char* method;
    const char* url;
    bool async;
  } cases[] = {
      {"empty address", "GET", "", false},
      {"no scheme", "GET", "img.quorvel.example/a", false},
      {"other scheme", "GET", "ftp://img.quorvel.example/a", false},
      {"no host", "GET", "http://", false},
      {"blank in host", "GET", "http://img quorvel.example/a", false},
      {"port out of range", "GET", "http://img.quorvel.example:99999/a", false},
      {"method with blank", "GE T", "http://img.quorvel.example/a", false},
      {"empty method", "", "http://img.quorvel.example/a", false},
      {"asynchronous", "GET", "http://img.quorvel.example/a", true},
  };
  shop().AddRoutes(R"([{"path":"/a","body":"x"}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurlHttpRequest req;
    req.Open(c.method, c.url, c.async);
    req.SetRequestHeader("Accept", "*/*");
    req.Send("");
    EXPECT_EQ(req.Status(), 0);
    EXPECT_TRUE(req.ResponseBody().empty());
    EXPECT_EQ(req.GetAllResponseHeaders(), "");
  }
  // Send without Open fails the same way.
  CurlHttpRequest unopened;
  unopened.Send("body");
  EXPECT_EQ(unopened.Status(), 0);
  // Checked once for all cases: none of them, nor the unopened Send, may reach the shop.
  EXPECT_TRUE(Log().empty());
}

TEST_F(CurlHttpRequestTest, NewObjectsReuseTheOpenConnection) {
  shop().AddRoutes(R"([{"path":"/r","body":"again"}])");
  for (const char* url : {"http://img.quorvel.example/r", "https://img.quorvel.example/r"}) {
    SCOPED_TRACE(url);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/r","body":"again"}])");
    for (int i = 0; i < 3; ++i) {
      // A new object per request, so any connection reuse must come from state shared across
      // objects.
      CurlHttpRequest req;
      EXPECT_EQ(Fetch(req, "GET", url, IgnoreCertificates).body, "again");
    }
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    // Equal connection identifiers show the second and third requests used the first one's
    // connection, over http and over https alike.
    EXPECT_EQ(log[0].conn, log[1].conn);
    EXPECT_EQ(log[1].conn, log[2].conn);
  }
}

TEST_F(CurlHttpRequestTest, RunsOnTwoThreadsAtOnce) {
  shop().AddRoutes(R"([{"path":"/t1","body_size":70000,"delay_ms":30},
                      {"path":"/t2","body_size":90000,"delay_ms":30}])");
  std::atomic<int> good{0};
  auto work = [&good](const char* url, std::size_t size) {
    for (int i = 0; i < 10; ++i) {
      // The factory's default product is the libcurl request, as the factory test below checks.
      auto req = CreateHttpRequest();
      const Response r = Fetch(*req, "GET", url, IgnoreCertificates);
      if (r.status == 200 && r.body == ShopPattern(size)) ++good;
    }
  };
  std::thread a(work, "http://img.quorvel.example/t1", 70000);
  std::thread b(work, "https://img.quorvel.example/t2", 90000);
  a.join();
  b.join();
  // Ten requests on each of the two threads, one over http and one over https, so all 20 must
  // succeed with their whole bodies.
  EXPECT_EQ(good.load(), 20);
}

TEST_F(CurlHttpRequestTest, AbortFlagEndsTheRequestWithinASecond) {
  shop().AddRoutes(R"([{"path":"/wait","delay_ms":8000,"body":"late"},
                      {"path":"/drip","body_size":5000,"stall_after":100,"stall_ms":8000},
                      {"path":"/now","body":"now"}])");
  for (const char* path : {"/wait", "/drip"}) {
    SCOPED_TRACE(path);
    std::atomic<bool> stop{false};
    // Registered on this thread, where Fetch runs; the closer thread only raises it after 300 ms.
    SetThreadAbortFlag(&stop);
    std::thread closer([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
    CurlHttpRequest req;
    const Response r = Fetch(req, "GET", std::string("http://img.quorvel.example") + path);
    closer.join();
    std::printf("[ timing   ] abort of %s returned after %.3f s\n", path, r.seconds);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    // The request must end within a second of the flag going up: 0.3 s of waiting plus 1 s.
    EXPECT_LT(r.seconds, 0.3 + 1.0);
    // Once the flag is cleared, requests work again.
    stop = false;
    EXPECT_EQ(Fetch(req, "GET", "http://img.quorvel.example/now").body, "now");
    // Unregistered because stop is local to this loop pass and is destroyed when the pass ends.
    SetThreadAbortFlag(nullptr);
  }
}

// Each logged request as "scheme METHOD target | header lines".
std::vector<std::string> Summary(const std::vector<LoggedRequest>& log) {
  std::vector<std::string> out;
  for (const LoggedRequest& r : log) {
    std::string line = r.scheme + " " + r.method + " " + r.target + " |";
    // Each header line is followed by ';', the form the expected strings use.
    for (const std::string& h : r.HeaderLines()) line += " " + h + ";";
    out.push_back(line);
  }
  return out;
}

TEST_F(CurlHttpRequestTest, UsesCredentialsAndNamedProxies) {
  // The shop's own http port serves as the proxy.
  const std::string proxy = "127.0.0.1:" + std::to_string(shop().HttpPort());
  struct Case {
    const char* name;
    std::string proxy;
    const char* url;
    // proxyAuthHeader adds a caller-set Proxy-Authorization header on top of the credentials.
    // Through the plain proxy the target is the absolute address, and one Proxy-Authorization line
    // is expected whether the header, the credentials or both are given; through the tunnel only
    // the CONNECT carries it; with an http-only list an https address goes direct.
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
    CurlHttpRequest req;
    // An empty proxy means no SetProxy call, so that case runs without a named proxy.
    if (!c.proxy.empty()) req.SetProxy(kProxySettingNamed, c.proxy);
    const Response r = Fetch(req, "GET", c.url, [&](HttpRequest& q) {
      IgnoreCertificates(q);
      q.SetCredentials("u", "pw", c.credentialTarget);
      if (c.proxyAuthHeader) q.SetRequestHeader("Proxy-Authorization", "Basic dTpwdw==");
    });
    EXPECT_EQ(r.body, "via");
    EXPECT_EQ(Summary(Log()), c.log);
  }
}

TEST_F(CurlHttpRequestTest, ProxyVariablesApplyWithoutSetProxy) {
  shop().AddRoutes(R"([{"path":"/env","body":"env"}])");
  // The variable names the shop as proxy; proxied.quorvel.example is reachable only through it.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(shop().HttpPort())).c_str(), 1);
  CurlHttpRequest viaEnvironment;
  EXPECT_EQ(Fetch(viaEnvironment, "GET", "http://proxied.quorvel.example/env").body, "env");
  CurlHttpRequest direct;
  // Setting 1 is a direct connection, so the variable still set must be ignored and the shop logs
  // the origin form /env.
  direct.SetProxy(1, "");
  EXPECT_EQ(Fetch(direct, "GET", "http://img.quorvel.example/env").body, "env");
  // Cleared before the assertions, since a failing ASSERT returns early and would leave the
  // variable for later tests.
  ClearProxyVariables();
  const auto log = Log();
  ASSERT_EQ(log.size(), 2u) << shop().Log();
  EXPECT_EQ(log[0].target, "http://proxied.quorvel.example/env");
  EXPECT_EQ(log[1].target, "/env");
}

// Every call is a stub; Status returns 299 so the test can tell the fake from a real request.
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

TEST(HttpRequestFactoryTest, TestsMayReplaceTheFactory) {
  SetHttpRequestFactory([] { return std::make_unique<FakeRequest>(); });
  auto fake = CreateHttpRequest();
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->Status(), 299);
  // Passing nullptr restores the default factory; without it the fake would serve later tests that
  // call CreateHttpRequest.
  SetHttpRequestFactory(nullptr);
  auto real = CreateHttpRequest();
  EXPECT_NE(dynamic_cast<CurlHttpRequest*>(real.get()), nullptr);
}

}  // namespace
}  // namespace qv
