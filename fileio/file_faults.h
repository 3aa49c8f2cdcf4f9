// Failures on demand for the save path's system calls, so tests can drive
// every error branch of SafeFolder and AtomicFile on a healthy disk.
//
// SetFileFaults arms a set of faults for the whole process until
// ClearFileFaults (or the end of a ScopedFileFaults). While armed, the save
// path asks before each of its calls: a step with a non-zero errno fails
// with it without making the call; writes pass bytes until
// failWriteAfterBytes have gone out, counted over every AtomicFile write
// since the faults were set, then the write that crosses the limit writes
// only the bytes up to it and fails with writeErrno, as do the ones after.
// Unarmed, each check costs one relaxed atomic load.
//
// Thread-safe.
#ifndef QV_FILEIO_FILE_FAULTS_H_
#define QV_FILEIO_FILE_FAULTS_H_

#include <errno.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fileio/save_error.h"

namespace qv {

struct FileFaults {
  std::int64_t failWriteAfterBytes = -1;  // below 0: writes do not fail
  int writeErrno = ENOSPC;
  int createErrno = 0;  // creating the temporary file (openat)
  int mkdirErrno = 0;   // making a missing folder (mkdirat)
  int syncErrno = 0;    // the file's sync before the rename
  int renameErrno = 0;  // the rename onto the final name
};

void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();

// Arms the faults for its lifetime.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(const FileFaults& faults) { SetFileFaults(faults); }
  ~ScopedFileFaults() { ClearFileFaults(); }
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

// The checks the save path makes.
enum class FaultStep { kCreate, kMkdir, kSync, kRename };

namespace file_faults_internal {
extern std::atomic<bool> armed;
int ErrnoFor(FaultStep step);
std::size_t AllowWrite(std::size_t want, int* err);
}  // namespace file_faults_internal

// The failure `step` must report instead of making its call, or kSaveOk to
// make the call.
inline SaveStatus InjectedFailure(FaultStep step) {
  if (!file_faults_internal::armed.load(std::memory_order_relaxed)) return kSaveOk;
  const int err = file_faults_internal::ErrnoFor(step);
  return err == 0 ? kSaveOk : SaveStatusFromErrno(err);
}

// How many of the `want` bytes about to be written may go out. When fewer
// than `want` and writeErrno is not 0, *failure is set to what the write
// must fail with once those have been written; otherwise *failure is left
// alone.
inline std::size_t AllowedWriteBytes(std::size_t want, SaveStatus* failure) {
  if (!file_faults_internal::armed.load(std::memory_order_relaxed)) return want;
  int err = 0;
  const std::size_t allowed = file_faults_internal::AllowWrite(want, &err);
  if (err != 0) *failure = SaveStatusFromErrno(err);
  return allowed;
}

}  // namespace qv

#endif  // QV_FILEIO_FILE_FAULTS_H_
