#include "fileio/safe_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "fileio/file_faults.h"

namespace qv {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// How often a name that changes under us (made, removed, swapped) is looked
// at again before giving up.
constexpr int kAttempts = 8;

int OpenAtRetrying(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens `name` below `parent` as a folder without following a link; makes
// it first when missing and create is true.
SaveStatus OpenChild(int parent, const std::string& name, bool create, int* out) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = OpenAtRetrying(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd >= 0) {
      *out = fd;
      return kSaveOk;
    }
    const int err = errno;
    if (err == ENOENT) {
      if (!create) return {SaveError::kIoError, ENOENT};
      const int injected = InjectedErrno(FaultStep::kMkdir);
      if (injected != 0) return SaveStatusFromErrno(injected);
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return SaveStatusFromErrno(errno);
      }
      continue;  // made here or by someone else: open it
    }
    if (err == ELOOP || err == ENOTDIR) {
      // O_NOFOLLOW on a link and O_DIRECTORY on a file both land here; the
      // entry itself tells which it was.
      struct stat st;
      if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile: look again
        return SaveStatusFromErrno(errno);
      }
      if (S_ISLNK(st.st_mode)) return {SaveError::kSymbolicLink, ELOOP};
      if (S_ISDIR(st.st_mode)) continue;  // swapped for a folder meanwhile
      return {SaveError::kNotAFolder, ENOTDIR};
    }
    return SaveStatusFromErrno(err);
  }
  return {SaveError::kIoError, EAGAIN};
}

}  // namespace

SafeFolder::~SafeFolder() { Close(); }

SafeFolder::SafeFolder(SafeFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SafeFolder& SafeFolder::operator=(SafeFolder&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void SafeFolder::Close() {
  // Linux frees the descriptor even when close reports an error.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SaveStatus SafeFolder::Open(const std::string& base, const std::vector<std::string>& names,
                            bool create, SafeFolder* folder) {
  folder->Close();
  for (const std::string& name : names) {
    const SaveStatus checked = CheckEntryName(name);
    if (!checked.ok()) return checked;
  }
  // The base is the user's choice: links on its way are followed.
  int fd = OpenAtRetrying(AT_FDCWD, base.c_str(), kFolderFlags);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOTDIR) return {SaveError::kNotAFolder, ENOTDIR};
    return SaveStatusFromErrno(err);
  }
  for (const std::string& name : names) {
    int child = -1;
    const SaveStatus status = OpenChild(fd, name, create, &child);
    ::close(fd);
    if (!status.ok()) return status;
    fd = child;
  }
  *folder = SafeFolder(fd);
  return kSaveOk;
}

void SafeFolder::Sync() const {
  if (fd_ >= 0) ::fsync(fd_);
}

bool SafeFolder::HasRegularFile(const std::string& name) const {
  struct stat st;
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace qv
