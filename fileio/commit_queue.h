// Puts finished files in place in the background, in the order they were
// handed over, making each batch durable with one sync per file system.
//
// A thread that has written a whole AtomicFile hands it to Submit and goes
// on with its next download. The queue's own thread waits `linger` after
// the first file of a batch arrives, so that the files finished meanwhile
// join it; then it syncs the batch (AtomicFile::SyncFileSystem, once for
// each file system the batch is on) and commits every file in order, so of
// two files with one name the one handed over later wins. The cost of
// making files durable is thus paid a few times a second at most, not once
// per file, and no download waits for it.
//
// Once the stop flag is set, files not yet renamed are removed instead:
// nothing is put in place after a stop.
//
// Each file's `done` runs on the queue's thread once the file is settled.
// Thread-safe. Destroying the queue drains it first.
#ifndef QV_FILEIO_COMMIT_QUEUE_H_
#define QV_FILEIO_COMMIT_QUEUE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/save_error.h"

namespace qv {

// What became of a file handed to a CommitQueue.
enum class CommitOutcome {
  kCommitted,  // in place under its name, on disk
  kFailed,     // the sync or the rename failed; nothing changed
  kStopped,    // the stop flag was set first; nothing changed
};

class CommitQueue {
 public:
  // status says why, for kFailed; else it is ok.
  using Done = std::function<void(CommitOutcome outcome, SaveStatus status)>;

  // stop may be null.
  CommitQueue(std::chrono::milliseconds linger, const std::atomic<bool>* stop);
  ~CommitQueue();
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  // Takes a file that holds every byte it is to have and commits it
  // later; done learns the outcome. A file that holds nothing (already
  // failed, committed or abandoned) is reported failed with its error.
  void Submit(AtomicFile file, Done done);

  // Commits every file handed over so far without waiting the linger, and
  // returns once their done calls have returned.
  void Drain();

  // How many syncs have run so far.
  std::uint64_t syncs() const;

 private:
  struct Entry {
    AtomicFile file;
    Done done;
  };

  void Run();
  void CommitBatch(std::vector<Entry>& batch);
  bool Stopped() const { return stop_ != nullptr && stop_->load(); }

  const std::chrono::milliseconds linger_;
  const std::atomic<bool>* const stop_;

  mutable std::mutex mu_;
  std::condition_variable wake_;     // a file arrived, a drain began, or the end
  std::condition_variable settled_;  // a batch was settled
  std::vector<Entry> pending_;
  std::chrono::steady_clock::time_point firstArrival_;
  int draining_ = 0;  // Drain calls waiting
  bool busy_ = false;
  bool ending_ = false;
  std::uint64_t syncs_ = 0;
  std::thread thread_;
};

}  // namespace qv

#endif  // QV_FILEIO_COMMIT_QUEUE_H_
