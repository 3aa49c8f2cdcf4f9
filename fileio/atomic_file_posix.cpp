#include "fileio/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "fileio/file_system.h"
#include "fileio/save_calls.h"

namespace qv {
namespace {

// The final name may be missing or any entry but a link or a folder.
SaveStatus CheckFinalName(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kSaveOk : SaveStatusFromErrno(errno);
  }
  if (S_ISLNK(st.st_mode)) return {SaveError::kSymbolicLink, ELOOP};
  if (S_ISDIR(st.st_mode)) return {SaveError::kTargetIsFolder, EISDIR};
  return kSaveOk;
}

// Removes the temporary file `name` when no writer holds its lock, and
// tells whether it went. The lock is taken on the file that was opened, and
// the name must still lead to that very file, so a live writer's file is
// never the one removed. A file that cannot be looked at stays: the sweep
// goes on without it.
bool RemoveIfStale(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  int fd;
  if (!fs::OpenAt(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, &fd).ok())
    return false;
  bool removed = false;
  struct stat held;
  if (fs::LockExclusive(fd).ok() && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      held.st_nlink > 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == held.st_dev && st.st_ino == held.st_ino) {
    removed = ::unlinkat(dir, name.c_str(), 0) == 0;
  }
  ::close(fd);  // releases the lock
  return removed;
}

}  // namespace

bool AtomicFile::FillRandom(unsigned char* out, std::size_t n) {
  ssize_t got;
  do {
    got = ::getrandom(out, n, 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(n);
}

SaveStatus AtomicFile::Begin(const SafeFolder& folder, std::string_view name) {
  SaveStatus status = StartOver(folder, name);
  if (!status.ok()) return status;
  std::string finalName(name);
  // Refused here already, so that nothing is downloaded for a name that
  // Commit would refuse anyway.
  status = CheckFinalName(folder.fd(), finalName);
  if (!status.ok()) return status;

  const int dir = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (dir < 0) return SaveStatusFromErrno(errno);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string temp = TemporaryName();
    int fd = -1;
    status = folder.calls().CreateNewFile(dir, temp, &fd);
    if (!status.ok()) {
      if (status.errnum == EEXIST) continue;
      ::close(dir);
      return status;
    }
    status = fs::LockExclusive(fd);
    if (!status.ok()) {
      ::close(fd);
      // A sweeper holds the new file and is about to remove it: new name.
      if (status.errnum == EWOULDBLOCK) continue;
      ::unlinkat(dir, temp.c_str(), 0);
      ::close(dir);
      return status;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::unlinkat(dir, temp.c_str(), 0);
      ::close(fd);
      ::close(dir);
      return SaveStatusFromErrno(err);
    }
    if (st.st_nlink == 0) {
      // A sweeper removed it between the create and the lock.
      ::close(fd);
      continue;
    }
    state_ = State::kOpen;
    calls_ = &folder.calls();
    dir_ = dir;
    file_ = fd;
    name_ = std::move(finalName);
    temp_ = std::move(temp);
    device_ = static_cast<std::uint64_t>(st.st_dev);
    return kSaveOk;
  }
  ::close(dir);
  return SaveStatusFromErrno(EEXIST);
}

SaveStatus AtomicFile::Commit(Sync sync) {
  if (state_ == State::kFailed) return error_;
  if (state_ != State::kOpen) return SaveStatusFromErrno(EBADF);

  if (sync == Sync::kByCommit) {
    const SaveStatus synced = calls_->SyncFile(file_);
    if (!synced.ok()) return Fail(synced);
  }
  // Again: the name may have changed while the file was downloaded.
  const SaveStatus checked = CheckFinalName(dir_, name_);
  if (!checked.ok()) return Fail(checked);
  // A folder put in place after the check fails the rename.
  const SaveStatus renamed = calls_->Rename(dir_, temp_, name_);
  if (!renamed.ok()) return Fail(renamed);
  Release(false);
  state_ = State::kIdle;
  return kSaveOk;
}

void AtomicFile::Release(bool removeTemporary) {
  // Removed while still locked, so no sweeper can mistake it for stale.
  if (removeTemporary && dir_ >= 0 && !temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
  if (file_ >= 0) ::close(file_);
  if (dir_ >= 0) ::close(dir_);
  file_ = -1;
  dir_ = -1;
  temp_.clear();
  device_ = 0;
}

SaveStatus RemoveStaleTemporaries(const SafeFolder& folder, int* removed) {
  if (removed != nullptr) *removed = 0;
  if (!folder.is_open()) return SaveStatusFromErrno(EBADF);
  // A fresh open of the folder: its own read position, whatever else reads
  // the SafeFolder's descriptor.
  const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SaveStatusFromErrno(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return SaveStatusFromErrno(err);
  }
  // The names are gathered first: removing entries while reading the folder
  // may make readdir skip others.
  std::vector<std::string> names;
  SaveStatus status = kSaveOk;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) status = SaveStatusFromErrno(errno);
      break;
    }
    if (IsTemporaryName(entry->d_name) &&
        (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)) {
      names.emplace_back(entry->d_name);
    }
  }
  int count = 0;
  for (const std::string& name : names) {
    if (RemoveIfStale(fd, name)) ++count;
  }
  ::closedir(dir);
  if (removed != nullptr) *removed = count;
  return status;
}

}  // namespace qv
