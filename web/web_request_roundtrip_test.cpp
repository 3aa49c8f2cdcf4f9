// The two request routines end to end: WebRequestCom over the libcurl
// request object and WebRequestInet / FetchPageText over the libcurl handle
// layer, against the local test shop over HTTP and HTTPS. What both
// routines do alike runs against each of them through one adapter; what
// only one of them does follows in a suite of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/net.h"
#include "testing/raw_client.h"
#include "testing/shop_log.h"
#include "testing/shop_suite.h"
#include "testing/test_shop.h"
#include "web/connection_cache.h"
#include "web/session.h"
#include "web/transfer_outcome.h"
#include "web/web_request_com.h"
#include "web/web_request_inet.h"

namespace qv {
namespace {

using qv::testing::LoggedRequest;
using qv::testing::ShopPattern;
using Clock = std::chrono::steady_clock;

constexpr char kHost[] = "www.quorvel.example";
constexpr char kAgentLine[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Standard Base64 of bytes, for the shop's body_b64 field.
std::string ToBase64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                       static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A loopback port that nothing listens on.
int ClosedPort() { return testing::RefusingPort(); }

// A host whose name is refused before any lookup: a label of 64 characters
// is one more than a name may have, so the test waits for no name server.
const std::string kUnresolvableHost = std::string(64, 'q') + ".quorvel.example";

enum class Routine { kCom, kInet };

void PrintTo(Routine r, std::ostream* os) {
  *os << (r == Routine::kCom ? "WebRequestCom" : "WebRequestInet");
}

// The options both routines take.
struct Call {
  RequestMethod method = RequestMethod::kGet;
  Text postText = {};
  Text* cookies = nullptr;
  Text extraHeaders = {};
  bool noRedirect = false;
  std::optional<bool> autoMergeCookies = std::nullopt;
  // WebRequestCom's timeoutSeconds; WebRequestInet's timeoutMs, in seconds.
  int limitSeconds = 0;
  // The session the call runs on; null: the suite's.
  Session* session = nullptr;
};

// What one call gave back through its result and outputs.
struct Result {
  std::string body;
  // WebRequestCom's status output; WebRequestInet's outcome status.
  int status = -1;
  Text headers = "unset";
  Text responseCookies = "unset";
  TransferOutcome outcome{TransferError::kOther, -1};
  double seconds = 0;
};

Result CallRoutine(Session& session, Routine routine, std::string_view url, const Call& call = {}) {
  Result r;
  const auto start = Clock::now();
  if (routine == Routine::kCom) {
    r.body = AsString(WebRequestCom(url, {.method = call.method,
                                          .postText = call.postText,
                                          .cookies = call.cookies,
                                          .responseCookies = &r.responseCookies,
                                          .extraHeaders = call.extraHeaders,
                                          .responseHeaders = &r.headers,
                                          .statusCode = &r.status,
                                          .noRedirect = call.noRedirect,
                                          .timeoutSeconds = call.limitSeconds,
                                          .session = &session,
                                          .autoMergeCookies = call.autoMergeCookies,
                                          .outcome = &r.outcome}));
  } else {
    r.body = AsString(WebRequestInet(url, {.method = call.method,
                                           .postText = call.postText,
                                           .cookies = call.cookies,
                                           .responseCookies = &r.responseCookies,
                                           .extraHeaders = call.extraHeaders,
                                           .responseHeaders = &r.headers,
                                           .noRedirect = call.noRedirect,
                                           .autoMergeCookies = call.autoMergeCookies,
                                           .inet = &session.Inet(),
                                           .timeoutMs = call.limitSeconds * 1000,
                                           .outcome = &r.outcome}));
    r.status = r.outcome.status;
  }
  r.seconds = SecondsSince(start);
  return r;
}

// The header block a routine hands back for a response: WebRequestCom the
// lines after the status line, WebRequestInet the whole raw block.
Text Block(Routine routine, std::string_view statusLine, std::string_view lines) {
  if (routine == Routine::kCom) return Text(lines);
  return std::string(statusLine) + "\r\n" + std::string(lines) + "\r\n\r\n";
}

// What a routine hands back when no header block can be had:
// WebRequestInet leaves its 5,000-byte buffer of blanks untouched.
Text NoBlock(Routine routine) {
  return routine == Routine::kCom ? Text() : Text(std::string(5000, ' '));
}

std::string Url(bool secure, std::string_view path) {
  return std::string(secure ? "https://" : "http://") + kHost + std::string(path);
}

// Names that reach the shop: kHost and one its certificate does not name
// on its own port, and one on the port with the expired certificate.
constexpr char kUnnamedHost[] = "shop.example";
constexpr char kExpiredHost[] = "expired.quorvel.example";

class RoundTripSuite : public testing::ShopSuite {
 protected:
  static void SetUpTestSuite() {
    StartShop({kHost, kUnnamedHost});
    RouteToExpiredShop(kExpiredHost);
  }
};

class WebRequestRoundTripTest : public RoundTripSuite,
                                public ::testing::WithParamInterface<Routine> {
 protected:
  Result Request(std::string_view url, const Call& call = {}) {
    return CallRoutine(call.session != nullptr ? *call.session : session(), GetParam(), url, call);
  }
  bool com() const { return GetParam() == Routine::kCom; }
};

// Every byte value, zeros included, three times.
std::string EveryByte() {
  std::string binary;
  for (int round = 0; round < 3; ++round) {
    for (int b = 255; b >= 0; --b) binary += static_cast<char>(b);
  }
  return binary;
}
const char kGbkPage[] = "<p>\xD6\xF7\xCD\xBC</p>" /* <p>主图</p> */;

// Bodies of every byte value, of GBK text, of many 1,024-byte pieces (plain
// and chunked) and of nothing.
std::string BodyRoutes() {
  return R"([{"path":"/bin","body_b64":")" + ToBase64(EveryByte()) + R"("},
             {"path":"/gbk.html","body_b64":")" +
         ToBase64(kGbkPage) + R"("},
             {"path":"/big.jpg","body_size":300000},
             {"path":"/chunked","body_size":70000,"chunked":true,"chunk_size":3000},
             {"path":"/empty","body":""}])";
}

TEST_P(WebRequestRoundTripTest, BodiesArriveByteForByte) {
  shop().AddRoutes(BodyRoutes());
  const std::string binary = EveryByte();
  const std::string gbk = kGbkPage;
  const std::string big = ShopPattern(300000);
  const std::string chunked = ShopPattern(70000);
  struct Case {
    const char* path;
    const std::string& body;
  } cases[] = {{"/bin", binary},
               {"/gbk.html", gbk},
               {"/big.jpg", big},
               {"/chunked", chunked},
               {"/empty", ""}};
  for (bool secure : {false, true}) {
    for (const Case& c : cases) {
      const std::string url = Url(secure, c.path);
      SCOPED_TRACE(url);
      const Result r = Request(url);
      EXPECT_EQ(r.status, 200);
      EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes";
    }
  }
}

TEST_P(WebRequestRoundTripTest, ErrorStatusesKeepTheirBodiesAndRawHeaders) {
  shop().AddRoutes(R"([{"path":"/ok","body":"fine","headers":[["X-Shop","yes"]]},
                      {"path":"/missing","status":404,"body":"not here"},
                      {"path":"/broken","status":500,"body":"broke","headers":[["X-Err","1"]]}])");
  struct Case {
    const char* path;
    int status;
    const char* body;
    const char* statusLine;
    // The header lines after the status line, CRLF-separated.
    const char* lines;
  } cases[] = {
      {"/ok", 200, "fine", "HTTP/1.1 200 OK",
       "X-Shop: yes\r\nContent-Type: application/octet-stream\r\nContent-Length: 4"},
      {"/missing", 404, "not here", "HTTP/1.1 404 Not Found",
       "Content-Type: application/octet-stream\r\nContent-Length: 8"},
      {"/broken", 500, "broke", "HTTP/1.1 500 Internal Server Error",
       "X-Err: 1\r\nContent-Type: application/octet-stream\r\nContent-Length: 5"},
  };
  for (bool secure : {false, true}) {
    for (const Case& c : cases) {
      const std::string url = Url(secure, c.path);
      SCOPED_TRACE(url);
      const Result r = Request(url);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.headers, Block(GetParam(), c.statusLine, c.lines));
      EXPECT_EQ(r.responseCookies, "");
    }
  }
}

// The lines each routine sends for a GET of /h, after the Host line.
std::vector<std::string> GetLines(Routine routine, bool secure) {
  const std::string referer = "Referer: " + Url(secure, "/h");
  if (routine == Routine::kCom)
    return {"Accept: */*", referer, "Accept-Language: zh-cn", kAgentLine};
  return {kAgentLine, "Accept: */*", referer, "Accept-Language: zh-cn"};
}

TEST_P(WebRequestRoundTripTest, SendsExactlyTheRoutinesHeaderLines) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    bool secure;
    RequestMethod method;
    const char* extraHeaders;
    const char* postText;
    // After the Host line; a routine without lines here does not run the case.
    std::optional<Lines> com, inet;
  } cases[] = {
      {"get", false, RequestMethod::kGet, "", "", GetLines(Routine::kCom, false),
       GetLines(Routine::kInet, false)},
      {"get https", true, RequestMethod::kGet, "", "", GetLines(Routine::kCom, true),
       GetLines(Routine::kInet, true)},
      {"method 9 is a get", false, static_cast<RequestMethod>(9), "", "",
       GetLines(Routine::kCom, false), GetLines(Routine::kInet, false)},
      {"post with extra lines", false, RequestMethod::kPost, "x-token: 7\r\nconnection: keep-alive",
       "a=1&b=2",
       Lines{"X-Token: 7", "Accept: */*", "Referer: http://www.quorvel.example/h",
             "Accept-Language: zh-cn", kAgentLine,
             "Content-Type: application/x-www-form-urlencoded", "Content-Length: 7"},
       std::nullopt},
      {"post with agent", false, RequestMethod::kPost, "user-agent: Shopper/2", "a=1", std::nullopt,
       Lines{"User-Agent: Shopper/2", "Accept: */*", "Referer: http://www.quorvel.example/h",
             "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
             "Content-Length: 3"}},
  };
  for (const Case& c : cases) {
    const std::optional<Lines>& sent = com() ? c.com : c.inet;
    if (!sent) continue;
    SCOPED_TRACE(c.name);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
    const Result r =
        Request(Url(c.secure, "/h"),
                {.method = c.method, .postText = c.postText, .extraHeaders = c.extraHeaders});
    EXPECT_EQ(r.body, "ok");
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    Lines want = {std::string("Host: ") + kHost};
    want.insert(want.end(), sent->begin(), sent->end());
    EXPECT_EQ(log[0].HeaderLines(), want);
    EXPECT_EQ(log[0].method, c.method == RequestMethod::kPost ? "POST" : "GET");
    EXPECT_EQ(log[0].body, c.method == RequestMethod::kPost ? c.postText : "");
  }
}

TEST_P(WebRequestRoundTripTest, CookiesOfTheShopMergeIntoTheCallersText) {
  const std::string afterLogin = "sid=abc; lang=zh; a=0";
  const std::string afterCart = "sid=def; cart=3; lang=zh; a=0";
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/login","body":"in","headers":[
                           ["Set-Cookie","sid=abc; path=/"],["set-cookie","lower=1"],
                           ["Set-Cookie","lang=zh"]]},
                        {"path":"/cart","body":"cart","headers":[
                           ["Set-Cookie","sid=def; HttpOnly"],["Set-Cookie","cart=3; path=/"]]}])");
    Text cookies = "a=0";
    for (const char* path : {"/login", "/cart"}) {
      EXPECT_EQ(Request(Url(secure, path), {.cookies = &cookies}).responseCookies, cookies) << path;
    }
    EXPECT_EQ(cookies, afterCart);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    std::vector<std::string> sentCookies;
    for (const LoggedRequest& r : log) {
      for (const auto& [n, v] : r.headers) {
        if (n == "Cookie") sentCookies.push_back(v);
      }
    }
    EXPECT_EQ(sentCookies, (std::vector<std::string>{"a=0", afterLogin}));

    // Without merging the caller's text stays and only the response's
    // cookies come back.
    Text kept = "a=0";
    EXPECT_EQ(Request(Url(secure, "/login"), {.cookies = &kept, .autoMergeCookies = false})
                  .responseCookies,
              "sid=abc; lang=zh");
    EXPECT_EQ(kept, "a=0");
  }
}

// A shop that speaks HTTP/2 gets the same request lines, in the same
// order, with their names in lower case and the host as the request's
// authority; its answer reads as an HTTP/1.1 one, but for the status line.
// Every Set-Cookie counts there, as HTTP/2 writes every name in lower case.
// Asked for HTTP/1.1 only, the routines do not offer HTTP/2.
TEST_P(WebRequestRoundTripTest, Http2ShopGetsTheSameRequestAndAnswersAlike) {
  const std::string routes = R"([{"path":"/h","body":"ok","headers":[["X-Shop","yes"],
                                  ["Set-Cookie","sid=abc; path=/"],["set-cookie","lower=1"]]}])";
  shop().AddRoutes(routes);
  Text cookies;
  const Result plain = Request(Url(true, "/h"), {.cookies = &cookies});
  ASSERT_EQ(plain.body, "ok");
  EXPECT_EQ(plain.responseCookies, "sid=abc");
  const auto plainLog = Log();
  ASSERT_EQ(plainLog.size(), 1u);
  EXPECT_EQ(plainLog[0].version, "HTTP/1.1");

  for (const bool offer : {true, false}) {
    SCOPED_TRACE(offer ? "HTTP/2 offered" : "HTTP/1.1 only");
    shop().Reset();
    shop().Settings(R"({"http2": true})");
    shop().AddRoutes(routes);
    SessionSettings settings = ShopSettings();
    settings.offerHttp2 = offer;
    Session offering(std::move(settings));
    Text more;
    Result r;
    {
      // A new connection: the one kept from before speaks HTTP/1.1.
      ConnectionCache fresh;
      const ConnectionCacheScope useFresh(fresh);
      r = Request(Url(true, "/h"), {.cookies = &more, .session = &offering});
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    if (!offer) {
      EXPECT_EQ(log[0].version, "HTTP/1.1");
      EXPECT_EQ(log[0].HeaderLines(), plainLog[0].HeaderLines());
      continue;
    }
    EXPECT_EQ(log[0].version, "HTTP/2");
    EXPECT_EQ(log[0].host, kHost);
    std::vector<std::string> want;
    for (const auto& [name, value] : plainLog[0].headers) {
      if (name == "Host") continue;
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      want.push_back(lower + ": " + value);
    }
    EXPECT_EQ(log[0].HeaderLines(), want);
    EXPECT_EQ(r.responseCookies, "sid=abc; lower=1");
    EXPECT_EQ(r.headers,
              Block(GetParam(), "HTTP/2 200 ",
                    "X-Shop: yes\r\nSet-Cookie: sid=abc; path=/\r\nSet-Cookie: lower=1\r\n"
                    "Content-Type: application/octet-stream\r\nContent-Length: 2"));
  }
}

TEST_P(WebRequestRoundTripTest, RedirectsAreFollowedUnlessSwitchedOff) {
  shop().AddRoutes(R"([{"path":"/old","redirect":"/new","body":"moved"},
                      {"path":"/new","body":"arrived","headers":[["X-Final","1"]]}])");
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    const Result followed = Request(Url(secure, "/old"));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(followed.headers,
              Block(GetParam(), "HTTP/1.1 200 OK",
                    "X-Final: 1\r\nContent-Type: application/octet-stream\r\nContent-Length: 7"));
    const Result stopped = Request(Url(secure, "/old"), {.noRedirect = true});
    EXPECT_EQ(stopped.status, 302);
    EXPECT_EQ(stopped.body, "moved");
    EXPECT_EQ(
        stopped.headers,
        Block(GetParam(), "HTTP/1.1 302 Found",
              "Location: /new\r\nContent-Type: application/octet-stream\r\nContent-Length: 5"));
  }
}

// Every HTTPS answer, also one a redirect leads to, comes from a server
// whose certificate is trusted, names the host and is in its validity
// period; a failed check is a failure of its own that says why. Only
// giving up the checks takes any answer.
TEST_P(WebRequestRoundTripTest, CertificatesAreChecked) {
  shop().AddRoutes(R"([{"path":"/a","body":"secret"},
                      {"path":"/to-https","redirect":"https://www.quorvel.example/a"}])");
  const std::string shopCert = shop().CertPath();
  const std::string expiredCert = shop().ExpiredCertPath();
  struct Row {
    const char* name;
    TlsTrust trust;
    std::string url;
    const char* detail;  // a piece of what the TLS library says; null: accepted
  };
  const std::string plainToSecure = std::string("http://") + kHost + "/to-https";
#ifdef _WIN32
  const char* expiredWords = "NOT_TIME_VALID";
#else
  const char* expiredWords = "expired";
#endif
  const Row rows[] = {
      {"issuer unknown", {}, Url(true, "/a"), "certificate"},
      {"issuer unknown after a redirect", {}, plainToSecure, "certificate"},
      {"name not in the certificate",
       {.checkCertificates = true, .extraAuthorities = shopCert},
       std::string("https://") + kUnnamedHost + "/a",
       "shop.example"},
      {"expired",
       {.checkCertificates = true, .extraAuthorities = expiredCert},
       std::string("https://") + kExpiredHost + "/a",
       expiredWords},
      {"trusted authority",
       {.checkCertificates = true, .extraAuthorities = shopCert},
       Url(true, "/a"),
       nullptr},
      {"trusted authority after a redirect",
       {.checkCertificates = true, .extraAuthorities = shopCert},
       plainToSecure,
       nullptr},
      {"checks given up, issuer unknown",
       {.checkCertificates = false, .extraAuthorities = ""},
       Url(true, "/a"),
       nullptr},
      {"checks given up, expired",
       {.checkCertificates = false, .extraAuthorities = ""},
       std::string("https://") + kExpiredHost + "/a",
       nullptr},
      {"checks given up, name not in it",
       {.checkCertificates = false, .extraAuthorities = ""},
       std::string("https://") + kUnnamedHost + "/a",
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SessionSettings settings = ShopSettings();
    settings.trust = row.trust;
    Session trusting(std::move(settings));
    const Result r = Request(row.url, {.session = &trusting});
    if (row.detail == nullptr) {
      EXPECT_EQ(r.outcome.error, TransferError::kNone);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, "secret");
    } else if (!row.trust.extraAuthorities.empty() || !testing::RunningUnderWine()) {
      // wine's Schannel takes any issuer when it checks against the
      // system's store alone; the chain, the name and the dates it checks
      // against given authorities.
      EXPECT_EQ(r.outcome.error, TransferError::kCertificate);
      EXPECT_NE(r.outcome.detail.find(row.detail), std::string::npos) << r.outcome.detail;
      EXPECT_EQ(r.body, "");
    }
  }
}

// A redirect loop ends after the first request and ten hops, with nothing
// returned.
TEST_P(WebRequestRoundTripTest, RedirectLoopEndsEmpty) {
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/loop","redirect":"/loop","body":"again"}])");
    const Result r = Request(Url(secure, "/loop"));
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.headers, NoBlock(GetParam()));
    EXPECT_EQ(r.responseCookies, "");
    EXPECT_EQ(Log().size(), 11u);
  }
}

// Each fault of the shop, and what each routine makes of it, both with 1 s
// limits: WebRequestCom gives all or nothing, WebRequestInet the body as far
// as it arrived.
TEST_P(WebRequestRoundTripTest, FaultsHaveTheirDefinedOutcome) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  shop().AddRoutes(R"([
      {"path":"/stall","body_size":5000,"stall_after":1000,"stall_ms":10000},
      {"path":"/reset","body_size":50000,"reset_after":20000},
      {"path":"/short","body_size":2000,"content_length":5000},
      {"path":"/pad","body":"b","header_pad":6000,"headers":[["Set-Cookie","big=1; path=/"]]}])");
  struct Case {
    const char* name;
    std::string url;
    // WebRequestCom.
    int comStatus;
    std::size_t comBody;
    // WebRequestInet: the body is a prefix of the pattern of this size range.
    std::size_t inetMin, inetMax;
    bool inetHeadersBlank;
    double maxSeconds;
  } cases[] = {
      // Well under the stall: the 1 s limit cut it short, whatever the
      // connection and the handshake took on a busy machine.
      {"stall past the time-out", Url(false, "/stall"), 0, 0, 1000, 1000, false, 5.0},
      {"stall over https", Url(true, "/stall"), 0, 0, 1000, 1000, false, 5.0},
      // Bytes in flight when the reset arrives may be lost.
      {"reset mid-body", Url(false, "/reset"), 0, 0, 0, 20000, false, 1.0},
      {"reset over https", Url(true, "/reset"), 0, 0, 0, 20000, false, 1.0},
      {"shorter than announced", Url(false, "/short"), 0, 0, 2000, 2000, false, 1.0},
      {"header block over 5,000 bytes", Url(false, "/pad"), 200, 1, 1, 1, true, 1.0},
      {"unknown host", "http://" + kUnresolvableHost + "/x", 0, 0, 0, 0, true, 1.0},
      {"nothing listening", closed, 0, 0, 0, 0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Request(c.url, {.limitSeconds = 1});
    std::printf("[ timing   ] %s: %zu bytes, status %d, %.3f s\n", c.name, r.body.size(), r.status,
                r.seconds);
    EXPECT_LE(r.seconds, c.maxSeconds);
    if (com()) {
      EXPECT_EQ(r.status, c.comStatus);
      EXPECT_EQ(r.body.size(), c.comBody);
      if (c.comStatus == 0) {
        EXPECT_EQ(r.headers, "");
        EXPECT_EQ(r.responseCookies, "");
      }
    } else {
      EXPECT_GE(r.body.size(), c.inetMin);
      EXPECT_LE(r.body.size(), c.inetMax);
      if (c.inetHeadersBlank) {
        EXPECT_EQ(r.headers, NoBlock(Routine::kInet));
      } else {
        EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 200 OK\r\n")) << r.headers.substr(0, 80);
        EXPECT_TRUE(r.body == ShopPattern(r.body.size()));
      }
      EXPECT_EQ(r.responseCookies, "");
    }
  }

  // The oversized header block comes back whole through WebRequestCom, with
  // its cookie; through the handle layer neither the block nor the cookie
  // is seen.
  if (com()) {
    const Result r = Request(Url(true, "/pad"), {.limitSeconds = 1});
    EXPECT_EQ(r.body, "b");
    EXPECT_EQ(r.status, 200);
    EXPECT_GT(r.headers.size(), 5900u);
    EXPECT_TRUE(r.headers.starts_with(
        "Set-Cookie: big=1; path=/\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: 1\r\nX-Pad-0: pp"))
        << r.headers.substr(0, 200);
    EXPECT_EQ(r.responseCookies, "big=1");
  } else {
    Text cookies = "a=0";
    const Result r = Request(Url(true, "/pad"), {.cookies = &cookies, .limitSeconds = 1});
    EXPECT_EQ(r.body, "b");
    EXPECT_EQ(r.headers, NoBlock(Routine::kInet));
    EXPECT_EQ(r.responseCookies, "a=0");
    EXPECT_EQ(cookies, "a=0");
  }
}

// Why an answer was not whole, as both routines report it, and what they
// make of a body the shop compresses unasked.
TEST_P(WebRequestRoundTripTest, TellsWhyAnAnswerWasNotWhole) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  // Thirty short header lines, for a header block that drips in.
  std::string shortLines;
  for (int i = 0; i < 30; ++i) {
    shortLines += std::string(i > 0 ? "," : "") + R"(["X-)" + std::to_string(i) + R"(","1"])";
  }
  shop().AddRoutes(R"([
      {"path":"/ok","body_size":3000},
      {"path":"/gzip","body_size":3000,"gzip":true},
      {"path":"/deflate","body_size":3000,"deflate":true},
      {"path":"/coded","body":"abc","headers":[["Content-Encoding","x-qv"]]},
      {"path":"/missing","status":404,"body":"none"},
      {"path":"/stall","body_size":5000,"stall_after":1000,"stall_ms":3000},
      {"path":"/drip","body_size":3000,"drip_ms":20},
      {"path":"/head-drip","body_size":3000,"header_drip_ms":100,"headers":[)" +
                   shortLines + R"(]},
      {"path":"/reset","body_size":50000,"reset_after":20000},
      {"path":"/short","body_size":2000,"content_length":5000},
      {"path":"/loop","redirect":"http://www.quorvel.example/loop"},
      {"path":"/big-head","body_size":3000,"header_pad":200000},
      {"path":"/huge-head","body_size":3000,"header_pad":400000},
      {"path":"/long-line","body_size":3000,"headers":[["X-Long",")" +
                   std::string(150 * 1024, 'p') + R"("]]}])");
  struct Case {
    std::string url;
    TransferError error;
    int status;
    bool wholePattern;  // the body is the 3000-byte pattern
  } cases[] = {
      {Url(false, "/ok"), TransferError::kNone, 200, true},
      {Url(true, "/gzip"), TransferError::kNone, 200, true},
      {Url(false, "/deflate"), TransferError::kNone, 200, true},
      {Url(false, "/coded"), TransferError::kBadEncoding, 200, false},
      {Url(false, "/missing"), TransferError::kNone, 404, false},
      {Url(false, "/stall"), TransferError::kTimeout, 200, false},
      {Url(false, "/drip"), TransferError::kTooSlow, 200, false},
      // Header lines count towards the floor: a block dripping in is too slow.
      {Url(false, "/head-drip"), TransferError::kTooSlow, 0, false},
      {Url(true, "/reset"), TransferError::kReset, 200, false},
      {Url(false, "/short"), TransferError::kTruncated, 200, false},
      {Url(false, "/loop"), TransferError::kTooManyRedirects, 0, false},
      // Header blocks: large but taken; over libcurl's 300 KB in all; one
      // line over its 100 KB.
      {Url(false, "/big-head"), TransferError::kNone, 200, true},
      {Url(false, "/huge-head"), TransferError::kHeaderTooLarge, 0, false},
      {Url(true, "/long-line"), TransferError::kHeaderTooLarge, 0, false},
      {closed, TransferError::kConnect, 0, false},
      {"http://" + kUnresolvableHost + "/x", TransferError::kResolve, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A floor of 2 KB/s over half a second catches the drip quickly; the
    // other answers keep the usual floor, so that a shop slow to answer on a
    // busy machine is not taken for a drip.
    SessionSettings settings = ShopSettings();
    if (c.error == TransferError::kTooSlow) {
      settings.speedFloor = {.bytesPerSecond = 2048, .windowMs = 500};
    }
    Session session(std::move(settings));
    // The same 1 s limits for both: WebRequestCom's time-out, and the
    // handle layer's on its request handle.
    const Result r = Request(c.url, {.limitSeconds = 1, .session = &session});
    EXPECT_EQ(r.outcome.error, c.error);
    EXPECT_EQ(r.outcome.status, c.status);
    if (c.wholePattern) {
      EXPECT_TRUE(r.body == ShopPattern(3000));
    }
  }
  // Decoding asked for nothing: no request named a coding.
  for (const LoggedRequest& r : Log()) {
    for (const auto& [name, value] : r.headers) EXPECT_NE(name, "Accept-Encoding") << value;
  }
}

// A secure connection the shop resets inside its handshake is a reset, a
// passing fault like any other; one whose handshake cannot succeed (a plain
// HTTP server answering) stays a secure-connection failure.
TEST_P(WebRequestRoundTripTest, ResetInTheHandshakeIsAReset) {
  shop().AddRoutes(R"([{"path":"/ok","body":"ok"}])");
  const std::string plainPort = "https://127.0.0.1:" + std::to_string(shop().HttpPort()) + "/ok";
  // The shop takes one connection at a time: this one holds it, or one an
  // earlier request left open does (and this one is reset).
  shop().Settings(R"({"max_connections": 1})");
  testing::RawClient holder(shop().HttpPort());
  ASSERT_TRUE(holder.Send("GET /ok HTTP/1.1\r\nHost: www.quorvel.example\r\n\r\n"));
  holder.ReadResponse(5000);
  // New connections, not those the thread keeps from earlier requests.
  ConnectionCache fresh;
  const ConnectionCacheScope useFresh(fresh);
  struct Case {
    std::string url;
    TransferError error;
  } cases[] = {
      {Url(true, "/ok"), TransferError::kReset},
      // wine's Schannel waits for more of the handshake after the plain
      // answer and then meets the close, which is all it reports.
      {plainPort, testing::RunningUnderWine() ? TransferError::kReset : TransferError::kTls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Result r = Request(c.url, {.limitSeconds = 5});
    EXPECT_EQ(r.outcome.error, c.error);
    EXPECT_EQ(r.outcome.status, 0);
  }
}

// A shop's redirect may not lead a request into the machine or its local
// network. The shop's names all lead to the local shop, as the first
// request's did, so redirects between them go on; so do redirects of a
// request that went to a local address itself.
TEST_P(WebRequestRoundTripTest, RefusesRedirectsToPrivateAddresses) {
  const std::string local = "http://127.0.0.1:" + std::to_string(shop().HttpPort());
  const std::string routes = R"([{"path":"/to-local","redirect":")" + local + R"(/ok"},
                                  {"path":"/to-name","redirect":"http://shop.example/ok"},
                                  {"path":"/ok","body":"fine"}])";
  struct Case {
    std::string url;
    TransferError error;
    std::size_t requests;  // as the shop logs them
  } cases[] = {
      {Url(false, "/to-local"), TransferError::kPrivateRedirect, 1},
      {Url(true, "/to-local"), TransferError::kPrivateRedirect, 1},
      {Url(false, "/to-name"), TransferError::kNone, 2},
      {local + "/to-local", TransferError::kNone, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    shop().Reset();
    shop().AddRoutes(routes);
    const Result r = Request(c.url, {.limitSeconds = 5});
    EXPECT_EQ(r.outcome.error, c.error);
    EXPECT_EQ(r.body, c.error == TransferError::kNone ? "fine" : "");
    EXPECT_EQ(Log().size(), c.requests);
  }
}

INSTANTIATE_TEST_SUITE_P(Routines, WebRequestRoundTripTest,
                         ::testing::Values(Routine::kCom, Routine::kInet),
                         [](const ::testing::TestParamInfo<Routine>& info) {
                           return info.param == Routine::kCom ? "Com" : "Inet";
                         });

// What only WebRequestCom has: its own time-out and the body sink.
class WebRequestComRoundTripTest : public RoundTripSuite {};

TEST_F(WebRequestComRoundTripTest, TimeoutEndsTheRequestWithinItsBound) {
  shop().AddRoutes(R"([{"path":"/late","delay_ms":3000,"body":"late"}])");
  const Result r = CallRoutine(session(), Routine::kCom, Url(false, "/late"), {.limitSeconds = 1});
  std::printf("[ timing   ] 1 s time-out against a 3 s delay: %.3f s\n", r.seconds);
  EXPECT_LE(r.seconds, 1.0 + 0.8);
  EXPECT_GE(r.seconds, 0.9);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.headers, "");
}

// Takes a body piece by piece, refusing it or a piece when told.
class RecordingSink : public BodySink {
 public:
  bool Begin(int s) override {
    status = s;
    return acceptStatus;
  }
  bool Write(ByteView piece) override {
    if (bytes.size() + piece.size() > failAfter) return false;
    bytes.append(piece.begin(), piece.end());
    ++pieces;
    return true;
  }
  bool acceptStatus = true;
  std::size_t failAfter = SIZE_MAX;
  int status = 0;
  int pieces = 0;
  std::string bytes;
};

TEST_F(WebRequestComRoundTripTest, BodySinkTakesTheBodyAsItArrives) {
  shop().AddRoutes(R"([{"path":"/big","body_size":300000},
                      {"path":"/missing","status":404,"body_size":1000}])");
  {
    RecordingSink sink;
    TransferOutcome outcome;
    const Bytes body = WebRequestCom(
        Url(true, "/big"), {.session = &session(), .bodySink = &sink, .outcome = &outcome});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(outcome.error, TransferError::kNone);
    EXPECT_EQ(sink.status, 200);
    EXPECT_GT(sink.pieces, 1);
    EXPECT_TRUE(sink.bytes == ShopPattern(300000));
  }
  {
    RecordingSink sink;
    sink.acceptStatus = false;
    TransferOutcome outcome;
    WebRequestCom(Url(false, "/missing"),
                  {.session = &session(), .bodySink = &sink, .outcome = &outcome});
    EXPECT_EQ(outcome.error, TransferError::kBodyRefused);
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(sink.bytes, "");
  }
  {
    RecordingSink sink;
    sink.failAfter = 100000;
    TransferOutcome outcome;
    WebRequestCom(Url(false, "/big"),
                  {.session = &session(), .bodySink = &sink, .outcome = &outcome});
    EXPECT_EQ(outcome.error, TransferError::kWriteFailed);
    EXPECT_LE(sink.bytes.size(), 100000u);
  }
}

// FetchPageText: a plain WebRequestInet GET whose body ends at its first
// zero byte, and an empty text on any failure.
class FetchPageTextRoundTripTest : public RoundTripSuite {};

TEST_F(FetchPageTextRoundTripTest, GivesTheBodyUpToItsFirstZeroOrNothing) {
  shop().AddRoutes(BodyRoutes());
  shop().AddRoutes(R"([{"path":"/ok","body":"fine","headers":[["X-Shop","yes"]]},
                      {"path":"/missing","status":404,"body":"not here"},
                      {"path":"/broken","status":500,"body":"broke"},
                      {"path":"/old","redirect":"/new","body":"moved"},
                      {"path":"/new","body":"arrived"},
                      {"path":"/loop","redirect":"/loop","body":"again"}])");
  const std::string binary = EveryByte();
  EXPECT_EQ(binary.find('\0'), 255u);  // the page text of /bin stops there
  // The page text is the body up to its first zero byte.
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/bin", binary},
      {"/gbk.html", kGbkPage},
      {"/big.jpg", ShopPattern(300000)},
      {"/chunked", ShopPattern(70000)},
      {"/empty", ""},
      {"/ok", "fine"},
      {"/missing", "not here"},
      {"/broken", "broke"},
      {"/old", "arrived"},
      {"/loop", ""},
  };
  for (bool secure : {false, true}) {
    for (const Case& c : cases) {
      const std::string url = Url(secure, c.path);
      SCOPED_TRACE(url);
      const std::string text = c.body.substr(0, c.body.find('\0'));
      const Text page = FetchPageText(url, &session().Inet());
      EXPECT_TRUE(page == text) << page.size() << " bytes";
    }
  }
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  for (const std::string& url : {"http://" + kUnresolvableHost + "/x", closed}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(FetchPageText(url, &session().Inet()), "");
  }
}

TEST_F(FetchPageTextRoundTripTest, SendsTheDefaultLines) {
  shop().AddRoutes(R"([{"path":"/h","body":"ok"}])");
  EXPECT_EQ(FetchPageText(Url(false, "/h"), &session().Inet()), "ok");
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].HeaderLines(),
            (std::vector<std::string>{std::string("Host: ") + kHost, kAgentLine, "Accept: */*",
                                      "Referer: http://www.quorvel.example/h",
                                      "Accept-Language: zh-cn"}));
}

}  // namespace
}  // namespace qv
