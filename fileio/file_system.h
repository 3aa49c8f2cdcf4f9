// The system calls under the file helpers, in one place: POSIX calls in
// file_system_posix.cpp, the wide-character Windows API in file_system_win.cpp.
//
// On Windows the paths are the same UTF-8 (either separator), made
// absolute in the long form (\\?\) so that paths beyond 260 characters
// work; a descriptor is the C runtime's, owning the file's handle; errors
// are the errno values the Windows codes stand for; and the exclusive lock
// is the share mode: OpenRegularFile opens with none, so every other open
// of the file fails with EWOULDBLOCK while it is held, and LockExclusive has
// nothing left to do.
//
// Paths here are file-system paths: UTF-8 with '/' separators, holding no
// zero byte (path.h makes them from the program's GBK paths). Every call
// reports a SaveStatus (save_error.h): kSaveOk, or the failed call's errno
// as SaveStatusFromErrno gives it unless said otherwise. EINTR is retried
// inside.
//
// Files that OpenRegularFile opens are regular files only, opened
// close-on-exec. The exclusive lock is flock(LOCK_EX | LOCK_NB): it
// conflicts with any other open of the same file that asks for it, in this
// process or another.
#ifndef QV_FILEIO_FILE_SYSTEM_H_
#define QV_FILEIO_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes_ops.h"
#include "fileio/save_error.h"

namespace qv::fs {

enum class OpenMode {
  kWriteCreate,        // write only; created when missing (mode 0666 less umask)
  kReadWriteExisting,  // read and write; the file must exist
};

// Opens the regular file at path at position 0 without truncating it and
// stores the descriptor in *fd. *created tells whether this call made the
// file. Anything that is not a regular file fails without blocking:
// {kTargetIsFolder, EISDIR} for a folder, {kIoError, EINVAL} for a device,
// pipe or socket.
SaveStatus OpenRegularFile(const std::string& path, OpenMode mode, int* fd, bool* created);

#ifndef _WIN32
// openat(2): opens `name` below the folder dir (AT_FDCWD for the current
// one, or an absolute name) with flags, and mode when it creates the file,
// and stores the descriptor in *fd. Opens anything; callers pick the flags.
SaveStatus OpenAt(int dir, const std::string& name, int flags, int* fd, mode_t mode = 0);
#endif

// Takes the exclusive lock on fd without waiting: fails with EWOULDBLOCK
// while another open of the file holds it. The lock goes with the
// descriptor's close.
SaveStatus LockExclusive(int fd);

// Fails with EWOULDBLOCK when another open holds the exclusive lock on the
// regular file at path, else kSaveOk (also when path is missing or not a
// regular file).
SaveStatus CheckNotLocked(const std::string& path);

// Sets the file's length to exactly `length` bytes: a longer file is cut, a
// shorter one extended with zero bytes. A negative length fails with EINVAL.
SaveStatus SetFileLength(int fd, std::int64_t length);

// Writes all of data at the descriptor's position, advancing it, retrying
// short writes. Fails (with EIO when the call gives no reason) when not
// every byte could be written.
SaveStatus WriteAll(int fd, ByteView data);

// close(2); the descriptor is gone afterwards even when it fails.
SaveStatus CloseFile(int fd);

// One folder, mode 0777 less umask; its parent must exist.
SaveStatus MakeDir(const std::string& path);

// unlink(2): removes a file or symbolic link, never a folder.
SaveStatus Unlink(const std::string& path);

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

// What is at path; kMissing (and kSaveOk) when nothing is. A symbolic link is
// followed when follow is true, else reported as kOther.
SaveStatus KindOf(const std::string& path, bool follow, EntryKind* kind);

// The names in the folder at path, "." and ".." included, in no set order.
SaveStatus ListDirectory(const std::string& path, std::vector<std::string>* names);

// The path of the running program's file, from /proc/self/exe (on Windows
// GetModuleFileNameW, with '/' separators).
SaveStatus ExecutablePath(std::string* path);

}  // namespace qv::fs

#endif  // QV_FILEIO_FILE_SYSTEM_H_
