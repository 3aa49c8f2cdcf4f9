/*
 * Keeps the process's one set of faults and its written-byte count behind one mutex: ErrnoFor
 * reads a step's errno, AllowWrite meters bytes against failWriteAfterBytes, and SetFileFaults and
 * ClearFileFaults replace the faults, reset the count and flip the armed flag the inline checks
 * read first.
 */
#include "fileio/file_faults.h"

#include <algorithm>
#include <mutex>

namespace qv {
namespace {

struct FaultState {
  std::mutex mu;
  FileFaults faults;
  std::int64_t written = 0;  // bytes let through since the faults were set
};

FaultState& State() {
  static FaultState* state = new FaultState;  // lives as long as the process
  return *state;
}

}  // namespace

namespace file_faults_internal {

std::atomic<bool> armed{false};

int ErrnoFor(FaultStep step) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  switch (step) {
    case FaultStep::kCreate: return s.faults.createErrno;
    case FaultStep::kMkdir: return s.faults.mkdirErrno;
    case FaultStep::kSync: return s.faults.syncErrno;
    case FaultStep::kRename: return s.faults.renameErrno;
  }
  // Reached only for a value outside the four steps: no fault.
  return 0;
}

std::size_t AllowWrite(std::size_t want, int* err) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  const std::int64_t limit = s.faults.failWriteAfterBytes;
  if (limit < 0) return want;
  // With a limit of 2 and nothing written, want 5 gives left 2: written becomes 2, err is
  // writeErrno and 2 is returned; a following write finds left 0 and returns 0 with the error.
  const std::int64_t left = std::max<std::int64_t>(limit - s.written, 0);
  if (static_cast<std::uint64_t>(left) >= want) {
    s.written += static_cast<std::int64_t>(want);
    return want;
  }
  s.written += left;
  *err = s.faults.writeErrno;
  return static_cast<std::size_t>(left);
}

}  // namespace file_faults_internal

void SetFileFaults(const FileFaults& faults) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  s.faults = faults;
  // The byte count restarts, so the limit counts from this call.
  s.written = 0;
  file_faults_internal::armed.store(true, std::memory_order_relaxed);
}

void ClearFileFaults() {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  file_faults_internal::armed.store(false, std::memory_order_relaxed);
  s.faults = FileFaults{};
  s.written = 0;
}

}  // namespace qv
