// The calls of the save path that the disk or the system may refuse:
// making a folder, creating a file, writing, syncing and renaming.
// SafeFolder and AtomicFile make them through the SaveCalls they are given,
// so that a test can refuse any of them on a healthy disk; the programs
// use SystemSaveCalls().
//
// A folder is named by a NativeFolder: on POSIX its descriptor (the calls
// go by openat(2), mkdirat(2), renameat(2)), on Windows its long path
// (\\?\C:\...). Names are single entries of that folder (UTF-8). Files
// are the descriptors CreateNewFile gives (on Windows the C runtime's,
// owning the file's handle). Every call reports a SaveStatus: kSaveOk, or
// the failed call's errno as SaveStatusFromErrno gives it.
//
// Implementations are thread-safe.
#ifndef QV_FILEIO_SAVE_CALLS_H_
#define QV_FILEIO_SAVE_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/save_error.h"

namespace qv {

#ifdef _WIN32
using NativeFolder = std::wstring;
#else
using NativeFolder = int;
#endif

class SaveCalls {
 public:
  virtual ~SaveCalls() = default;

  // Makes the folder `name` in parent (mode 0777 less umask); one that is
  // there already is no failure.
  virtual SaveStatus MakeFolder(const NativeFolder& parent, const std::string& name) const = 0;
  // Creates the new file `name` in folder for writing, never through a
  // link (mode 0666 less umask; on Windows shared for deletion only), and
  // stores its descriptor in *fd. Fails with EEXIST when the name is taken.
  virtual SaveStatus CreateNewFile(const NativeFolder& folder, const std::string& name,
                                   int* fd) const = 0;
  // Writes all n bytes at p, adding each byte that went out to *counted,
  // also when it fails part way.
  virtual SaveStatus Write(int fd, const std::uint8_t* p, std::size_t n,
                           std::int64_t* counted) const = 0;
  // Makes the file's data durable.
  virtual SaveStatus SyncFile(int fd) const = 0;
  // Makes everything written to the file system that holds fd durable
  // (syncfs(2); on Windows the file's own buffers).
  virtual SaveStatus SyncFileSystem(int fd) const = 0;
  // Renames `from` onto `to` in folder, replacing a file of that name
  // whole. A folder called `to` fails with {kTargetIsFolder, EISDIR}.
  virtual SaveStatus Rename(const NativeFolder& folder, const std::string& from,
                            const std::string& to) const = 0;
};

// The system's own calls.
const SaveCalls& SystemSaveCalls();

}  // namespace qv

#endif  // QV_FILEIO_SAVE_CALLS_H_
