#include "fileio/sync_group.h"

#include <errno.h>
#include <unistd.h>

#include "fileio/file_faults.h"

namespace qv {

SaveStatus SyncGroup::Sync(int fd) {
  std::unique_lock<std::mutex> lock(mu_);
  const std::uint64_t ticket = ++asked_;
  while (synced_ < ticket) {
    if (running_) {
      done_.wait(lock);
      continue;
    }
    // This thread syncs for every ticket handed out so far.
    running_ = true;
    const std::uint64_t upTo = asked_;
    lock.unlock();
    const int injected = InjectedErrno(FaultStep::kSync);
    const int err = injected != 0 ? injected : (::syncfs(fd) == 0 ? 0 : errno);
    lock.lock();
    ++syncs_;
    running_ = false;
    synced_ = upTo;
    results_.emplace_back(upTo, err == 0 ? kSaveOk : SaveStatusFromErrno(err));
    // Waiters find their result among the last ones; far more than there
    // are threads is kept.
    while (results_.size() > 1024) results_.pop_front();
    done_.notify_all();
  }
  for (const auto& [upTo, status] : results_) {
    if (upTo >= ticket) return status;
  }
  return kSaveOk;  // not reached: the sync that covered ticket is listed
}

std::uint64_t SyncGroup::syncs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return syncs_;
}

}  // namespace qv
