// Test-only GoogleTest fixture for the transport tests: one local test shop
// per suite, and a session (session()) on which the hosts a suite names lead
// to it on ports 80 and 443 and its certificate is trusted; the proxy
// variables are cleared so that no request leaves the machine.
#ifndef QV_TESTING_SHOP_SUITE_H_
#define QV_TESTING_SHOP_SUITE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "testing/net.h"
#include "testing/shop_log.h"
#include "testing/test_shop.h"
#include "web/session.h"

namespace qv::testing {

class ShopSuite : public ::testing::Test {
 protected:
  // Starts the shop and leads hosts to it; call from SetUpTestSuite. A shop
  // that cannot start fails every test of the suite with the reason.
  static void StartShop(const std::vector<std::string>& hosts) {
    UnsetProxyVariables();
    try {
      shop_ = new TestShop();
    } catch (const std::exception& e) {
      startError_ = e.what();
      return;
    }
    RouteToShop(hosts);
  }
  // Leads more hosts to the shop, besides those already led there.
  static void RouteToShop(const std::vector<std::string>& hosts) {
    for (const std::string& host : hosts) {
      entries_.push_back(host + ":80:127.0.0.1:" + std::to_string(shop_->HttpPort()));
      entries_.push_back(host + ":443:127.0.0.1:" + std::to_string(shop_->HttpsPort()));
    }
    session_ = std::make_unique<Session>(ShopSettings());
  }
  // Leads host's HTTPS to the shop's port with the expired certificate.
  static void RouteToExpiredShop(const std::string& host) {
    entries_.push_back(host + ":443:127.0.0.1:" + std::to_string(shop_->ExpiredHttpsPort()));
    session_ = std::make_unique<Session>(ShopSettings());
  }
  static void TearDownTestSuite() {
    session_.reset();
    entries_.clear();
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(shop_, nullptr) << startError_;
    shop_->Reset();
  }

  static TestShop& shop() { return *shop_; }
  // What session() is made with: the shop's certificate trusted, the
  // suite's hosts led to it; for a test's own session.
  static SessionSettings ShopSettings() {
    return {.trust = {.checkCertificates = true, .extraAuthorities = shop_->CertPath()},
            .connectOverrides = entries_};
  }
  // The session of the suite's requests. Replaced when more hosts are led
  // to the shop.
  static Session& session() { return *session_; }
  static std::vector<LoggedRequest> Log() { return ParseShopLog(shop_->Log()); }

 private:
  static inline TestShop* shop_ = nullptr;
  static inline std::string startError_;
  static inline std::vector<std::string> entries_;
  static inline std::unique_ptr<Session> session_;
};

}  // namespace qv::testing

#endif  // QV_TESTING_SHOP_SUITE_H_
