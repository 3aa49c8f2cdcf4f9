// How many requests of one download may be in flight at once.
//
// A download's requests all go to one shop, whose hosts (pages, pictures,
// description pictures) may well be the same servers, so one window covers
// them all: the number of requests that may be in flight. It starts at the
// most allowed. An answer that says the shop is overloaded (IsOverload)
// halves it, down to one; each success widens it by one over its size, so
// a whole window of successes adds one request (additive increase,
// multiplicative decrease, as TCP does). Requests sent before the window
// was last halved do not halve it again: the halving answered the load
// they saw.
//
// The most allowed rises to mostMultiplexed once an answer has come over a
// connection that takes many requests at once (HTTP/2): the window then
// grows to it at once, unless an answer has narrowed it, in which case its
// successes widen it up to there.
//
// The requests run on a TransferEngine (web/transfer_engine.h), which opens
// no more connections than the window, idle ones included, and no more to
// one host than the first most allowed: once the window narrows, the idle
// connections beyond it are closed as requests end.
//
// Thread-safe.
#ifndef QV_APP_WORKFLOW_REQUEST_THROTTLE_H_
#define QV_APP_WORKFLOW_REQUEST_THROTTLE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "web/transfer_engine.h"
#include "web/transfer_outcome.h"

namespace qv {

// Whether a failed try says the shop has more than it can take: an answer
// of 429 or 503, or the connection reset before any answer.
bool IsOverload(const TransferOutcome& outcome);

class RequestThrottle {
 public:
  // REQUIRES: most >= 1. engine (may be null) runs the requests; it must
  // outlive the throttle.
  explicit RequestThrottle(int most, TransferEngine* engine = nullptr, int mostMultiplexed = 0);
  RequestThrottle(const RequestThrottle&) = delete;
  RequestThrottle& operator=(const RequestThrottle&) = delete;

  // One request's place in the window.
  class Place {
   public:
    Place(Place&& other) noexcept;
    // Gives back the place it held, unanswered.
    Place& operator=(Place&& other) noexcept;
    // A place not ended is given back as if its request had not answered.
    ~Place();

    // Gives the place back with what became of its request, which narrows
    // or widens the window. Returns whether the request was an overload
    // answer (IsOverload) while another request was in flight: a refusal
    // that a one-at-a-time download would not have met.
    bool End(const TransferOutcome& outcome);

   private:
    friend class RequestThrottle;
    Place(RequestThrottle* throttle, bool beside, std::uint64_t number, bool company);
    RequestThrottle* throttle_;
    bool beside_;           // taken ahead, beside the window
    std::uint64_t number_;  // the how-manyth request it is
    bool company_;          // another request was in flight when it was sent
  };

  // Waits until the window has room for one more request and takes it.
  // Empty when abort (may be null) was set while it waited.
  //
  // Ahead: one request at a time may instead take a place beside the
  // window at once, as long as no answer has narrowed it: a page the
  // pictures wait for is not queued behind them while the shop keeps up.
  // Once the shop has said it is overloaded, it waits like any other.
  std::optional<Place> Take(const std::atomic<bool>* abort, bool ahead = false);

  double Window();
  // An answer to a request that took no place (a page before the
  // pictures): one over HTTP/2 raises the most allowed, as one to a place
  // does.
  void Answered(const TransferOutcome& outcome);
  // The engine the requests run on, or null.
  TransferEngine* engine() const { return engine_; }
  // call runs when the most allowed rises, with the new most, on the
  // thread whose answer raised it and outside the throttle's lock.
  void SetOnRaised(std::function<void(int)> call) { onRaised_ = std::move(call); }

 private:
  void End(const Place& place, const TransferOutcome* outcome, bool* refusedInCompany);
  // Sets the engine's connection limits from the window. REQUIRES: mu_ not
  // held.
  void LimitConnections();
  // An answer came over HTTP/2: returns whether the most allowed rose.
  // REQUIRES: mu_ held.
  bool Multiplexed();
  // Tells onRaised_ of a new most. REQUIRES: mu_ not held.
  void TellRaised(bool raised);

  TransferEngine* const engine_;
  const int perHost_;  // the first most allowed
  const int mostMultiplexed_;
  std::function<void(int)> onRaised_;
  std::mutex mu_;
  std::condition_variable freed_;
  int most_;
  double window_;
  int inFlight_ = 0;
  std::uint64_t started_ = 0;  // requests given a place so far
  // Requests numbered up to this one were sent before the last halving.
  std::uint64_t halvedAfter_ = 0;
  bool besideBusy_ = false;  // the place beside the window is taken
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_REQUEST_THROTTLE_H_
