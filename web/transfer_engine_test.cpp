// The transfer engine against the local test shop: requests of many threads
// on one engine, its connection limit, and each transfer's own abort flag.
#include "web/transfer_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/shop_suite.h"
#include "web/curl_http_request.h"
#include "web/transfer_abort.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
  int status = 0;
  std::string body;
};

// One GET on session, on the calling thread's engine if it has one.
Answer Get(Session& session, const std::string& url) {
  CurlHttpRequest request(session);
  request.Open("GET", url, false);
  request.Send("");
  const Bytes& body = request.ResponseBody();
  return {request.Status(), std::string(body.begin(), body.end())};
}

class TransferEngineTest : public testing::ShopSuite {
 protected:
  static void SetUpTestSuite() { StartShop({"img.quorvel.example"}); }
};

TEST_F(TransferEngineTest, ThreadsShareItsConnectionsUpToTheLimit) {
  const struct {
    bool secure;
    int total, perHost;
  } rows[] = {{false, 2, 8}, {true, 2, 8}, {true, 8, 2}};
  for (const auto& row : rows) {
    const bool secure = row.secure;
    SCOPED_TRACE(std::string(secure ? "https" : "http") + ", " + std::to_string(row.total) +
                 " in all, " + std::to_string(row.perHost) + " to a host");
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/p","body":"picture","delay_ms":30}])");
    const std::string url = std::string(secure ? "https" : "http") + "://img.quorvel.example/p";
    TransferEngine engine(row.total, row.perHost);
    constexpr int kThreads = 4, kEach = 3;
    std::vector<Answer> answers(kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const TransferEngineScope onEngine(&engine);
        for (int i = 0; i < kEach; ++i) answers[t * kEach + i] = Get(session(), url);
      });
    }
    for (std::thread& t : threads) t.join();
    for (const Answer& a : answers) {
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(a.body, "picture");
    }
    const auto log = Log();
    ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kEach));
    std::set<int> connections;
    for (const auto& entry : log) connections.insert(entry.conn);
    // Four threads at once, yet no more connections than the tighter
    // limit: the threads' requests took turns on them.
    EXPECT_LE(connections.size(), 2u);
  }
}

TEST_F(TransferEngineTest, AbortFlagEndsOnlyTheTransfersOfItsThread) {
  shop().AddRoutes(R"([{"path":"/slow","body":"late","delay_ms":1500},
                       {"path":"/fast","body":"soon","delay_ms":100}])");
  TransferEngine engine(4, 4);
  std::atomic<bool> stop{false};
  Answer stopped, other;
  Clock::time_point stoppedAt;
  std::thread stopping([&] {
    SetThreadAbortFlag(&stop);
    const TransferEngineScope onEngine(&engine);
    stopped = Get(session(), "http://img.quorvel.example/slow");
    stoppedAt = Clock::now();
    SetThreadAbortFlag(nullptr);
  });
  std::thread going([&] {
    const TransferEngineScope onEngine(&engine);
    other = Get(session(), "http://img.quorvel.example/slow");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point setAt = Clock::now();
  stop = true;
  stopping.join();
  going.join();
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.body, "");
  // Ended by the flag, not by the answer, which comes 1.3 s after it.
  EXPECT_LT(stoppedAt - setAt, std::chrono::milliseconds(1000));
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "late");

  // The engine goes on serving after a transfer was stopped.
  const TransferEngineScope onEngine(&engine);
  EXPECT_EQ(Get(session(), "http://img.quorvel.example/fast").body, "soon");
}

// Over HTTP/2 the requests of every thread go as streams of one connection;
// with HTTP/2 not offered, each goes on a connection of its own.
TEST_F(TransferEngineTest, ThreadsShareOneConnectionOverHttp2) {
  for (const bool offer : {true, false}) {
    SCOPED_TRACE(offer ? "HTTP/2 offered" : "HTTP/1.1 only");
    shop().Reset();
    shop().Settings(R"({"http2": true})");
    shop().AddRoutes(R"([{"path":"/p","body":"picture","delay_ms":200}])");
    SessionSettings settings = ShopSettings();
    settings.offerHttp2 = offer;
    Session offering(std::move(settings));
    TransferEngine engine(8, 8);
    constexpr int kThreads = 8;
    std::vector<Answer> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const TransferEngineScope onEngine(&engine);
        answers[t] = Get(offering, "https://img.quorvel.example/p");
      });
    }
    for (std::thread& t : threads) t.join();
    for (const Answer& a : answers) EXPECT_EQ(a.body, "picture");
    const auto log = Log();
    ASSERT_EQ(log.size(), static_cast<size_t>(kThreads));
    std::set<int> connections;
    for (const auto& entry : log) {
      connections.insert(entry.conn);
      EXPECT_EQ(entry.version, offer ? "HTTP/2" : "HTTP/1.1");
    }
    if (offer) {
      EXPECT_EQ(connections.size(), 1u);
    } else {
      // All at once, 200 ms each: none waited for another's connection.
      EXPECT_EQ(connections.size(), static_cast<size_t>(kThreads));
    }
  }
}

}  // namespace
}  // namespace qv
