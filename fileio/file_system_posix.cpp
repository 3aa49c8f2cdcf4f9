/*
 * Implements the fs save-layer calls on POSIX. It opens a regular file for writing or read-write,
 * takes and probes an exclusive advisory lock, truncates, writes in full, closes, makes folders,
 * unlinks, classifies and lists entries, and finds the running program's path. Every call reports
 * a SaveStatus built from errno, with kSaveOk on success. OpenRegularFile hands back a descriptor
 * that the caller owns, and the other descriptor calls take such a descriptor. OpenAt,
 * LockExclusive, SetFileLength and WriteAll retry a call interrupted by a signal (EINTR) instead
 * of failing.
 */
#include "fileio/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace qv::fs {
namespace {

// The failure of the call that just failed, from errno.
SaveStatus LastError() { return SaveStatusFromErrno(errno); }

}  // namespace

// Retries openat while a signal interrupts it. On failure *fd is left as it was and the
// errno-based status is returned. mode is only read by openat when flags hold O_CREAT.
SaveStatus OpenAt(int dir, const std::string& name, int flags, int* fd, mode_t mode) {
  int got;
  do {
    got = ::openat(dir, name.c_str(), flags, mode);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return LastError();
  *fd = got;
  return kSaveOk;
}

SaveStatus OpenRegularFile(const std::string& path, OpenMode mode, int* fd, bool* created) {
  *fd = -1;
  *created = false;
  // O_NONBLOCK keeps a pipe or device from stalling the open; it is taken
  // off again once the file is known to be a regular one.
  const int base = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int got = -1;
  SaveStatus status;
  if (mode == OpenMode::kReadWriteExisting) {
    status = OpenAt(AT_FDCWD, path, base | O_RDWR, &got);
  } else {
    // Create with O_EXCL first, so the caller knows whether the file is its
    // own; the second try catches a file removed between the two opens.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The exclusive create succeeds only if this call made the file; 0666 is further narrowed by
      // the process umask.
      status = OpenAt(AT_FDCWD, path, base | O_WRONLY | O_CREAT | O_EXCL, &got, 0666);
      if (status.ok()) {
        *created = true;
        break;
      }
      // Any failure other than "already exists" ends the loop with that status.
      if (status.errnum != EEXIST) break;
      // The file exists, so it is opened without O_CREAT. ENOENT here means it vanished between
      // the two opens, so the loop goes round once more; after two rounds status holds the last
      // failure.
      status = OpenAt(AT_FDCWD, path, base | O_WRONLY, &got);
      if (status.ok() || status.errnum != ENOENT) break;
    }
  }
  if (!status.ok()) return status;

  // fstat on the descriptor checks the file that was actually opened, not whatever the path names
  // by now.
  struct stat st;
  if (::fstat(got, &st) != 0) {
    status = LastError();
    ::close(got);
    return status;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(got);
    // A folder gets its own error kind; a FIFO, device or socket is refused as EINVAL.
    return S_ISDIR(st.st_mode) ? SaveStatus{SaveError::kTargetIsFolder, EISDIR}
                               : SaveStatusFromErrno(EINVAL);
  }
  // Clearing O_NONBLOCK here makes later writes on the regular file block as usual.
  const int flags = ::fcntl(got, F_GETFL);
  if (flags < 0 || ::fcntl(got, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    status = LastError();
    ::close(got);
    return status;
  }
  *fd = got;
  return kSaveOk;
}

// LOCK_NB makes a lock held through another open fail at once with EWOULDBLOCK instead of waiting.
// The lock belongs to the open file description and ends with its last close.
SaveStatus LockExclusive(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? kSaveOk : LastError();
}

// Only an existing regular file that this process can open is probed. A missing path, a folder, a
// symlink (lstat plus O_NOFOLLOW) or an open failure all give kSaveOk.
SaveStatus CheckNotLocked(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kSaveOk;
  int fd = -1;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  if (!OpenAt(AT_FDCWD, path, flags, &fd).ok()) return kSaveOk;
  const SaveStatus status = LockExclusive(fd);
  ::close(fd);  // releases the lock this probe may have taken
  // Only EWOULDBLOCK, meaning another open holds the lock, is reported; any other lock failure
  // counts as not locked.
  return status.errnum == EWOULDBLOCK ? status : kSaveOk;
}

SaveStatus SetFileLength(int fd, std::int64_t length) {
  if (length < 0) return SaveStatusFromErrno(EINVAL);
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? kSaveOk : LastError();
}

SaveStatus WriteAll(int fd, ByteView data) {
  size_t done = 0;
  while (done < data.size()) {
    // Each write is capped at SSIZE_MAX so the byte count fits the ssize_t result; a short write
    // just loops on the remaining bytes.
    const size_t chunk = std::min<size_t>(data.size() - done, SSIZE_MAX);
    const ssize_t n = ::write(fd, data.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // A write that makes no progress would loop forever, so it is reported as EIO.
    if (n == 0) return SaveStatusFromErrno(EIO);
    done += static_cast<size_t>(n);
  }
  return kSaveOk;
}

SaveStatus CloseFile(int fd) {
  // Linux frees the descriptor even when close reports an error, so it is
  // never retried.
  return ::close(fd) == 0 ? kSaveOk : LastError();
}

SaveStatus MakeDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? kSaveOk : LastError();
}

SaveStatus Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? kSaveOk : LastError();
}

SaveStatus KindOf(const std::string& path, bool follow, EntryKind* kind) {
  struct stat st;
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) {
    *kind = EntryKind::kMissing;
    return errno == ENOENT ? kSaveOk : LastError();
  }
  if (S_ISREG(st.st_mode))
    *kind = EntryKind::kFile;
  else if (S_ISDIR(st.st_mode))
    *kind = EntryKind::kDirectory;
  else
    *kind = EntryKind::kOther;
  return kSaveOk;
}

SaveStatus ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return LastError();
  SaveStatus status = kSaveOk;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // only a set errno marks an error. Names read before an error stay in *names, including "."
    // and "..".
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) status = LastError();
      break;
    }
    names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return status;
}

SaveStatus ExecutablePath(std::string* path) {
  path->clear();
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    // readlink neither NUL-terminates nor reports truncation, so a result that fills the buffer
    // may be cut. The buffer doubles from PATH_MAX (4096, 8192, ...) until the result is shorter,
    // giving up at 1 MiB.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return LastError();
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    if (buffer.size() >= (1u << 20)) return SaveStatusFromErrno(ENAMETOOLONG);
    buffer.resize(buffer.size() * 2);  // the link may have been cut short
  }
  *path = std::move(buffer);
  return kSaveOk;
}

}  // namespace qv::fs
