/*
 * Checks WebRequestCom call by call through a session whose factory makes FakeHttpRequest objects.
 * Each object records every member call as a string such as Open|GET|url|false into calls_, and
 * each test compares the exact sequence or a filtered slice of it. Run clears the log, points the
 * options at the fixture's session and keeps the body in result_, so one test can make several
 * runs. The fake replays response_ as copied when it is made, so tests set response_ before Run.
 * created_ counts the objects asked for, and refuse_ makes the factory return null.
 */
#include "web/web_request_com.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes_ops.h"
#include "web/session.h"

namespace qv {
namespace {

using Calls = std::vector<std::string>;

// The unsigned cast formats the value's bits, so an option value of 0 logs as 0x0.
std::string Hex(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  return buf;
}

// Records every member call, with its arguments, into a log that outlives
// the object ("~" marks its release), and plays back a scripted response.
class FakeHttpRequest : public HttpRequest {
 public:
  // A default Response, with empty body and headers and status 0, stands for what an object
  // reports after a failed Send.
  struct Response {
    Bytes body;
    Text headers;
    int status = 0;
  };

  // log is borrowed and must outlive the object, since the destructor still writes its ~ entry to
  // it.
  FakeHttpRequest(Calls* log, Response response) : log_(log), response_(std::move(response)) {}
  ~FakeHttpRequest() override { log_->push_back("~"); }

  void SetTimeouts(int a, int b, int c, int d) override {
    Log("SetTimeouts|" + std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) +
        "|" + std::to_string(d));
  }
  void SetProxy(int setting, std::string_view proxy) override {
    Log("SetProxy|" + std::to_string(setting) + "|" + std::string(proxy));
  }
  // async is logged as true or false so the tests can check that every open is synchronous.
  void Open(std::string_view method, std::string_view url, bool async) override {
    Log("Open|" + std::string(method) + "|" + std::string(url) + (async ? "|true" : "|false"));
  }
  void SetOption(int option, int value) override {
    Log("SetOption|" + std::to_string(option) + "|" + Hex(value));
  }
  void SetCredentials(std::string_view user, std::string_view password, int target) override {
    Log("SetCredentials|" + std::string(user) + "|" + std::string(password) + "|" +
        std::to_string(target));
  }
  void SetRequestHeader(std::string_view name, std::string_view value) override {
    Log("SetRequestHeader|" + std::string(name) + "|" + std::string(value));
  }
  // Send and SendBytes both log under the Send prefix, so Only(calls, "Send") catches whichever
  // was used; SendBytes keeps embedded zero bytes.
  void Send(std::string_view body) override { Log("Send|" + std::string(body)); }
  void SendBytes(ByteView body) override {
    Log("SendBytes|" + std::string(body.begin(), body.end()));
  }
  // Each read returns a copy of the scripted value, so repeated calls on one object give the same
  // answer.
  Bytes ResponseBody() override {
    Log("ResponseBody");
    return response_.body;
  }
  Text GetAllResponseHeaders() override {
    Log("GetAllResponseHeaders");
    return response_.headers;
  }
  int Status() override {
    Log("Status");
    return response_.status;
  }

 private:
  void Log(std::string call) { log_->push_back(std::move(call)); }

  Calls* log_;
  Response response_;
};

// Keeps matching entries in their order; matching is by prefix, so "Send" also takes "SendBytes|"
// entries.
Calls Only(const Calls& calls, std::string_view prefix) {
  Calls out;
  for (const std::string& c : calls) {
    if (c.starts_with(prefix)) out.push_back(c);
  }
  return out;
}

// Just the header calls, so header tests ignore time-outs, Open and the reads.
Calls HeaderCalls(const Calls& calls) { return Only(calls, "SetRequestHeader|"); }

constexpr std::string_view kUrl = "https://item.quorvel.example/100.html";
// The User-Agent call the default headers make, as the tests expect it.
const std::string kAgentHeader =
    "SetRequestHeader|User-Agent|Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kAcceptHeader = "SetRequestHeader|Accept|*/*";
const std::string kRefererHeader = "SetRequestHeader|Referer|" + std::string(kUrl);
const std::string kLanguageHeader = "SetRequestHeader|Accept-Language|zh-cn";

// A session whose request objects are FakeHttpRequests logging into calls_;
// it counts how many it made.
class WebRequestComTest : public testing::Test {
 protected:
  // Runs one request on the session with a fresh log and returns the calls
  // it made.
  Calls Run(WebRequestComOptions options, std::string_view url = kUrl) {
    // Cleared first so each Run returns only its own calls; response_ and created_ carry over
    // between runs.
    calls_.clear();
    // Set here over any session in options, so every run goes through the fake factory.
    options.session = &session_;
    result_ = WebRequestCom(url, options);
    return calls_;
  }

  Calls calls_;
  FakeHttpRequest::Response response_;
  Bytes result_;
  int created_ = 0;
  bool refuse_ = false;
  // Counts every request for an object, even one it refuses, and copies response_ into each object
  // it makes.
  Session session_{{.requestFactory = [this]() -> std::unique_ptr<HttpRequest> {
    ++created_;
    if (refuse_) return nullptr;
    return std::make_unique<FakeHttpRequest>(&calls_, response_);
  }}};
};

// The whole list for a default GET: 15 s time-outs, no proxy or redirect option, the four default
// headers in this order, an empty Send, the three reads, then the release of the object made for
// the call.
TEST_F(WebRequestComTest, WorkflowGetMakesExactlyTheseCalls) {
  response_ = {ToBytes("<html>page</html>"), "Content-Type: text/html\r\n\r\n", 200};
  const std::string url = "http://item.quorvel.example/100.html";
  const Calls calls = Run({.method = RequestMethod::kGet}, url);
  const Calls expected = {
      "SetTimeouts|15000|15000|15000|15000",
      "Open|GET|" + url + "|false",
      "SetRequestHeader|Accept|*/*",
      "SetRequestHeader|Referer|" + url,
      "SetRequestHeader|Accept-Language|zh-cn",
      kAgentHeader,
      "Send|",
      "ResponseBody",
      "GetAllResponseHeaders",
      "Status",
      "~",
  };
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(result_, ToBytes("<html>page</html>"));
  EXPECT_EQ(created_, 1);
}

// Leaving every option out must give the same calls as an explicit GET.
TEST_F(WebRequestComTest, DefaultOptionsMatchAnExplicitGet) {
  const Calls withMethod = Run({.method = RequestMethod::kGet});
  const Calls leftOut = Run({});
  EXPECT_EQ(leftOut, withMethod);
}

TEST_F(WebRequestComTest, MethodOutsideTheTableSendsGet) {
  // 0 to 7 map to their verbs; anything else, negatives and INT_MIN included, is sent as GET.
  const std::pair<int, std::string> cases[] = {
      {-1, "GET"}, {8, "GET"}, {100, "GET"},   {INT_MIN, "GET"}, {0, "GET"},   {1, "POST"},
      {2, "HEAD"}, {3, "PUT"}, {4, "OPTIONS"}, {5, "DELETE"},    {6, "TRACE"}, {7, "CONNECT"},
  };
  for (const auto& [method, verb] : cases) {
    SCOPED_TRACE("method " + std::to_string(method));
    EXPECT_EQ(Only(Run({.method = static_cast<RequestMethod>(method)}), "Open|"),
              Calls{"Open|" + verb + "|" + std::string(kUrl) + "|false"});
  }
}

TEST_F(WebRequestComTest, ContentTypeLineOnlyForPost) {
  const std::string contentType = "SetRequestHeader|Content-Type|application/x-www-form-urlencoded";
  // -1 and 8 lie outside the table and so count as GET; only method 1, POST, adds the Content-Type
  // default, after the other four.
  for (int method = -1; method <= 8; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    const Calls expected = {kAcceptHeader, kRefererHeader, kLanguageHeader, kAgentHeader};
    Calls withPost = expected;
    withPost.push_back(contentType);
    EXPECT_EQ(HeaderCalls(Run({.method = static_cast<RequestMethod>(method)})),
              method == 1 ? withPost : expected);
  }
  // A Content-Type in any letter case already there keeps the default out.
  EXPECT_EQ(Only(Run({.method = RequestMethod::kPost, .extraHeaders = "content-type: text/plain"}),
                 "SetRequestHeader|Content-Type"),
            Calls{"SetRequestHeader|Content-Type|text/plain"});
}

// A labelled option set and the exact header calls it must produce.
struct HeaderCase {
  const char* name;
  WebRequestComOptions options;
  Calls headers;
};

TEST_F(WebRequestComTest, HeaderLinesSent) {
  // The caller's lines come first, and any default whose label they already hold is left out, so
  // the remaining defaults follow in their usual order.
  const HeaderCase cases[] = {
      {"X-Accept holds the Accept label",
       {.extraHeaders = "X-Accept: 1"},
       {"SetRequestHeader|X-Accept|1", kRefererHeader, kLanguageHeader, kAgentHeader}},
      {"label found in any letter case",
       {.extraHeaders = "accept: text/html"},
       {"SetRequestHeader|Accept|text/html", kRefererHeader, kLanguageHeader, kAgentHeader}},
      {"caller's agent and referer kept",
       {.extraHeaders = "referer: r\r\nuser-agent: me"},
       {"SetRequestHeader|Referer|r", "SetRequestHeader|User-Agent|me", kAcceptHeader,
        kLanguageHeader}},
      {"no defaults, one line",
       {.extraHeaders = "a: 1", .addDefaultHeaders = false, .fixHeaderCase = true},
       {"SetRequestHeader|A|1"}},
      {"no defaults, header case left",
       {.extraHeaders = "x-my-head: v:w", .addDefaultHeaders = false, .fixHeaderCase = false},
       {"SetRequestHeader|x-my-head|v:w"}},
      {"case fix capitalises every dashed word",
       {.extraHeaders = "x-my-head: v", .addDefaultHeaders = false},
       {"SetRequestHeader|X-My-Head|v"}},
      {"empty text still gives one call",
       {.addDefaultHeaders = false, .fixHeaderCase = false},
       {"SetRequestHeader||"}},
      {"defaults without case fix: leading CRLF gives an empty line, skipped",
       {.fixHeaderCase = false},
       {kAcceptHeader, kRefererHeader, kLanguageHeader, kAgentHeader}},
      {"lines without a colon are dropped by the case fix",
       {.extraHeaders = "junk\r\nb: 2\r\n\r\n", .addDefaultHeaders = false},
       {"SetRequestHeader|B|2"}},
      {"lines without a colon are sent empty without the case fix",
       {.extraHeaders = "junk\r\nb: 2", .addDefaultHeaders = false, .fixHeaderCase = false},
       {"SetRequestHeader||", "SetRequestHeader|b|2"}},
      {"keep-alive dropped on the multi-line path after the case fix",
       {.extraHeaders = "connection: keep-alive\r\nx: 1", .addDefaultHeaders = false},
       {"SetRequestHeader|X|1"}},
      {"keep-alive with defaults is multi-line too",
       {.extraHeaders = "Connection: keep-alive"},
       {kAcceptHeader, kRefererHeader, kLanguageHeader, kAgentHeader}},
      {"Keep-Alive in another case is sent",
       {.extraHeaders = "Connection: Keep-Alive\r\nx: 1", .addDefaultHeaders = false},
       {"SetRequestHeader|Connection|Keep-Alive", "SetRequestHeader|X|1"}},
      {"lower-case name without the case fix is sent",
       {.extraHeaders = "connection: keep-alive\r\nx: 1",
        .addDefaultHeaders = false,
        .fixHeaderCase = false},
       {"SetRequestHeader|connection|keep-alive", "SetRequestHeader|x|1"}},
      {"single keep-alive line is sent: no test on that path",
       {.extraHeaders = "Connection: keep-alive", .addDefaultHeaders = false},
       {"SetRequestHeader|Connection|keep-alive"}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeaderCalls(Run(c.options)), c.headers);
  }
}

// Left out, the field keeps its 0 default; 0 and -5 fall to 15000 ms, -1 sets nothing, and INT_MAX
// seconds stops at 2147483647 ms.
TEST_F(WebRequestComTest, TimeoutValues) {
  const std::pair<std::optional<int>, Calls> cases[] = {
      {std::nullopt, {"SetTimeouts|15000|15000|15000|15000"}},
      {0, {"SetTimeouts|15000|15000|15000|15000"}},
      {-5, {"SetTimeouts|15000|15000|15000|15000"}},
      {1, {"SetTimeouts|1000|1000|1000|1000"}},
      {30, {"SetTimeouts|30000|30000|30000|30000"}},
      {-1, {}},
      // Too large for int milliseconds: saturates rather than overflowing.
      {INT_MAX, {"SetTimeouts|2147483647|2147483647|2147483647|2147483647"}},
  };
  for (const auto& [seconds, expected] : cases) {
    SCOPED_TRACE(seconds ? std::to_string(*seconds) : "left out");
    WebRequestComOptions options;
    if (seconds) options.timeoutSeconds = *seconds;
    EXPECT_EQ(Only(Run(options), "SetTimeouts"), expected);
  }
}

// The only option set is the redirect one: no certificate check is relaxed.
TEST_F(WebRequestComTest, NoRedirectIsTheOnlyOption) {
  // noRedirect sends one SetOption, option 6 with value 0; false or left out sends none.
  EXPECT_EQ(Only(Run({.noRedirect = true}), "SetOption"), Calls{"SetOption|6|0x0"});
  EXPECT_EQ(Only(Run({.noRedirect = false}), "SetOption"), Calls{});
  EXPECT_EQ(Only(Run({}), "SetOption"), Calls{});
}

TEST_F(WebRequestComTest, ProxyAndCredentialsInCallOrder) {
  // The proxy is set before Open and the credentials after it, then Proxy-Authorization comes
  // ahead of the caller's line; the logged target 1 and proxy setting 2 are the defaults passed
  // in.
  const Calls calls = Run({.extraHeaders = "x: 1",
                           .proxy = "p:8080",
                           .proxyUser = "u",
                           .proxyPassword = "pw",
                           .addDefaultHeaders = false});
  const Calls expected = {
      "SetTimeouts|15000|15000|15000|15000",
      "SetProxy|2|p:8080",
      "Open|GET|" + std::string(kUrl) + "|false",
      "SetCredentials|u|pw|1",
      "SetRequestHeader|Proxy-Authorization|Basic dTpwdw==",  // "u:pw"
      "SetRequestHeader|X|1",
      "Send|",
      "ResponseBody",
      "GetAllResponseHeaders",
      "Status",
      "~",
  };
  EXPECT_EQ(calls, expected);
}

TEST_F(WebRequestComTest, CredentialRules) {
  struct Case {
    const char* name;
    WebRequestComOptions options;
    Calls calls;
  };
  // Target 0 still passes the credentials but sends no Proxy-Authorization; a user without a
  // proxy, or a proxy without a user, sends neither, while SetProxy follows the proxy alone.
  const Case cases[] = {
      {"target 0: server credentials, no header",
       {.proxy = "p:1", .proxyUser = "u", .proxyPassword = "pw", .credentialTarget = 0},
       {"SetCredentials|u|pw|0"}},
      {"target 1 given",
       {.proxy = "p:1", .proxyUser = "u", .proxyPassword = "pw", .credentialTarget = 1},
       {"SetCredentials|u|pw|1", "SetRequestHeader|Proxy-Authorization|Basic dTpwdw=="}},
      {"empty password still encodes the colon",
       {.proxy = "p:1", .proxyUser = "u"},
       {"SetCredentials|u||1", "SetRequestHeader|Proxy-Authorization|Basic dTo="}},
      {"no user: no credentials", {.proxy = "p:1", .proxyPassword = "pw"}, {}},
      {"no proxy: no credentials", {.proxyUser = "u", .proxyPassword = "pw"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Calls calls = Run(c.options);
    Calls got = Only(calls, "SetCredentials");
    for (const std::string& h : Only(calls, "SetRequestHeader|Proxy-Authorization")) {
      got.push_back(h);
    }
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(Only(calls, "SetProxy").size(), c.options.proxy.empty() ? 0u : 1u);
  }
}

TEST_F(WebRequestComTest, CookieHeaderAndCallerVariable) {
  struct Case {
    const char* given;
    bool merge;
    const char* sent;
    const char* after;
  };
  // given is the caller's text, sent the Cookie header value, after the caller's text on return;
  // the label is removed wherever it stands, and the blanks around it remain.
  const Case cases[] = {
      {"", true, "", ""},
      {"a=1", false, "a=1", "a=1"},
      {"Cookie: a=1", false, " a=1", " a=1"},  // the blank after the label stays
      {"Cookie: a=1", true, " a=1", "a=1"},    // the merge trims it
      {"COOKIE:a=1", false, "a=1", "a=1"},
      {"x=1; cookie: y=2", false, "x=1;  y=2", "x=1;  y=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given) + (c.merge ? " merged" : " not merged"));
    Text cookies = c.given;
    const Calls calls = Run({.cookies = &cookies, .autoMergeCookies = c.merge});
    EXPECT_EQ(Only(calls, "SetRequestHeader|Cookie"),
              Calls{"SetRequestHeader|Cookie|" + std::string(c.sent)});
    EXPECT_EQ(cookies, c.after);
  }
  // Left out: no Cookie header at all.
  EXPECT_EQ(Only(Run({}), "SetRequestHeader|Cookie"), Calls{});
}

// Header order: Proxy-Authorization, then Cookie, then the caller's lines.
TEST_F(WebRequestComTest, CookieHeaderComesAfterProxyAuthorizationAndBeforeLines) {
  Text cookies = "a=1";
  const Calls headers = HeaderCalls(Run({.cookies = &cookies,
                                         .extraHeaders = "x: 1",
                                         .proxy = "p:1",
                                         .proxyUser = "u",
                                         .addDefaultHeaders = false}));
  const Calls expected = {"SetRequestHeader|Proxy-Authorization|Basic dTo=",
                          "SetRequestHeader|Cookie|a=1", "SetRequestHeader|X|1"};
  EXPECT_EQ(headers, expected);
}

TEST(CollectResponseCookiesTest, TakesOnlyExactSetCookieLines) {
  // Only lines beginning with Set-Cookie and a blank, in that exact case, count; each gives its
  // first item up to the semicolon, trimmed, items joined by a semicolon and blank, and an empty
  // item still takes its place in the join.
  const std::pair<std::string, std::string> cases[] = {
      {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2", "a=1; b=2"},
      {"set-cookie: c=3\r\nSet-Cookie:c=3\r\nSET-COOKIE: d=4", ""},
      {"Content-Type: text/html\r\n\r\n", ""},
      {"", ""},
      {"Set-Cookie:  e=5 ; Expires=x; path=/\r\n", "e=5"},
      {"Set-Cookie: f=6\r\nX: Set-Cookie: g=7\r\nSet-Cookie: h=8;", "f=6; h=8"},
      {"Set-Cookie: ", ""},  // empty item, its separator removed again
      {"Set-Cookie: \r\nSet-Cookie: i=9", "; i=9"},
  };
  for (const auto& [block, cookies] : cases) {
    SCOPED_TRACE(testing::PrintToString(block));
    EXPECT_EQ(CollectResponseCookies(block), cookies);
  }
}

TEST_F(WebRequestComTest, ResponseCookiesCollectedAndMerged) {
  // The lower-case and blank-less lines are ignored, so the response sets only a and b; merging
  // puts a=1 in place of a=0 and keeps z=9 after the new ones, and the stale out value is
  // overwritten in every case.
  response_.headers =
      "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nset-cookie: c=3\r\nSet-Cookie:c=3\r\n"
      "Content-Length: 0\r\n\r\n";
  struct Case {
    const char* name;
    bool giveCookies;
    std::optional<bool> merge;
    const char* responseCookies;
    const char* cookiesAfter;
  };
  const Case cases[] = {
      {"cookies left out", false, std::nullopt, "a=1; b=2", nullptr},
      {"merge on by default", true, std::nullopt, "a=1; b=2; z=9", "a=1; b=2; z=9"},
      {"merge on", true, true, "a=1; b=2; z=9", "a=1; b=2; z=9"},
      {"merge off", true, false, "a=1; b=2", "a=0; z=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text cookies = "a=0; z=9";
    Text responseCookies = "stale";
    Run({.cookies = c.giveCookies ? &cookies : nullptr,
         .responseCookies = &responseCookies,
         .autoMergeCookies = c.merge});
    EXPECT_EQ(responseCookies, c.responseCookies);
    EXPECT_EQ(cookies, c.cookiesAfter ? c.cookiesAfter : "a=0; z=9");
  }
}

TEST_F(WebRequestComTest, PostBytesWinOverPostText) {
  // The zero byte in the middle checks that the whole body goes out; the expected entry is built
  // with an explicit length of 13 (10 for SendBytes| plus 3) so the zero is kept.
  const Bytes bytes = {'b', 0, 'y'};
  const Bytes empty;
  EXPECT_EQ(
      Only(Run({.method = RequestMethod::kPost, .postText = "t=1", .postBytes = &bytes}), "Send"),
      Calls{std::string("SendBytes|b\0y", 13)});
  EXPECT_EQ(
      Only(Run({.method = RequestMethod::kPost, .postText = "t=1", .postBytes = &empty}), "Send"),
      Calls{"Send|t=1"});
  EXPECT_EQ(Only(Run({.method = RequestMethod::kPost, .postText = "t=1"}), "Send"),
            Calls{"Send|t=1"});
  // The body goes out whatever the method.
  EXPECT_EQ(Only(Run({.postText = "t=1"}), "Send"), Calls{"Send|t=1"});
}

TEST_F(WebRequestComTest, ErrorStatusReturnsBodyAndOutputs) {
  // A 404 is no failure: body, header block and status are all handed back.
  response_ = {ToBytes("not here"), "Server: x\r\n\r\n", 404};
  Text headers = "stale";
  int status = -7;
  Run({.responseHeaders = &headers, .statusCode = &status});
  EXPECT_EQ(result_, ToBytes("not here"));
  EXPECT_EQ(headers, "Server: x\r\n\r\n");
  EXPECT_EQ(status, 404);
}

TEST_F(WebRequestComTest, FailedReadsGiveEmptyValues) {
  // What a request object reports after a failed Send.
  response_ = {};
  Text headers = "stale";
  int status = -7;
  Text cookies = "Cookie: a=1";
  Text responseCookies = "stale";
  Run({.cookies = &cookies,
       .responseCookies = &responseCookies,
       .responseHeaders = &headers,
       .statusCode = &status});
  EXPECT_TRUE(result_.empty());
  EXPECT_EQ(headers, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(responseCookies, "a=1");  // the merge of the sent cookies with nothing
  EXPECT_EQ(cookies, "a=1");
}

TEST_F(WebRequestComTest, CallerKeptObjectIsUsedAndNotReleased) {
  Calls callerLog;
  // One caller object serves two calls; the session's factory is never asked, the fake logs only
  // into callerLog, and no ~ entry there shows it was not released.
  auto kept = std::make_unique<FakeHttpRequest>(
      &callerLog, FakeHttpRequest::Response{ToBytes("kept"), "", 200});
  int status = 0;
  EXPECT_EQ(WebRequestCom(
                kUrl, {.statusCode = &status, .requestObject = kept.get(), .session = &session_}),
            ToBytes("kept"));
  EXPECT_EQ(WebRequestCom(kUrl, {.requestObject = kept.get(), .session = &session_}),
            ToBytes("kept"));
  EXPECT_EQ(created_, 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Only(callerLog, "Open").size(), 2u);
  EXPECT_EQ(Only(callerLog, "~"), Calls{});
}

TEST_F(WebRequestComTest, ObjectThatCannotBeCreatedWritesNothing) {
  // The factory is asked once and returns null; every out parameter keeps its earlier value, the
  // cookie text with its label still in place.
  refuse_ = true;
  Text cookies = "Cookie: a=1";
  Text responseCookies = "rc";
  Text headers = "rh";
  int status = 123;
  const Bytes result = WebRequestCom(kUrl, {.cookies = &cookies,
                                            .responseCookies = &responseCookies,
                                            .responseHeaders = &headers,
                                            .statusCode = &status,
                                            .session = &session_});
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(created_, 1);
  EXPECT_EQ(cookies, "Cookie: a=1");
  EXPECT_EQ(responseCookies, "rc");
  EXPECT_EQ(headers, "rh");
  EXPECT_EQ(status, 123);
}

}  // namespace
}  // namespace qv
