/*
 * Carries out SaveCalls on POSIX through the *at calls, so each name is looked up in the open
 * folder descriptor rather than along a path. Every failure goes through SaveStatusFromErrno,
 * except a rename onto a folder, which reports kTargetIsFolder. SystemSaveCalls hands one shared,
 * stateless instance to every caller.
 */
#include "fileio/save_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "fileio/file_system.h"

namespace qv {
namespace {

// The most one write(2) is handed, below SSIZE_MAX and Linux's own cap.
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

class PosixSaveCalls final : public SaveCalls {
 public:
  SaveStatus MakeFolder(const NativeFolder& parent, const std::string& name) const override {
    // EEXIST counts as success, so two savers that make the same folder at once both go on.
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      return SaveStatusFromErrno(errno);
    }
    return kSaveOk;
  }

  SaveStatus CreateNewFile(const NativeFolder& folder, const std::string& name,
                           int* fd) const override {
    // O_EXCL with O_CREAT gives EEXIST on a taken name, and O_NOFOLLOW makes a link at the name
    // fail instead of being followed.
    return fs::OpenAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fd, 0666);
  }

  SaveStatus Write(int fd, const std::uint8_t* p, std::size_t n,
                   std::int64_t* counted) const override {
    while (n > 0) {
      // Each round hands at most kMaxWrite bytes, so 3 GiB takes at least three calls; a short
      // write only moves p on.
      const ssize_t got = ::write(fd, p, std::min(n, kMaxWrite));
      if (got < 0) {
        if (errno == EINTR) continue;
        return SaveStatusFromErrno(errno);
      }
      // A write that takes nothing would loop forever, so it ends as EIO.
      if (got == 0) return SaveStatusFromErrno(EIO);
      p += got;
      n -= static_cast<std::size_t>(got);
      *counted += got;
    }
    return kSaveOk;
  }

  SaveStatus SyncFile(int fd) const override {
    return ::fdatasync(fd) == 0 ? kSaveOk : SaveStatusFromErrno(errno);
  }

  SaveStatus SyncFileSystem(int fd) const override {
    return ::syncfs(fd) == 0 ? kSaveOk : SaveStatusFromErrno(errno);
  }

  SaveStatus Rename(const NativeFolder& folder, const std::string& from,
                    const std::string& to) const override {
    if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return kSaveOk;
    if (errno == EISDIR) return {SaveError::kTargetIsFolder, EISDIR};
    return SaveStatusFromErrno(errno);
  }
};

}  // namespace

const SaveCalls& SystemSaveCalls() {
  // A function-local static is built once, thread-safely, on first use.
  static const PosixSaveCalls calls;
  return calls;
}

}  // namespace qv
