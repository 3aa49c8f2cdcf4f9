/*
 * Decides and paces the retries of one request. RequestTries holds a throttle Place from Begin to
 * End. Again classifies the outcome with IsTransient, spends a crowded try or a regular retry, and
 * sleeps for RetryDelay in slices that notice a stop. Each try runs Begin, the transfer, End, then
 * Again.
 */
#include "app/workflow/request_tries.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>

#include "web/transfer_abort.h"

namespace qv {
namespace {

bool Stopped(const std::atomic<bool>* abort) {
  return (abort != nullptr && abort->load()) || ThreadAbortRequested();
}

// Sleeps for delay unless the download is stopped first; false when it was.
bool WaitBeforeRetry(std::chrono::milliseconds delay, const std::atomic<bool>* abort) {
  const auto until = std::chrono::steady_clock::now() + delay;
  // Slices of at most 50 ms mean a stop is seen within about that time; the final check catches a
  // stop during the last slice.
  while (std::chrono::steady_clock::now() < until) {
    if (Stopped(abort)) return false;
    const auto left = until - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
  return !Stopped(abort);
}

}  // namespace

bool IsTransient(const TransferOutcome& outcome) {
  if (outcome.status >= 500 && outcome.status <= 599) return true;
  if (outcome.status == 429) return true;
  // Any other status outside 2xx is final (e.g. 404); status 0 or a 2xx leaves the verdict to the
  // error, so a 200 cut short (kTruncated) is retried.
  if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299)) return false;
  switch (outcome.error) {
    case TransferError::kConnect:
    case TransferError::kTimeout:
    case TransferError::kTooSlow:
    case TransferError::kReset:
    case TransferError::kTruncated: return true;
    default: return false;
  }
}

std::chrono::milliseconds RetryDelay(const TransferOutcome& outcome, int attempt, int baseMs) {
  const std::int64_t base = std::max(baseMs, 0);
  // The shift is capped at 16, so a large attempt cannot overflow: any int base shifted by 16 fits
  // in 64 bits.
  const std::int64_t wait =
      outcome.retryAfterSeconds >= 0
          ? std::int64_t{std::min(outcome.retryAfterSeconds, kMaxRetryAfterSeconds)} * 1000
          : base << std::min(attempt, 16);
  // Example: attempt 2 with base 100 gives wait 400 and spread 200, so 400 to 600 ms; a
  // Retry-After of 0 with base 1000 gives 0 to 500 ms.
  const std::int64_t spread = std::max(wait, base) / 2;
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::int64_t jitter =
      spread > 0 ? std::uniform_int_distribution<std::int64_t>(0, spread)(random) : 0;
  return std::chrono::milliseconds(wait + jitter);
}

RequestTries::RequestTries(const RetryOptions& options) : options_(options) {}

bool RequestTries::Begin() {
  if (options_.throttle != nullptr) {
    place_ = options_.throttle->Take(options_.abort, options_.ahead);
    if (!place_) {
      stopped_ = true;
      return false;
    }
    scope_.emplace(options_.throttle->engine());
  }
  return true;
}

void RequestTries::End(const TransferOutcome& outcome) {
  scope_.reset();
  // Without a throttle there is no place, so refusedInCompany_ is false and every retry counts
  // against options_.retries.
  refusedInCompany_ = place_ && place_->End(outcome);
  place_.reset();
}

bool RequestTries::Again(const TransferOutcome& outcome) {
  if (!IsTransient(outcome)) return false;
  // Refusals in company spend their own allowance first and fall back on regular retries only
  // after kMaxCrowdedRetries.
  if (refusedInCompany_ && crowded_ < kMaxCrowdedRetries) {
    ++crowded_;
  } else if (retried_ < options_.retries) {
    ++retried_;
  } else {
    return false;
  }
  // The wait grows with the retries spent, not with the refusals in company.
  if (!WaitBeforeRetry(RetryDelay(outcome, std::max(retried_ - 1, 0), options_.retryBaseMs),
                       options_.abort)) {
    stopped_ = true;
    return false;
  }
  return true;
}

}  // namespace qv
