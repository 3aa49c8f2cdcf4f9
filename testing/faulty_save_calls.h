// Save calls that fail on demand, so tests can drive every error branch of
// SafeFolder, AtomicFile and the picture saving above them on a healthy
// disk. Build in programs that link qv_fileio.
//
// FaultySaveCalls passes each call on to the system's unless its fault is
// set: a step with a non-zero errno fails with it without making the call.
// Writes pass bytes until failWriteAfterBytes have gone out, counted over
// every write through this object; the write that crosses the limit writes
// only the bytes up to it and fails with writeErrno, as do the ones after.
//
// Thread-safe.
#ifndef QV_TESTING_FAULTY_SAVE_CALLS_H_
#define QV_TESTING_FAULTY_SAVE_CALLS_H_

#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "fileio/save_calls.h"
#include "fileio/save_error.h"

namespace qv::testing {

struct FileFaults {
  std::int64_t failWriteAfterBytes = -1;  // below 0: writes do not fail
  int writeErrno = ENOSPC;
  int createErrno = 0;  // creating the temporary file
  int mkdirErrno = 0;   // making a missing folder
  int syncErrno = 0;    // the file's sync before the rename, or the file system's
  int renameErrno = 0;  // the rename onto the final name
};

class FaultySaveCalls final : public SaveCalls {
 public:
  explicit FaultySaveCalls(const FileFaults& faults) : faults_(faults) {}

  SaveStatus MakeFolder(const NativeFolder& parent, const std::string& name) const override {
    if (faults_.mkdirErrno != 0) return SaveStatusFromErrno(faults_.mkdirErrno);
    return system_.MakeFolder(parent, name);
  }
  SaveStatus CreateNewFile(const NativeFolder& folder, const std::string& name,
                           int* fd) const override {
    if (faults_.createErrno != 0) return SaveStatusFromErrno(faults_.createErrno);
    return system_.CreateNewFile(folder, name, fd);
  }
  SaveStatus Write(int fd, const std::uint8_t* p, std::size_t n,
                   std::int64_t* counted) const override {
    const std::size_t allowed = Allow(n);
    const SaveStatus written = system_.Write(fd, p, allowed, counted);
    if (!written.ok() || allowed == n) return written;
    return SaveStatusFromErrno(faults_.writeErrno);
  }
  SaveStatus SyncFile(int fd) const override {
    if (faults_.syncErrno != 0) return SaveStatusFromErrno(faults_.syncErrno);
    return system_.SyncFile(fd);
  }
  SaveStatus SyncFileSystem(int fd) const override {
    if (faults_.syncErrno != 0) return SaveStatusFromErrno(faults_.syncErrno);
    return system_.SyncFileSystem(fd);
  }
  SaveStatus Rename(const NativeFolder& folder, const std::string& from,
                    const std::string& to) const override {
    if (faults_.renameErrno != 0) return SaveStatusFromErrno(faults_.renameErrno);
    return system_.Rename(folder, from, to);
  }

 private:
  // How many of the n bytes about to be written may go out, counted as gone.
  std::size_t Allow(std::size_t n) const {
    if (faults_.failWriteAfterBytes < 0) return n;
    std::lock_guard<std::mutex> lock(mu_);
    const auto left = static_cast<std::uint64_t>(
        std::max<std::int64_t>(faults_.failWriteAfterBytes - written_, 0));
    const std::size_t allowed = left >= n ? n : static_cast<std::size_t>(left);
    written_ += static_cast<std::int64_t>(allowed);
    return allowed;
  }

  const FileFaults faults_;
  const SaveCalls& system_ = SystemSaveCalls();
  mutable std::mutex mu_;
  mutable std::int64_t written_ = 0;
};

}  // namespace qv::testing

#endif  // QV_TESTING_FAULTY_SAVE_CALLS_H_
