/*
 * Keeps one window of in-flight requests for a download. Take hands out a Place once inFlight_ is
 * below the truncated window. Place::End gives it back with an outcome; the destructor and move
 * assignment give it back unanswered. Both go through the private End, which widens the window on
 * success and halves it on overload. Counters live under mu_. LimitConnections and TellRaised run
 * after the lock is released, and waiting Takes are woken through freed_ according to the room
 * gained.
 */
#include "app/workflow/request_throttle.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/workflow/failure.h"

namespace qv {

bool IsOverload(const TransferOutcome& outcome) {
  if (outcome.status == 429 || outcome.status == 503) return true;
  // Status 0 with a reset means the connection dropped before any answer; a reset after a status
  // (cut inside the body) is no overload.
  return outcome.status == 0 && outcome.error == TransferError::kReset;
}

// A most below 1 becomes 1, so the window never starts empty.
RequestThrottle::RequestThrottle(int most, TransferEngine* engine, int mostMultiplexed)
    : engine_(engine),
      perHost_(std::max(most, 1)),
      mostMultiplexed_(mostMultiplexed),
      most_(perHost_),
      window_(most_) {
  LimitConnections();
}

RequestThrottle::Place::Place(RequestThrottle* throttle, bool beside, std::uint64_t number,
                              bool company)
    : throttle_(throttle), beside_(beside), number_(number), company_(company) {}

RequestThrottle::Place::Place(Place&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      beside_(other.beside_),
      number_(other.number_),
      company_(other.company_) {}

RequestThrottle::Place& RequestThrottle::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    if (throttle_ != nullptr) throttle_->End(*this, nullptr, nullptr);
    throttle_ = std::exchange(other.throttle_, nullptr);
    beside_ = other.beside_;
    number_ = other.number_;
    company_ = other.company_;
  }
  return *this;
}

RequestThrottle::Place::~Place() {
  if (throttle_ != nullptr) throttle_->End(*this, nullptr, nullptr);
}

bool RequestThrottle::Place::End(const TransferOutcome& outcome) {
  bool refusedInCompany = false;
  if (throttle_ != nullptr) {
    // throttle_ is cleared before the call, so the destructor does not give the place back a
    // second time.
    std::exchange(throttle_, nullptr)->End(*this, &outcome, &refusedInCompany);
  }
  return refusedInCompany;
}

std::optional<RequestThrottle::Place> RequestThrottle::Take(const std::atomic<bool>* abort,
                                                            bool ahead) {
  std::unique_lock<std::mutex> lock(mu_);
  // halvedAfter_ stays 0 only until the first halving (started_ is at least 1 by then), so this
  // path closes for good after it. A beside place never counts in inFlight_.
  if (ahead && halvedAfter_ == 0 && !besideBusy_) {
    if (abort != nullptr && abort->load()) return std::nullopt;
    besideBusy_ = true;
    return Place(this, /*beside=*/true, ++started_, inFlight_ > 0);
  }
  for (;;) {
    if (abort != nullptr && abort->load()) return std::nullopt;
    // window_ is a double; truncation means a window of 3.33 gives three places.
    if (inFlight_ < static_cast<int>(window_)) break;
    // Short waits, so that a stop is seen promptly.
    freed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  const bool company = inFlight_ > 0 || besideBusy_;
  ++inFlight_;
  return Place(this, /*beside=*/false, ++started_, company);
}

double RequestThrottle::Window() {
  std::lock_guard<std::mutex> lock(mu_);
  return window_;
}

void RequestThrottle::Answered(const TransferOutcome& outcome) {
  if (!outcome.http2) return;
  bool raised = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    raised = Multiplexed();
  }
  LimitConnections();
  TellRaised(raised);
  freed_.notify_all();
}

bool RequestThrottle::Multiplexed() {
  // Once most_ equals mostMultiplexed_ this returns false, so the most rises at most once; a
  // mostMultiplexed_ of 0 never raises it.
  if (mostMultiplexed_ <= most_) return false;
  most_ = mostMultiplexed_;
  if (halvedAfter_ == 0) window_ = most_;
  return true;
}

void RequestThrottle::TellRaised(bool raised) {
  if (raised && onRaised_) onRaised_(mostMultiplexed_);
}

void RequestThrottle::LimitConnections() {
  if (engine_ == nullptr) return;
  int window = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    window = static_cast<int>(window_);
  }
  // Example: window 16 with perHost_ 4 allows 16 connections in all and 4 to one host.
  engine_->SetMaxConnections(window, std::min(window, perHost_));
}

void RequestThrottle::End(const Place& place, const TransferOutcome* outcome,
                          bool* refusedInCompany) {
  int roomBefore = 0, roomAfter = 0;
  bool raised = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Room is measured before the place is returned, so the wake-up below matches what this End
    // frees.
    roomBefore = static_cast<int>(window_) - inFlight_;
    if (place.beside_) {
      besideBusy_ = false;
    } else {
      --inFlight_;
    }
    if (outcome != nullptr) {
      if (outcome->http2) raised = Multiplexed();
      if (IsSuccess(*outcome)) {
        // Example: window 3 becomes 3.33; about three successes add one request, capped at most_.
        window_ = std::min(window_ + 1 / window_, static_cast<double>(most_));
      } else if (IsOverload(*outcome)) {
        // Numbers rise in order, so number_ <= halvedAfter_ marks a request sent before the last
        // halving. Example: with six places out, the first refusal halves to 3 and sets
        // halvedAfter_ to 6, and refusals of the other five leave it at 3.
        if (place.number_ > halvedAfter_) {
          window_ = std::max(window_ / 2, 1.0);
          halvedAfter_ = started_;
        }
        // Another request was in flight when it was sent, or was sent
        // while it ran.
        *refusedInCompany = place.company_ || started_ > place.number_;
      }
    }
    roomAfter = static_cast<int>(window_) - inFlight_;
  }
  LimitConnections();
  TellRaised(raised);
  // As many waiting requests as there is new room for: waking every one of
  // the many that may wait costs more than the requests themselves.
  if (roomAfter - roomBefore > 1) {
    freed_.notify_all();
  } else if (roomAfter > roomBefore) {
    freed_.notify_one();
  }
}

}  // namespace qv
