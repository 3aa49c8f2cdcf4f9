/*
 * Tests drive TestShop, a local HTTP server set up through AddRoutes, Settings, Reset and Log, by
 * talking to it over raw sockets with RawClient. They check status, headers, body bytes, framing
 * and how each connection ends. The suite starts one shop and resets it before every test, so
 * routes, settings and the log from one test never reach the next. If the shop could not start,
 * each test fails in SetUp and shows the start error. The lifetime tests, outside Windows, start
 * their own shops to check cleanup after destruction and the messages given when startup fails.
 */
#include "testing/test_shop.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/net.h"
#include "testing/raw_client.h"

namespace qv::testing {
namespace {

// Milliseconds each response read may wait. Tests that must see silence use shorter windows (250
// ms), so this bound only limits how long a failing read can hang.
constexpr int kWaitMs = 5000;

// Get("a.example", "/x") gives "GET /x HTTP/1.1\r\nHost: a.example\r\n\r\n". It has no Connection
// header, so under HTTP/1.1 the shop keeps the connection open after answering.
std::string Get(std::string_view host, std::string_view path) {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n";
}

// The numbers after each "\"conn\":" in a log, in order.
std::vector<int> ConnIds(const std::string& log) {
  std::vector<int> ids;
  for (size_t at = log.find("\"conn\":"); at != std::string::npos;
       at = log.find("\"conn\":", at + 1)) {
    // 7 is the length of "\"conn\":", so atoi starts at the value's first character and stops at
    // the following comma. It gives 0 when no digits follow. The next search starts one byte
    // later, so each key is counted once.
    ids.push_back(std::atoi(log.c_str() + at + 7));
  }
  return ids;
}

class TestShopTest : public ::testing::Test {
 protected:
  // Starting the shop can throw, for example when its interpreter cannot run. The message is kept
  // instead of escaping SetUpTestSuite, so every test reports why.
  static void SetUpTestSuite() {
    try {
      shop_ = new TestShop();
    } catch (const std::exception& e) {
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override {
    // ASSERT ends the test here, before shop_ is dereferenced below.
    ASSERT_NE(shop_, nullptr) << start_error_;
    // Clears the routes, settings and log a previous test left behind.
    shop_->Reset();
  }

  static TestShop& shop() { return *shop_; }
  static int port() { return shop_->HttpPort(); }

  // One request on a new connection.
  static RawResponse Fetch(const std::string& request, bool head_request = false) {
    RawClient c(port());
    EXPECT_TRUE(c.connected()) << "connect: errno " << c.error();
    EXPECT_TRUE(c.Send(request));
    return c.ReadResponse(kWaitMs, head_request);
  }

  static TestShop* shop_;
  static std::string start_error_;
};

TestShop* TestShopTest::shop_ = nullptr;
std::string TestShopTest::start_error_;

TEST_F(TestShopTest, RoutesServeTheirBodyAndStatus) {
  shop().AddRoutes(R"([
    {"host": "item.quorvel.example", "path": "/57038905465.html",
     "body": "<html>name: 'x'</html>", "headers": [["Content-Type", "text/html; charset=gbk"]]},
    {"host": "img.quorvel.example", "path": "/n12/a.jpg", "body_size": 51200},
    {"host": "img.quorvel.example", "path": "/n12/b.png", "body_b64": "AAEC/w=="},
    {"host": "img.quorvel.example", "path": "/n12/gone.jpg", "status": 500, "body": "boom"},
    {"host": "img.quorvel.example", "path": "/n12/empty", "status": 204},
    {"host": "img.quorvel.example", "path": "/n12/blob", "body": "r"}
  ])");
  struct Row {
    const char* host;
    const char* path;
    int status;
    std::string body;
    const char* content_type;
  };
  // The expected Content-Type follows the path's extension when the route sets none: .jpg gives
  // image/jpeg, even for the 500 answer; .png gives image/png; no extension gives
  // application/octet-stream. An explicit header overrides this, and a 204 gets none. body_size
  // serves ShopPattern of that length, and body_b64 gives raw bytes, including zero and 0xFF.
  const Row rows[] = {
      {"item.quorvel.example", "/57038905465.html", 200, "<html>name: 'x'</html>",
       "text/html; charset=gbk"},
      {"img.quorvel.example", "/n12/a.jpg", 200, ShopPattern(51200), "image/jpeg"},
      {"img.quorvel.example", "/n12/b.png", 200, std::string("\x00\x01\x02\xff", 4), "image/png"},
      {"img.quorvel.example", "/n12/gone.jpg", 500, "boom", "image/jpeg"},
      {"img.quorvel.example", "/n12/blob", 200, "r", "application/octet-stream"},
      {"img.quorvel.example", "/n12/empty", 204, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + row.path);
    const RawResponse r = Fetch(Get(row.host, row.path));
    EXPECT_EQ(r.end, ReadEnd::kDone) << ReadEndName(r.end);
    EXPECT_EQ(r.status, row.status);
    // == inside EXPECT_TRUE keeps a 51200-byte body out of the failure message; only its size is
    // printed.
    EXPECT_TRUE(r.body == row.body) << "body of " << r.body.size() << " bytes";
    EXPECT_EQ(r.Header("Content-Type"), row.content_type);
    // A 204 carries no Content-Length, so announced stays -1. Every other row announces exactly
    // its body's length.
    if (row.status == 204) {
      EXPECT_EQ(r.announced, -1);
    } else {
      EXPECT_EQ(r.announced, static_cast<long long>(row.body.size()));
    }
  }

  const RawResponse missing = Fetch(Get("img.quorvel.example", "/n12/none.jpg"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("no route"), std::string::npos) << missing.body;

  // HEAD announces the GET's 51200 bytes without sending them.
  const RawResponse head = Fetch("HEAD /n12/a.jpg HTTP/1.1\r\nHost: img.quorvel.example\r\n\r\n",
                                 /*head_request=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.announced, 51200);
}

TEST_F(TestShopTest, HeadersKeepTheirOrder) {
  shop().AddRoutes(R"([{"path": "/login", "headers": [
    ["Set-Cookie", "a=1; path=/"], ["X-Mid", "m"],
    ["Set-Cookie", "b=2; domain=.quorvel.example"], ["Set-Cookie", "a=3"]]}])");
  const RawResponse r = Fetch(Get("quorvel.example", "/login"));
  ASSERT_EQ(r.status, 200);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Set-Cookie", "a=1; path=/"},
      {"X-Mid", "m"},
      {"Set-Cookie", "b=2; domain=.quorvel.example"},
      {"Set-Cookie", "a=3"}};
  ASSERT_GE(r.headers.size(), want.size()) << r.head;
  // The route's headers come first, in the order given, with repeated Set-Cookie lines kept apart.
  // The shop may append its own headers after them, so only the first four are compared.
  EXPECT_EQ(std::vector(r.headers.begin(), r.headers.begin() + 4), want) << r.head;
}

TEST_F(TestShopTest, RedirectSendsLocation) {
  shop().AddRoutes(R"([
    {"path": "/moved", "status": 301, "redirect": "https://img.quorvel.example/n12/a.jpg"},
    {"path": "/found", "redirect": "/n12/b.jpg"},
    {"path": "/temp", "status": 307, "redirect": "http://d.quorvel.example/d?id=1", "body": "x"}
  ])");
  struct Row {
    const char* path;
    int status;
    const char* location;
  };
  // A redirect with no status answers 302. A body given with the redirect does not change
  // Location. Headers() must return exactly one Location.
  const Row rows[] = {{"/moved", 301, "https://img.quorvel.example/n12/a.jpg"},
                      {"/found", 302, "/n12/b.jpg"},
                      {"/temp", 307, "http://d.quorvel.example/d?id=1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const RawResponse r = Fetch(Get("item.quorvel.example", row.path));
    EXPECT_EQ(r.end, ReadEnd::kDone);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.Headers("Location"), std::vector<std::string>{row.location});
  }
}

TEST_F(TestShopTest, HeaderPadGrowsTheHeaderBlock) {
  for (int pad : {0, 200, 5000, 70000}) {
    SCOPED_TRACE("header_pad " + std::to_string(pad));
    // Reset makes each pass's route the only one on /p.
    shop().Reset();
    shop().AddRoutes(R"([{"path": "/p", "body_size": 300, "header_pad": )" + std::to_string(pad) +
                     "}]");
    const RawResponse r = Fetch(Get("img.quorvel.example", "/p"));
    EXPECT_EQ(r.end, ReadEnd::kDone);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == ShopPattern(300));
    if (pad == 0) {
      EXPECT_LT(r.head.size(), 200u);
    } else {
      EXPECT_GT(r.head.size(), static_cast<size_t>(pad));
      EXPECT_LT(r.head.size(), static_cast<size_t>(pad) + 1100);
    }
    for (const auto& [name, value] : r.headers) EXPECT_LT(name.size() + value.size(), 1100u);
  }
}

TEST_F(TestShopTest, DelayHoldsBackTheStatusLine) {
  struct Row {
    const char* name;
    const char* routes;
    const char* settings;
  };
  // Both the route's delay_ms and the shop-wide delay_all_ms hold back the whole answer, status
  // line included.
  const Row rows[] = {
      {"delay_ms", R"([{"path": "/slow", "body": "late", "delay_ms": 600}])", nullptr},
      {"delay_all_ms", R"([{"path": "/slow", "body": "late"}])", R"({"delay_all_ms": 600})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shop().Reset();
    shop().AddRoutes(row.routes);
    if (row.settings != nullptr) shop().Settings(row.settings);
    RawClient c(port());
    ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/slow")));
    // The 250 ms window falls well inside the 600 ms delay. No activity and an empty buffer
    // together show that no byte was sent early.
    EXPECT_FALSE(c.ActivityWithin(250)) << "answered early: " << c.buffer();
    EXPECT_TRUE(c.buffer().empty());
    const RawResponse r = c.ReadResponse(kWaitMs);
    EXPECT_EQ(r.end, ReadEnd::kDone);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "late");
  }
}

TEST_F(TestShopTest, StallPausesInsideTheBody) {
  shop().AddRoutes(
      R"([{"path": "/n12/s.jpg", "body_size": 10000, "stall_after": 3000, "stall_ms": 600}])");
  RawClient c(port());
  ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/n12/s.jpg")));
  ASSERT_EQ(c.ReadUntil("\r\n\r\n", kWaitMs), ReadEnd::kDone);
  // head is the offset just past the blank line that ends the head. Reading to head + 3000 stops
  // exactly where the stall begins.
  const size_t head = c.buffer().find("\r\n\r\n") + 4;
  ASSERT_EQ(c.ReadAtLeast(head + 3000, kWaitMs), ReadEnd::kDone);
  EXPECT_FALSE(c.ActivityWithin(250));
  // The size must not grow during the 250 ms of silence, which falls within the 600 ms stall.
  EXPECT_EQ(c.buffer().size(), head + 3000) << "bytes arrived during the stall";
  // The full 10000-byte body is expected, so ReadResponse must also parse the bytes already
  // buffered above.
  const RawResponse r = c.ReadResponse(kWaitMs);
  EXPECT_EQ(r.end, ReadEnd::kDone);
  EXPECT_TRUE(r.body == ShopPattern(10000)) << r.body.size() << " bytes";
}

TEST_F(TestShopTest, ResetCutsTheBodyWithRst) {
  shop().AddRoutes(R"([{"path": "/n12/r.jpg", "body_size": 50000, "reset_after": 1000}])");
  const RawResponse r = Fetch(Get("img.quorvel.example", "/n12/r.jpg"));
  // Wine gives either ending. Everywhere else, an RST after 1000 of the 50000 announced bytes must
  // read as kReset.
  if (RunningUnderWine()) {
    // wine's recv reports a reset as the end of the stream.
    EXPECT_TRUE(r.end == ReadEnd::kReset || r.end == ReadEnd::kEof) << ReadEndName(r.end);
  } else {
    EXPECT_EQ(r.end, ReadEnd::kReset) << ReadEndName(r.end);
  }
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.announced, 50000);
  EXPECT_EQ(r.body.size(), 1000u);
  EXPECT_TRUE(r.body == ShopPattern(1000));
}

// A busy shop: requests beyond max_in_flight are refused with the overload
// answer, connections beyond max_connections are reset; the control
// endpoints answer all the same.
TEST_F(TestShopTest, BusyShopRefusesBeyondItsLimits) {
  shop().AddRoutes(R"([{"path": "/slow", "body": "slow", "delay_ms": 1500},
                       {"path": "/a", "body": "a"}])");
  shop().Settings(R"({"max_in_flight": 1, "overload_status": 429,
                      "overload_headers": [["Retry-After", "2"]]})");
  // This connection holds the only in-flight slot, because /slow answers after 1500 ms.
  RawClient busy(port());
  ASSERT_TRUE(busy.Send(Get("img.quorvel.example", "/slow")));
  // Polls up to 100 times, 20 ms each, until the log shows a request, so /slow is in flight before
  // /a is sent. The ASSERT checks that the slow answer has not already arrived.
  for (int waited = 0; waited < 100 && ConnIds(shop().Log()).empty(); ++waited) {
    ASSERT_FALSE(busy.ActivityWithin(20));
  }
  // The second request is refused with the status and headers from the settings. Once /slow has
  // finished, /a is served again.
  const RawResponse refused = Fetch(Get("img.quorvel.example", "/a"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.Header("Retry-After"), "2");
  EXPECT_EQ(busy.ReadResponse(kWaitMs).body, "slow");
  EXPECT_EQ(Fetch(Get("img.quorvel.example", "/a")).body, "a");

  shop().Reset();
  shop().AddRoutes(R"([{"path": "/a", "body": "a"}])");
  // first stays open after its answer (keep-alive), so second is over the limit. It gets no status
  // line (status 0), only a reset.
  shop().Settings(R"({"max_connections": 1})");
  RawClient first(port());
  ASSERT_TRUE(first.Send(Get("img.quorvel.example", "/a")));
  EXPECT_EQ(first.ReadResponse(kWaitMs).status, 200);
  RawClient second(port());
  ASSERT_TRUE(second.Send(Get("img.quorvel.example", "/a")));
  const RawResponse r = second.ReadResponse(kWaitMs);
  EXPECT_EQ(r.status, 0);
  if (RunningUnderWine()) {
    // wine's recv reports a reset as the end of the stream.
    EXPECT_TRUE(r.end == ReadEnd::kReset || r.end == ReadEnd::kEof) << ReadEndName(r.end);
  } else {
    EXPECT_EQ(r.end, ReadEnd::kReset) << ReadEndName(r.end);
  }
  // The first connection goes on being served.
  ASSERT_TRUE(first.Send(Get("img.quorvel.example", "/a")));
  EXPECT_EQ(first.ReadResponse(kWaitMs).body, "a");
}

TEST_F(TestShopTest, ShortBodyEndsWithAnOrderlyClose) {
  shop().AddRoutes(R"([{"path": "/n12/t.jpg", "body_size": 1000, "content_length": 5000}])");
  const RawResponse r = Fetch(Get("img.quorvel.example", "/n12/t.jpg"));
  // Only 1000 of the 5000 announced bytes are sent. The shop then closes cleanly, so the read ends
  // in EOF, not RST, and the answer carries Connection: close.
  EXPECT_EQ(r.end, ReadEnd::kEof) << ReadEndName(r.end);
  EXPECT_EQ(r.announced, 5000);
  EXPECT_TRUE(r.body == ShopPattern(1000)) << r.body.size() << " bytes";
  EXPECT_EQ(r.Header("Connection"), "close");
}

TEST_F(TestShopTest, ChunkedBodyIsFramedInChunks) {
  shop().AddRoutes(
      R"([{"path": "/n12/c.jpg", "body_size": 10000, "chunked": true, "chunk_size": 4096}])");
  RawClient c(port());
  ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/n12/c.jpg")));
  ASSERT_EQ(c.ReadUntil("\r\n\r\n", kWaitMs), ReadEnd::kDone);
  // Reading up to the zero-size chunk gathers the whole framed body before ReadResponse. raw keeps
  // the chunk framing that r.body no longer has.
  ASSERT_EQ(c.ReadUntil("\r\n0\r\n\r\n", kWaitMs), ReadEnd::kDone);
  const std::string raw = c.buffer();
  const RawResponse r = c.ReadResponse(kWaitMs);
  EXPECT_EQ(r.end, ReadEnd::kDone);
  EXPECT_EQ(r.announced, -1);
  EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
  // The first chunk-size line follows the head directly: 4096 bytes are written 1000 in hex.
  EXPECT_EQ(raw.substr(r.head.size(), 6), "1000\r\n");
  EXPECT_NE(raw.find("\r\n710\r\n"), std::string::npos);  // 10000 - 2 * 4096 = 0x710
  EXPECT_TRUE(r.body == ShopPattern(10000)) << r.body.size() << " bytes";
}

TEST_F(TestShopTest, HostChoosesTheRoute) {
  shop().AddRoutes(R"([
    {"host": "*", "path": "/p", "body": "any"},
    {"host": "img.quorvel.example", "path": "/p", "body": "img"},
    {"host": "item.quorvel.example", "path": "/p", "body": "item"}
  ])");
  struct Row {
    const char* request;
    const char* body;
  };
  // Host matching ignores case and port. An unknown host, or no Host at all (HTTP/1.0), falls back
  // to the "*" route.
  const Row rows[] = {
      {"GET /p HTTP/1.1\r\nHost: img.quorvel.example\r\n\r\n", "img"},
      {"GET /p HTTP/1.1\r\nHost: IMG.Quorvel.Example:443\r\n\r\n", "img"},
      {"GET /p HTTP/1.1\r\nHost: item.quorvel.example:8080\r\n\r\n", "item"},
      {"GET /p HTTP/1.1\r\nHost: d.quorvel.example\r\n\r\n", "any"},
      {"GET /p HTTP/1.0\r\n\r\n", "any"},
      // Absolute form, as a forward proxy gets it: the URL names the host.
      {"GET http://img.quorvel.example/p HTTP/1.1\r\nHost: item.quorvel.example\r\n\r\n", "img"},
      {"GET http://item.quorvel.example:80/p?x=1 HTTP/1.1\r\nHost: img.quorvel.example\r\n\r\n",
       "item"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    const RawResponse r = Fetch(row.request);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, row.body);
  }

  // A route added later wins over an earlier one; "times" retires it.
  shop().AddRoutes(R"([{"host": "img.quorvel.example", "path": "/p", "body": "once",
                        "times": 1}])");
  // The "times": 1 route answers once, then the earlier img route answers again.
  EXPECT_EQ(Fetch(Get("img.quorvel.example", "/p")).body, "once");
  EXPECT_EQ(Fetch(Get("img.quorvel.example", "/p")).body, "img");
}

TEST_F(TestShopTest, QueryMatchesOnlyWhenTheRouteHasOne) {
  shop().AddRoutes(R"([
    {"path": "/list", "body": "any query"},
    {"path": "/list?page=2", "body": "page 2"}
  ])");
  struct Row {
    const char* path;
    int status;
    const char* body;
  };
  // A route without a query matches any query. A route with one matches only that exact query, so
  // "page=2&x=1" falls back. Paths match exactly and with case, so "/list/" and "/List" give 404.
  const Row rows[] = {{"/list", 200, "any query"},     {"/list?page=1", 200, "any query"},
                      {"/list?page=2", 200, "page 2"}, {"/list?page=2&x=1", 200, "any query"},
                      {"/list/", 404, nullptr},        {"/List", 404, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const RawResponse r = Fetch(Get("img.quorvel.example", row.path));
    EXPECT_EQ(r.status, row.status);
    if (row.body != nullptr) {
      EXPECT_EQ(r.body, row.body);
    }
  }
}

TEST_F(TestShopTest, LogRecordsWhatTheClientSent) {
  shop().AddRoutes(R"([{"path": "/n12/up", "body": "ok"}])");
  // The string_view length of 11 keeps the zero byte; the log's body_b64 must carry all 11 bytes.
  const std::string body("hello\0world", 11);
  const RawResponse r = Fetch(
      "POST http://img.quorvel.example/n12/up?x=1 HTTP/1.1\r\n"
      "Host: img.quorvel.example\r\nCookie: a=1; b=2\r\nX-Empty:\r\n"
      "Content-Length: 11\r\n\r\n" +
      body);
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(Fetch(Get("d.quorvel.example", "/desc")).status, 404);

  const std::string log = shop().Log();
  // The log keeps the absolute target as sent, the path with its query, empty header values and
  // header order. Only the first entry is checked for the scheme and port prefix.
  const std::string first =
      R"("scheme":"http","port":)" + std::to_string(port()) +
      R"(,"method":"POST","target":"http://img.quorvel.example/n12/up?x=1","version":"HTTP/1.1",)"
      R"("host":"img.quorvel.example","path":"/n12/up?x=1",)"
      R"("headers":[["Host","img.quorvel.example"],["Cookie","a=1; b=2"],["X-Empty",""],)"
      R"(["Content-Length","11"]],"body_b64":"aGVsbG8Ad29ybGQ="})";
  const std::string second =
      R"("method":"GET","target":"/desc","version":"HTTP/1.1","host":"d.quorvel.example",)"
      R"("path":"/desc","headers":[["Host","d.quorvel.example"]],"body_b64":""})";
  const size_t at_first = log.find(first);
  const size_t at_second = log.find(second);
  EXPECT_NE(at_first, std::string::npos) << log;
  EXPECT_NE(at_second, std::string::npos) << log;
  EXPECT_LT(at_first, at_second) << log;
  // Each Fetch opens its own connection, and control calls are not logged, so exactly two entries
  // carry conn ids.
  EXPECT_EQ(ConnIds(log).size(), 2u) << log;
  EXPECT_EQ(log.find("__shop"), std::string::npos) << "control calls were logged: " << log;
}

TEST_F(TestShopTest, KeepAliveServesRequestsOnOneConnection) {
  shop().AddRoutes(R"([{"path": "/a", "body": "first"}, {"path": "/b", "body_size": 20000}])");
  RawClient c(port());
  ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/a")));
  const RawResponse a = c.ReadResponse(kWaitMs);
  EXPECT_EQ(a.body, "first");
  // A kept-alive answer carries no Connection header at all.
  EXPECT_EQ(a.Header("Connection"), "");
  // The next two are sent together (pipelined).
  ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/b") + Get("img.quorvel.example", "/a")));
  const RawResponse b = c.ReadResponse(kWaitMs);
  const RawResponse a2 = c.ReadResponse(kWaitMs);
  EXPECT_EQ(b.end, ReadEnd::kDone);
  EXPECT_TRUE(b.body == ShopPattern(20000));
  EXPECT_EQ(a2.body, "first");
  // The three entries, including both pipelined requests, share one conn id, which proves a single
  // connection served them all.
  const std::vector<int> ids = ConnIds(shop().Log());
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[1], ids[2]);

  // A client that asks to close gets "Connection: close" and then the end.
  struct Row {
    const char* request;
  };
  const Row rows[] = {
      {"GET /a HTTP/1.0\r\nHost: img.quorvel.example\r\n\r\n"},
      {"GET /a HTTP/1.1\r\nHost: img.quorvel.example\r\nConnection: close\r\n\r\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    RawClient once(port());
    ASSERT_TRUE(once.Send(row.request));
    const RawResponse r = once.ReadResponse(kWaitMs);
    EXPECT_EQ(r.body, "first");
    EXPECT_EQ(r.Header("Connection"), "close");
    // After "Connection: close" the shop shuts the connection, so the next read meets EOF.
    EXPECT_EQ(once.ReadToEnd(kWaitMs), ReadEnd::kEof);
  }
}

TEST_F(TestShopTest, BadControlCallsAreRefusedWithAReason) {
  struct Row {
    const char* body;
    const char* reason;
  };
  const Row rows[] = {
      {"not json", "bad control request"},
      {R"([{"path": "/a", "bodyy": "x"}])", "unknown route keys: bodyy"},
      {R"([{"path": "a"}])", "path must be a string starting with /"},
      {R"([{"path": "/a", "body": "x", "body_size": 3}])", "only one of body"},
      {R"([{"path": "/a", "status": "200"}])", "status must be a non-negative integer"},
      {R"([{"path": "/a", "headers": [["A"]]}])", "headers must be a list"},
      {R"([{"path": "/a", "body_b64": "@@@"}])", "not base64"},
      {R"({"routes": 1})", "unknown route keys: routes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    // Each refused call throws a runtime_error whose message holds both the 400 status and the
    // reason.
    try {
      shop().AddRoutes(row.body);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("400"), std::string::npos) << e.what();
    }
  }
  // An unknown settings key and an unknown control path are refused too.
  EXPECT_THROW(shop().Settings(R"({"delay": 5})"), std::runtime_error);
  EXPECT_THROW(shop().Control("GET", "/__shop/nothing", ""), std::runtime_error);
  // A refused list adds none of its routes.
  EXPECT_THROW(shop().AddRoutes(R"([{"path": "/ok"}, {"path": "bad"}])"), std::runtime_error);
  // The whole list is checked before any route is added, so "/ok" from the refused list answers
  // 404.
  EXPECT_EQ(Fetch(Get("img.quorvel.example", "/ok")).status, 404);
}

TEST_F(TestShopTest, ResetForgetsRoutesLogAndSettings) {
  shop().AddRoutes(R"([{"path": "/a", "body": "a"}])");
  EXPECT_EQ(Fetch(Get("img.quorvel.example", "/a")).status, 200);
  shop().Settings(R"({"delay_all_ms": 10000})");
  shop().Reset();
  EXPECT_EQ(shop().Log(), "[]");
  RawClient c(port());
  ASSERT_TRUE(c.Send(Get("img.quorvel.example", "/a")));
  // A read that finishes within 3000 ms shows the 10000 ms delay_all_ms was dropped; the 404 shows
  // the route was dropped too.
  const RawResponse r = c.ReadResponse(3000);  // well inside the forgotten delay
  EXPECT_EQ(r.end, ReadEnd::kDone) << ReadEndName(r.end);
  EXPECT_EQ(r.status, 404);
}

#ifndef _WIN32
// The shop as a child process of the test; on Windows the launcher starts
// it instead.
TEST(TestShopLifetime, ShopEndsWithItsOwner) {
  // The port and certificate path outlive the shop's scope so they can be checked after its
  // destruction.
  int http_port = 0;
  std::string cert;
  {
    TestShop shop;
    http_port = shop.HttpPort();
    cert = shop.CertPath();
    // HTTPS listens on its own port, with a certificate file readable while the shop lives.
    EXPECT_NE(shop.HttpsPort(), http_port);
    ASSERT_FALSE(cert.empty());
    EXPECT_EQ(access(cert.c_str(), R_OK), 0) << cert;
    EXPECT_TRUE(RawClient(http_port).connected());
  }
  RawClient after(http_port);
  // ECONNREFUSED shows that nothing listens on the port once the shop is destroyed. The
  // certificate file must be gone as well.
  EXPECT_FALSE(after.connected());
  EXPECT_EQ(after.error(), ECONNREFUSED);
  EXPECT_NE(access(cert.c_str(), F_OK), 0) << "certificate left behind: " << cert;
}

TEST(TestShopLifetime, StartFailuresSayWhy) {
  struct Row {
    const char* python;
    const char* message;
  };
  const Row rows[] = {
      {"/nonexistent/python3", "cannot run /nonexistent/python3"},
      {"/bin/false", "exited with status 1 before it listened"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.python);
    // QV_PYTHON chooses the interpreter the shop starts with: a path that cannot run, or one that
    // exits with status 1 before listening. The message must say which of these happened.
    setenv("QV_PYTHON", row.python, 1);
    try {
      TestShop shop;
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
    // Removed after each row so later shops start with the default interpreter.
    unsetenv("QV_PYTHON");
  }
}
#endif

}  // namespace
}  // namespace qv::testing
