// Makes the files that several threads finish at about the same time
// durable with one sync of their file system instead of one sync each.
//
// A thread that finished writing a file calls Sync with it. If no sync is
// running, that thread runs one (syncfs(2): every file written before it
// began is on disk when it returns) for itself and for every file handed in
// until then; threads that arrive while it runs wait for it and then share
// the next one. So with several pictures saved at once the cost of making
// them durable is paid about once per group, not once per picture.
//
// The sync covers the whole file system, other programs' unwritten data
// included: a busy disk makes it wait longer, but it takes no more of this
// program's time. Thread-safe.
#ifndef QV_FILEIO_SYNC_GROUP_H_
#define QV_FILEIO_SYNC_GROUP_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "fileio/save_error.h"

namespace qv {

class SyncGroup {
 public:
  // Returns once everything written to the open file fd before the call is
  // on disk: kSaveOk, or why the sync that covered it failed.
  SaveStatus Sync(int fd);

  // How many syncs have run so far.
  std::uint64_t syncs() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable done_;
  std::uint64_t asked_ = 0;   // tickets handed out
  std::uint64_t synced_ = 0;  // every ticket up to this one is covered
  bool running_ = false;
  std::uint64_t syncs_ = 0;
  // The last syncs: the highest ticket each covered and its result.
  std::deque<std::pair<std::uint64_t, SaveStatus>> results_;
};

}  // namespace qv

#endif  // QV_FILEIO_SYNC_GROUP_H_
