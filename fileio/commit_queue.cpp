#include "fileio/commit_queue.h"

#include <map>

namespace qv {

CommitQueue::CommitQueue(std::chrono::milliseconds linger, const std::atomic<bool>* stop)
    : linger_(linger), stop_(stop), thread_([this] { Run(); }) {}

CommitQueue::~CommitQueue() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CommitQueue::Submit(AtomicFile file, Done done) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (pending_.empty()) firstArrival_ = std::chrono::steady_clock::now();
    pending_.push_back({std::move(file), std::move(done)});
  }
  wake_.notify_all();
}

void CommitQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  ++draining_;
  wake_.notify_all();
  settled_.wait(lock, [this] { return pending_.empty() && !busy_; });
  --draining_;
}

std::uint64_t CommitQueue::syncs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return syncs_;
}

void CommitQueue::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return !pending_.empty() || ending_; });
    if (pending_.empty()) return;  // ending, nothing left
    // Files finished within the linger join this batch; a drain, the end or
    // a stop cuts the wait short.
    wake_.wait_until(lock, firstArrival_ + linger_,
                     [this] { return draining_ > 0 || ending_ || Stopped(); });
    std::vector<Entry> batch = std::move(pending_);
    pending_.clear();
    busy_ = true;
    lock.unlock();
    CommitBatch(batch);
    batch.clear();  // the done calls' captures go before Drain returns
    lock.lock();
    busy_ = false;
    settled_.notify_all();
  }
}

void CommitQueue::CommitBatch(std::vector<Entry>& batch) {
  // One sync for each file system the batch is on; its result holds for
  // every file there.
  std::map<std::uint64_t, SaveStatus> synced;
  if (!Stopped()) {
    for (Entry& e : batch) {
      const std::uint64_t fs = e.file.file_system();
      if (fs == 0 || synced.contains(fs)) continue;
      synced[fs] = e.file.SyncFileSystem();
      std::lock_guard<std::mutex> lock(mu_);
      ++syncs_;
    }
  }
  for (Entry& e : batch) {
    if (Stopped()) {
      e.file.Abandon();
      e.done(CommitOutcome::kStopped, kSaveOk);
      continue;
    }
    const auto it = synced.find(e.file.file_system());
    SaveStatus status = it == synced.end() ? kSaveOk : it->second;
    if (status.ok()) {
      status = e.file.Commit(AtomicFile::Sync::kDone);
    } else {
      e.file.Abandon();
    }
    e.done(status.ok() ? CommitOutcome::kCommitted : CommitOutcome::kFailed, status);
  }
}

}  // namespace qv
