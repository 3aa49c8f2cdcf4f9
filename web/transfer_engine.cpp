#include "web/transfer_engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "web/curl_transfer.h"

namespace qv {
namespace {

thread_local TransferEngine* tEngine = nullptr;

// How long the loop sleeps at most while nothing happens, so that the abort
// flags and the time limits of the transfers are seen promptly.
constexpr int kPollMs = 100;

}  // namespace

using curlnet::CurlTransfer;

TransferEngine::TransferEngine(int maxConnections, int perHost)
    : maxConnections_(std::max(maxConnections, 1)), perHost_(std::max(perHost, 1)) {
  multi_ = NewMulti();
  if (multi_ != nullptr) thread_ = std::thread(&TransferEngine::Loop, this);
}

TransferEngine::~TransferEngine() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
    WakeUp();
  }
  if (thread_.joinable()) thread_.join();
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void* TransferEngine::NewMulti() {
  CURLM* multi = curl_multi_init();
  if (multi != nullptr) {
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  }
  limitChanged_ = true;
  return multi;
}

void TransferEngine::WakeUp() {
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void TransferEngine::SetMaxConnections(int count, int perHost) {
  std::lock_guard<std::mutex> lock(mu_);
  count = std::max(count, 1);
  perHost = std::max(perHost, 1);
  if (count == maxConnections_ && perHost == perHost_) return;
  // libcurl closes idle connections beyond a lowered limit only one at a
  // time as transfers end; they go all at once when the engine is next idle.
  if (count < maxConnections_ || perHost < perHost_) closeIdle_ = true;
  maxConnections_ = count;
  perHost_ = perHost;
  limitChanged_ = true;
  WakeUp();
}

bool TransferEngine::Add(CurlTransfer* transfer) {
  std::lock_guard<std::mutex> lock(mu_);
  if (ending_ || multi_ == nullptr) return false;
  arriving_.push_back(transfer);
  WakeUp();
  return true;
}

void TransferEngine::Wait(CurlTransfer* transfer, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(mu_);
  while (!transfer->done_) {
    if (stop()) {
      lock.unlock();
      Cancel(transfer);
      return;
    }
    transfer->engineDone_.wait_for(lock, std::chrono::milliseconds(kPollMs));
  }
}

void TransferEngine::Cancel(CurlTransfer* transfer) {
  std::unique_lock<std::mutex> lock(mu_);
  if (transfer->done_) return;
  const auto waiting = std::find(arriving_.begin(), arriving_.end(), transfer);
  if (waiting != arriving_.end()) {
    arriving_.erase(waiting);
    transfer->stopReason_ = CurlTransfer::StopReason::kAbort;
    transfer->Finish(CURLE_ABORTED_BY_CALLBACK);
    return;
  }
  transfer->cancelRequested_ = true;
  WakeUp();
  transfer->engineDone_.wait(lock, [transfer] { return transfer->done_; });
}

void TransferEngine::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!ending_) {
    Turn();
    // The idle connections beyond a lowered limit close with the handle
    // that holds them; a new one takes its place.
    if (closeIdle_ && running_.empty() && arriving_.empty()) {
      closeIdle_ = false;
      if (void* fresh = NewMulti(); fresh != nullptr) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
        multi_ = fresh;
      }
    }
    // Others wake the poll only with mu_ held, so the handle stays while
    // it polls.
    auto* multi = static_cast<CURLM*>(multi_);
    lock.unlock();
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    lock.lock();
  }
  // Transfers still here are ended, for whoever may still wait for them.
  for (CurlTransfer* t : running_) Finish(t, CURLE_ABORTED_BY_CALLBACK);
  running_.clear();
}

void TransferEngine::Finish(CurlTransfer* transfer, int code) {
  transfer->Finish(static_cast<CURLcode>(code));
  // Under the lock, so that the waiting thread cannot see the transfer done
  // and end it before it is told.
  transfer->engineDone_.notify_one();
}

void TransferEngine::Turn() {
  auto* multi = static_cast<CURLM*>(multi_);
  if (limitChanged_) {
    limitChanged_ = false;
    const long most = maxConnections_;
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, most);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(perHost_));
    // Idle connections beyond the limit are closed as transfers end.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, most);
  }
  for (CurlTransfer* t : std::exchange(arriving_, {})) {
    if (curl_multi_add_handle(multi, t->easy_) == CURLM_OK) {
      t->multi_ = multi;
      t->attached_ = true;
      running_.push_back(t);
    } else {
      Finish(t, CURLE_OUT_OF_MEMORY);
    }
  }
  int still = 0;
  curl_multi_perform(multi, &still);
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CurlTransfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    const auto at = std::find(running_.begin(), running_.end(), t);
    if (at == running_.end()) continue;
    running_.erase(at);
    Finish(t, msg->data.result);
  }
  std::erase_if(running_, [&](CurlTransfer* t) {
    if (t->cancelRequested_) {
      t->stopReason_ = CurlTransfer::StopReason::kAbort;
      Finish(t, CURLE_ABORTED_BY_CALLBACK);
    } else if (t->ShouldStop()) {
      Finish(t, t->AbortRequested() ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT);
    } else {
      return false;
    }
    return true;
  });
}

TransferEngineScope::TransferEngineScope(TransferEngine* engine)
    : previous_(std::exchange(tEngine, engine)) {}

TransferEngineScope::~TransferEngineScope() { tEngine = previous_; }

TransferEngine* ThreadTransferEngine() { return tEngine; }

}  // namespace qv
