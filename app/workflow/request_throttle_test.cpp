#include "app/workflow/request_throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "app/workflow/request_tries.h"

namespace qv {
namespace {

TransferOutcome Answer(int status, int retryAfterSeconds = -1) {
  return {.error = TransferError::kNone, .status = status, .retryAfterSeconds = retryAfterSeconds};
}

TransferOutcome Broken(TransferError error, int status = 0) {
  return {.error = error, .status = status, .retryAfterSeconds = -1};
}

TEST(RequestThrottleTest, OverloadIsTooManyRequestsUnavailableOrAResetBeforeAnAnswer) {
  const struct {
    TransferOutcome outcome;
    bool overload;
  } rows[] = {
      {Answer(429), true},
      {Answer(503, 5), true},
      {Broken(TransferError::kReset), true},
      {Answer(200), false},
      {Answer(500), false},
      {Answer(502), false},
      {Answer(404), false},
      {Broken(TransferError::kReset, 200), false},  // cut inside the body
      {Broken(TransferError::kTimeout), false},
      {Broken(TransferError::kConnect), false},
      {Broken(TransferError::kTls), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "status " << row.outcome.status << " error "
                                      << static_cast<int>(row.outcome.error));
    EXPECT_EQ(IsOverload(row.outcome), row.overload);
  }
}

// An answer over HTTP/2 raises the most allowed once: the window jumps to
// it while nothing has narrowed it; after a halving it stays and widens by
// its successes up to the new most.
TEST(RequestThrottleTest, AnswerOverHttp2RaisesTheMostOnce) {
  TransferOutcome overHttp2 = Answer(200);
  overHttp2.http2 = true;
  for (const bool halvedFirst : {false, true}) {
    SCOPED_TRACE(halvedFirst ? "halved first" : "not halved");
    RequestThrottle throttle(4, nullptr, 16);
    std::vector<int> raisedTo;
    throttle.SetOnRaised([&raisedTo](int most) { raisedTo.push_back(most); });
    if (halvedFirst) {
      std::optional<RequestThrottle::Place> refused = throttle.Take(nullptr);
      refused->End(Answer(503));
      EXPECT_EQ(throttle.Window(), 2);
    }
    throttle.Answered(Answer(200));  // over HTTP/1.1: nothing changes
    EXPECT_TRUE(raisedTo.empty());
    throttle.Answered(overHttp2);
    EXPECT_EQ(raisedTo, std::vector<int>{16});
    EXPECT_EQ(throttle.Window(), halvedFirst ? 2 : 16);
    std::optional<RequestThrottle::Place> again = throttle.Take(nullptr);
    again->End(overHttp2);
    EXPECT_EQ(raisedTo, std::vector<int>{16});
    if (halvedFirst) {
      // Successes widen it past the old most of 4.
      for (int i = 0; i < 40; ++i) throttle.Take(nullptr)->End(Answer(200));
      EXPECT_GT(throttle.Window(), 4);
      EXPECT_LE(throttle.Window(), 16);
    }
  }
}

TEST(RequestThrottleTest, OverloadHalvesTheWindowOnceAndSuccessesWidenIt) {
  RequestThrottle throttle(6);
  EXPECT_EQ(throttle.Window(), 6);
  std::vector<RequestThrottle::Place> first;
  for (int i = 0; i < 6; ++i) first.push_back(*throttle.Take(nullptr));
  // The first refusal halves the window; the requests sent beside it saw
  // the same load and halve it no further.
  EXPECT_TRUE(first[0].End(Answer(503)));
  EXPECT_EQ(throttle.Window(), 3);
  EXPECT_TRUE(first[1].End(Answer(429)));
  EXPECT_TRUE(first[2].End(Broken(TransferError::kReset)));
  EXPECT_EQ(throttle.Window(), 3);
  // Failures that are no overload leave it as it is.
  EXPECT_FALSE(first[3].End(Answer(404)));
  EXPECT_FALSE(first[4].End(Broken(TransferError::kTimeout)));
  EXPECT_EQ(throttle.Window(), 3);
  // A success adds one over the window.
  EXPECT_FALSE(first[5].End(Answer(200)));
  EXPECT_DOUBLE_EQ(throttle.Window(), 3 + 1.0 / 3);
  // A refusal of a request sent after the halving halves it again, down to one.
  for (const double window : {5.0 / 3, 1.0, 1.0}) {
    EXPECT_FALSE(throttle.Take(nullptr)->End(Answer(503)));  // alone: no company
    EXPECT_DOUBLE_EQ(throttle.Window(), window);
  }
  // Successes widen it up to the most allowed.
  for (int i = 0; i < 100; ++i) throttle.Take(nullptr)->End(Answer(200));
  EXPECT_EQ(throttle.Window(), 6);
}

TEST(RequestThrottleTest, RefusalInCompanyIsToldAsSuch) {
  RequestThrottle throttle(6);
  std::optional<RequestThrottle::Place> other = throttle.Take(nullptr);
  EXPECT_TRUE(throttle.Take(nullptr)->End(Answer(503)));
  EXPECT_EQ(throttle.Window(), 3);
  other.reset();  // given back unanswered: no verdict
  EXPECT_EQ(throttle.Window(), 3);
  // Company that came while it ran counts as well.
  std::optional<RequestThrottle::Place> alone = throttle.Take(nullptr);
  std::optional<RequestThrottle::Place> later = throttle.Take(nullptr);
  later->End(Answer(200));
  EXPECT_TRUE(alone->End(Answer(503)));
  // Alone from start to end: no company.
  EXPECT_FALSE(throttle.Take(nullptr)->End(Answer(429)));
}

TEST(RequestThrottleTest, TakeWaitsForRoomAndGivesUpWhenStopped) {
  RequestThrottle throttle(2);
  std::optional<RequestThrottle::Place> held = throttle.Take(nullptr);
  held->End(Answer(503));  // alone: the window is 1 now
  held = throttle.Take(nullptr);
  std::atomic<bool> abort{false};
  auto waiting = std::async(std::launch::async, [&] { return throttle.Take(&abort); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  held.reset();
  held = waiting.get();
  EXPECT_TRUE(held.has_value());

  auto stopped = std::async(std::launch::async, [&] { return throttle.Take(&abort); });
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  abort = true;
  EXPECT_FALSE(stopped.get().has_value());
}

TEST(RequestThrottleTest, OneRequestGoesAheadOfAFullWindowUntilTheShopRefuses) {
  RequestThrottle throttle(2);
  std::vector<RequestThrottle::Place> full;
  for (int i = 0; i < 2; ++i) full.push_back(*throttle.Take(nullptr));
  // Ahead: at once, beside the full window, and in company.
  std::atomic<bool> abort{false};
  auto first = std::async(std::launch::async, [&] { return throttle.Take(&abort, true); });
  const bool atOnce = first.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  abort = !atOnce;
  std::optional<RequestThrottle::Place> ahead = first.get();
  ASSERT_TRUE(atOnce && ahead.has_value());
  // One at a time: a second one ahead waits like any other.
  auto second = std::async(std::launch::async, [&] { return throttle.Take(&abort, true); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // The place beside the window takes none of the window's room.
  full.pop_back();
  std::optional<RequestThrottle::Place> room = second.get();
  EXPECT_TRUE(room.has_value());
  room.reset();
  EXPECT_TRUE(ahead->End(Answer(503)));  // refused in company
  EXPECT_EQ(throttle.Window(), 1);
  // Once the shop has refused, a request ahead waits for room too.
  auto afterRefusal = std::async(std::launch::async, [&] { return throttle.Take(&abort, true); });
  EXPECT_EQ(afterRefusal.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  abort = true;
  EXPECT_FALSE(afterRefusal.get().has_value());
}

// Every wait gets a share at random, a Retry-After one too, within its bounds.
TEST(RequestTriesTest, WaitsAreSpreadWithinTheirBounds) {
  const struct {
    const char* name;
    TransferOutcome outcome;
    int attempt;
    int baseMs;
    long low, high;  // ms
  } rows[] = {
      {"first retry", Answer(500), 0, 100, 100, 150},
      {"third retry", Broken(TransferError::kReset), 2, 100, 400, 600},
      {"Retry-After", Answer(503, 1), 2, 100, 1000, 1500},
      {"Retry-After 0", Answer(429, 0), 0, 1000, 0, 500},
      {"Retry-After over the cap", Answer(503, 3600), 0, 100, 30000, 45000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<long> waits;
    for (int i = 0; i < 50; ++i) {
      waits.push_back(static_cast<long>(RetryDelay(row.outcome, row.attempt, row.baseMs).count()));
      EXPECT_GE(waits.back(), row.low);
      EXPECT_LE(waits.back(), row.high);
    }
    EXPECT_NE(*std::min_element(waits.begin(), waits.end()),
              *std::max_element(waits.begin(), waits.end()))
        << "no spread";
  }
}

}  // namespace
}  // namespace qv
