#include "fileio/safe_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/file_system.h"

namespace qv {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// How often a name that changes under us (made, removed, swapped) is looked
// at again before giving up.
constexpr int kAttempts = 8;

// Opens `name` below `parent` as a folder without following a link; makes
// it first when missing and create is true.
SaveStatus OpenChild(int parent, const std::string& name, bool create, const SaveCalls& calls,
                     int* out) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const SaveStatus opened = fs::OpenAt(parent, name, kFolderFlags | O_NOFOLLOW, out);
    if (opened.ok()) return kSaveOk;
    const int err = opened.errnum;
    if (err == ENOENT) {
      if (!create) return opened;
      const SaveStatus made = calls.MakeFolder(parent, name);
      if (!made.ok()) return made;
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
    return opened;
  }
  return SaveStatusFromErrno(EAGAIN);
}

}  // namespace

void SafeFolder::Close() {
  // Linux frees the descriptor even when close reports an error.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SaveStatus SafeFolder::OpenChecked(const std::string& base, const std::vector<std::string>& names,
                                   bool create, const SaveCalls& calls, SafeFolder* folder) {
  // The base is the user's choice: links on its way are followed.
  int fd = -1;
  const SaveStatus opened = fs::OpenAt(AT_FDCWD, base, kFolderFlags, &fd);
  if (!opened.ok()) {
    if (opened.errnum == ENOTDIR) return {SaveError::kNotAFolder, ENOTDIR};
    return opened;
  }
  for (const std::string& name : names) {
    int child = -1;
    const SaveStatus status = OpenChild(fd, name, create, calls, &child);
    ::close(fd);
    if (!status.ok()) return status;
    fd = child;
  }
  *folder = SafeFolder(fd, calls);
  return kSaveOk;
}

void SafeFolder::Sync() const {
  if (fd_ >= 0) ::fsync(fd_);
}

bool SafeFolder::HasNonEmptyFile(const std::string& name) const {
  struct stat st;
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace qv
