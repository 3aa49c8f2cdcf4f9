// Connections opened ahead of their requests, against the local test shop.
#include "web/ready_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "testing/net.h"
#include "testing/shop_suite.h"
#include "web/connection_cache.h"
#include "web/web_request_com.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class ReadyConnectionsTest : public testing::ShopSuite {
 protected:
  static void SetUpTestSuite() { StartShop({"img.quorvel.example"}); }

  // Waits up to five seconds for count connections to be ready.
  static bool WaitReady(int count) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (ReadyConnectionCount() != count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // A GET on a connection cache of its own, so on a connection it opens.
  static std::string Fetch(const std::string& address) {
    ConnectionCache cache;
    const ConnectionCacheScope scope(cache);
    const Bytes body = WebRequestCom(address, {.timeoutSeconds = 10});
    return std::string(body.begin(), body.end());
  }
};

TEST_F(ReadyConnectionsTest, RequestsTakeTheReadyConnectionsWhichCarryNothingBefore) {
  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    shop().Reset();
    shop().AddRoutes(R"([{"path":"/r","body":"pic"}])");
    const std::string address = scheme + "://img.quorvel.example/r";
    ASSERT_EQ(Fetch(address), "pic");
    {
      ReadyConnections ready(scheme + "://img.quorvel.example/", 2, 5000);
      // The page's stand-in: its request goes out on its own connection.
      ASSERT_EQ(Fetch(address), "pic");
      ASSERT_TRUE(WaitReady(2));
      EXPECT_EQ(Fetch(address), "pic");
      EXPECT_EQ(Fetch(address), "pic");
      EXPECT_EQ(ReadyConnectionCount(), 0);
    }
    // Nothing but the requests was sent. The shop numbers connections as it
    // takes them, and no other connection was made meanwhile: the two ready
    // ones came right after the page's.
    const auto log = Log();
    ASSERT_EQ(log.size(), 4u);
    const std::set<int> later{log[2].conn, log[3].conn};
    EXPECT_EQ(later, (std::set<int>{log[1].conn + 1, log[1].conn + 2}));
  }
}

// None opens before the thread's next request has gone out, so that they
// never crowd out its connection; those not taken are closed at the end.
TEST_F(ReadyConnectionsTest, OpenAfterTheNextRequestAndCloseAtTheEnd) {
  shop().AddRoutes(R"([{"path":"/page","body":"page"}])");
  {
    ReadyConnections ready("https://img.quorvel.example/any", 3, 5000);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReadyConnectionCount(), 0);
    ASSERT_EQ(Fetch("https://img.quorvel.example/page"), "page");
    ASSERT_TRUE(WaitReady(3));
  }
  EXPECT_EQ(ReadyConnectionCount(), 0);
}

TEST_F(ReadyConnectionsTest, NoneOpenWhenAProxyWouldCarryTheRequests) {
  shop().AddRoutes(R"([{"path":"/page","body":"page"}])");
  testing::SetEnvironment("https_proxy", "http://127.0.0.1:1");
  {
    ReadyConnections ready("https://img.quorvel.example/", 2, 5000);
    // The page goes direct; the proxy was there when they were asked for.
    testing::UnsetProxyVariables();
    ASSERT_EQ(Fetch("https://img.quorvel.example/page"), "page");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReadyConnectionCount(), 0);
  }
  // Without the proxy the same connections open, so the wait above was long
  // enough for them.
  ReadyConnections ready("https://img.quorvel.example/", 2, 5000);
  ASSERT_EQ(Fetch("https://img.quorvel.example/page"), "page");
  EXPECT_TRUE(WaitReady(2));
}

}  // namespace
}  // namespace qv
