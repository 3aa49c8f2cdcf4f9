#include "app/workflow/request_throttle.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/workflow/failure.h"

namespace qv {

bool IsOverload(const TransferOutcome& outcome) {
  if (outcome.status == 429 || outcome.status == 503) return true;
  return outcome.status == 0 && outcome.error == TransferError::kReset;
}

RequestThrottle::RequestThrottle(int most)
    : most_(std::max(most, 1)), window_(most_), busy_(static_cast<size_t>(most_) + 1, false) {
  for (int i = 0; i <= most_; ++i) {
    caches_.push_back(std::make_unique<ConnectionCache>(/*maxOpen=*/1));
  }
}

RequestThrottle::Place::Place(RequestThrottle* throttle, size_t index, std::uint64_t number,
                              bool company)
    : throttle_(throttle), index_(index), number_(number), company_(company) {}

RequestThrottle::Place::Place(Place&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      index_(other.index_),
      number_(other.number_),
      company_(other.company_) {}

RequestThrottle::Place& RequestThrottle::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    if (throttle_ != nullptr) throttle_->End(*this, nullptr, nullptr);
    throttle_ = std::exchange(other.throttle_, nullptr);
    index_ = other.index_;
    number_ = other.number_;
    company_ = other.company_;
  }
  return *this;
}

RequestThrottle::Place::~Place() {
  if (throttle_ != nullptr) throttle_->End(*this, nullptr, nullptr);
}

ConnectionCache& RequestThrottle::Place::connections() const { return *throttle_->caches_[index_]; }

bool RequestThrottle::Place::End(const TransferOutcome& outcome) {
  bool refusedInCompany = false;
  if (throttle_ != nullptr) {
    std::exchange(throttle_, nullptr)->End(*this, &outcome, &refusedInCompany);
  }
  return refusedInCompany;
}

std::optional<RequestThrottle::Place> RequestThrottle::Take(const std::atomic<bool>* abort,
                                                            bool ahead) {
  std::unique_lock<std::mutex> lock(mu_);
  const size_t beside = busy_.size() - 1;
  if (ahead && halvedAfter_ == 0 && !busy_[beside]) {
    if (abort != nullptr && abort->load()) return std::nullopt;
    busy_[beside] = true;
    return Place(this, beside, ++started_, inFlight_ > 0);
  }
  for (;;) {
    if (abort != nullptr && abort->load()) return std::nullopt;
    if (inFlight_ < static_cast<int>(window_)) break;
    // Short waits, so that a stop is seen promptly.
    freed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  // The lowest free place, so that the places that stay within a narrowed
  // window are the ones whose connections are kept.
  const auto index =
      static_cast<size_t>(std::find(busy_.begin(), busy_.end() - 1, false) - busy_.begin());
  busy_[index] = true;
  const bool company = inFlight_ > 0 || busy_[beside];
  ++inFlight_;
  return Place(this, index, ++started_, company);
}

double RequestThrottle::Window() {
  std::lock_guard<std::mutex> lock(mu_);
  return window_;
}

void RequestThrottle::End(const Place& place, const TransferOutcome* outcome,
                          bool* refusedInCompany) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    busy_[place.index_] = false;
    if (place.index_ != busy_.size() - 1) --inFlight_;
    if (outcome != nullptr) {
      if (IsSuccess(*outcome)) {
        window_ = std::min(window_ + 1 / window_, static_cast<double>(most_));
      } else if (IsOverload(*outcome)) {
        if (place.number_ > halvedAfter_) {
          window_ = std::max(window_ / 2, 1.0);
          halvedAfter_ = started_;
        }
        // Another request was in flight when it was sent, or was sent
        // while it ran.
        *refusedInCompany = place.company_ || started_ > place.number_;
      }
    }
    // Places beyond the window keep no connection.
    for (size_t i = static_cast<size_t>(window_); i < busy_.size(); ++i) {
      if (!busy_[i]) caches_[i]->CloseAll();
    }
  }
  freed_.notify_all();
}

}  // namespace qv
