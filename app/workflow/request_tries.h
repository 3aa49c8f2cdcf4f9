// The tries of one request: which failures are worth another try, how long
// to wait before it, and how many a request gets.
//
// A request gets `retries` more tries after transient failures. An overload
// answer (request_throttle.h) met while other requests of the download were
// in flight costs none of them, up to kMaxCrowdedRetries times: the host
// refused the company, which its window now allows less of, and a
// one-at-a-time download would not have met that refusal.
//
// Used by one thread at a time.
#ifndef QV_APP_WORKFLOW_REQUEST_TRIES_H_
#define QV_APP_WORKFLOW_REQUEST_TRIES_H_

#include <atomic>
#include <chrono>
#include <optional>

#include "app/workflow/request_throttle.h"
#include "web/transfer_engine.h"
#include "web/transfer_outcome.h"

namespace qv {

// The longest Retry-After honoured, in seconds.
inline constexpr int kMaxRetryAfterSeconds = 30;
// The most tries an overload answer in company adds beyond the retries.
inline constexpr int kMaxCrowdedRetries = 6;

// Whether a failed try is worth another: no connection, a reset or cut
// answer, a time-out, too slow, or a status of 5xx or 429.
bool IsTransient(const TransferOutcome& outcome);

// How long to wait before retry `attempt` (0-based): baseMs * 2^attempt,
// or the answer's Retry-After (at most kMaxRetryAfterSeconds) when it gives
// one; plus up to half as much again at random (at least up to half of
// baseMs), so that requests refused together do not all come back at once.
std::chrono::milliseconds RetryDelay(const TransferOutcome& outcome, int attempt, int baseMs);

struct RetryOptions {
  // Read while waiting; the thread's abort flag is read too
  // (web/transfer_abort.h). May be null.
  const std::atomic<bool>* abort = nullptr;
  int retries = 0;
  int retryBaseMs = 1000;
  // Where each try takes its place; null: tries are not throttled.
  RequestThrottle* throttle = nullptr;
  // Each try takes its place ahead of the queue (RequestThrottle::Take).
  bool ahead = false;
};

class RequestTries {
 public:
  explicit RequestTries(const RetryOptions& options);

  // Waits until the throttle has room for the next try. Until End, the
  // thread's requests run on the throttle's engine. False when the
  // download was stopped meanwhile.
  bool Begin();
  // The try has ended with outcome: its place is given back.
  void End(const TransferOutcome& outcome);
  // After End: whether the request gets another try, having waited for it.
  // False when outcome is final, the tries are used up, or the download
  // was stopped while it waited (stopped()).
  bool Again(const TransferOutcome& outcome);
  bool stopped() const { return stopped_; }

 private:
  RetryOptions options_;
  std::optional<RequestThrottle::Place> place_;
  std::optional<TransferEngineScope> scope_;
  bool refusedInCompany_ = false;
  int retried_ = 0;  // retries spent
  int crowded_ = 0;  // tries given for overload answers in company
  bool stopped_ = false;
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_REQUEST_TRIES_H_
