// A folder below a trusted base folder, held open, that pictures are saved
// into without ever following a symbolic link.
//
// Open takes the base folder as the user gave it (it may itself be reached
// through links) and walks down one name at a time, each opened relative to
// its parent with O_NOFOLLOW, making the missing ones when asked. A name that
// is a symbolic link fails with kSymbolicLink, whether it points inside,
// outside or nowhere; nothing is created or opened through it. The folder
// stays the one that was opened even if its path is renamed or replaced
// afterwards.
//
// On Windows (safe_folder_win.cpp) each name is opened by its full path
// without following a reparse point (a symbolic link or a junction fails
// with kSymbolicLink), and the folder is held open without FILE_SHARE_DELETE,
// so that neither it nor a folder above it can be renamed or removed while
// it is held: the names below it lead where they led when it was opened.
//
// The folders are made, and the files of AtomicFile are saved, with the
// SaveCalls given to Open (the system's unless told otherwise), which must
// outlive the SafeFolder and the files saved into it.
//
// On success Open fills *folder and returns kSaveOk. On failure *folder is
// left holding nothing; the folders made before the failing name stay.
//
// Thread-safe for concurrent use of const methods (AtomicFile::Begin and
// RemoveStaleTemporaries take a const SafeFolder&). Movable, not copyable;
// closes its descriptor when destroyed.
#ifndef QV_FILEIO_SAFE_FOLDER_H_
#define QV_FILEIO_SAFE_FOLDER_H_

#include <string>
#include <utility>
#include <vector>

#include "fileio/save_calls.h"
#include "fileio/save_error.h"

namespace qv {

class SafeFolder {
 public:
  SafeFolder() = default;  // holds nothing
  ~SafeFolder();
  SafeFolder(SafeFolder&& other) noexcept;
  SafeFolder& operator=(SafeFolder&& other) noexcept;
  SafeFolder(const SafeFolder&) = delete;
  SafeFolder& operator=(const SafeFolder&) = delete;

  // Opens base, then each of `names` below the one before (for instance
  // {"imgs", "产品", "主图"}); with no names, base itself. When create is
  // true a missing name is made as a folder (mode 0777 less umask); one made
  // at the same moment by someone else is fine. Errors: each name is checked
  // with CheckEntryName; kSymbolicLink for a link among the names, kNotAFolder
  // for a file there or a base that is not a folder, kIoError with ENOENT
  // for a missing base, or a missing name when create is false; otherwise
  // the failed call's errno (SaveStatusFromErrno).
  static SaveStatus Open(const std::string& base, const std::vector<std::string>& names,
                         bool create, SafeFolder* folder,
                         const SaveCalls& calls = SystemSaveCalls());

  bool is_open() const { return fd_ >= 0; }
  // Whether the folder holds a regular file called name with at least one
  // byte in it (a link, even to a file, is none).
  bool HasNonEmptyFile(const std::string& name) const;
  // Makes the names renamed into the folder durable, where the file system
  // can (best effort: the files are whole under their names either way).
  void Sync() const;
  // The descriptor, O_RDONLY | O_DIRECTORY | O_CLOEXEC; -1 when none. It
  // stays owned by this object. On Windows the C runtime's descriptor of
  // the folder's handle.
  int fd() const { return fd_; }
#ifdef _WIN32
  // The folder's path in the long form (\\?\C:\...); empty when none.
  const std::wstring& path() const { return path_; }
#endif
  // The calls files in this folder are saved with.
  const SaveCalls& calls() const { return *calls_; }

  void Close();

 private:
  // Open, once every name has passed its check; in the system's own file.
  static SaveStatus OpenChecked(const std::string& base, const std::vector<std::string>& names,
                                bool create, const SaveCalls& calls, SafeFolder* folder);

  int fd_ = -1;
  const SaveCalls* calls_ = &SystemSaveCalls();
#ifdef _WIN32
  SafeFolder(int fd, std::wstring path, const SaveCalls& calls)
      : fd_(fd), calls_(&calls), path_(std::move(path)) {}
  std::wstring path_;
#else
  SafeFolder(int fd, const SaveCalls& calls) : fd_(fd), calls_(&calls) {}
#endif
};

}  // namespace qv

#endif  // QV_FILEIO_SAFE_FOLDER_H_
