// One file being saved into a SafeFolder: either it appears whole under its
// name, or nothing changes.
//
// Begin creates a hidden temporary file in the folder (".qvpart-" and 12
// random characters, never a name a picture may have), Write appends to it,
// and Commit syncs it and renames it onto the final name, replacing an
// existing regular file atomically: a reader of the name sees the old
// content or the new, never a mix. A failure at any step removes the
// temporary file and leaves an existing file of the final name byte for
// byte as it was. The folder itself is not synced here: a caller saving many
// files syncs it once, after the last (SafeFolder::Sync).
// Nothing is ever written through a symbolic link: a final name that is a
// link fails with kSymbolicLink, and the link and its target stay untouched.
//
// The temporary file is held with flock(LOCK_EX | LOCK_NB) while the
// AtomicFile owns it, so RemoveStaleTemporaries takes only the files of
// writers that are gone (killed, crashed), in this process or another.
//
// On Windows (atomic_file_win.cpp) the temporary file is held with share
// mode FILE_SHARE_DELETE only, which keeps every other open out (the lock)
// while letting MoveFileExW(MOVEFILE_REPLACE_EXISTING) rename it onto the
// final name; a final name that is a reparse point (a symbolic link or a
// junction) fails with kSymbolicLink. SyncFileSystem flushes the file's own
// buffers, and file_system() is the volume's serial number.
//
// Begin is meant to run before the download starts: a folder where the file
// cannot be created fails there, with nothing left behind. Write's first
// failure sticks: later Writes and Commit do nothing and report it.
//
// One AtomicFile is used by one thread at a time; distinct ones, even for
// the same folder and name, may run concurrently (the last Commit wins).
// Movable, not copyable. Destroying one that holds a temporary file, neither
// committed nor abandoned, removes that file.
#ifndef QV_FILEIO_ATOMIC_FILE_H_
#define QV_FILEIO_ATOMIC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes_ops.h"
#include "fileio/safe_folder.h"
#include "fileio/save_calls.h"
#include "fileio/save_error.h"

namespace qv {

class AtomicFile {
 public:
  AtomicFile() = default;  // holds nothing
  ~AtomicFile();
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Abandons whatever this object held, checks `name` (CheckEntryName),
  // refuses a final name that is a symbolic link (kSymbolicLink) or a folder
  // (kTargetIsFolder), and creates the temporary file in `folder` (mode 0666
  // less umask). The folder's descriptor is duplicated, so `folder` may be
  // closed before Commit; the file is made with the folder's SaveCalls,
  // which must outlive this object. On failure nothing is created.
  SaveStatus Begin(const SafeFolder& folder, std::string_view name);

  // Appends all of piece to the temporary file. Fails with the stuck error
  // after an earlier failure, with {kIoError, EBADF} when there is no
  // temporary file (no Begin, or after Commit or Abandon).
  SaveStatus Write(ByteView piece);

  // Who makes the bytes durable before the rename: Commit itself, or the
  // caller, who already ran SyncFileSystem after the last Write.
  enum class Sync { kByCommit, kDone };

  // Syncs the file (unless sync is kDone), checks the final name again and
  // renames the temporary file onto it. Afterwards the object holds
  // nothing, committed or not.
  SaveStatus Commit(Sync sync = Sync::kByCommit);

  // Makes everything written so far to the file system that holds the
  // temporary file durable (syncfs(2)), so one call serves every file of a
  // batch on that file system. Fails like Write when there is no temporary
  // file; a failure leaves the file as it was.
  SaveStatus SyncFileSystem() const;

  // Removes the temporary file. Does nothing when there is none.
  void Abandon();

  // The bytes that went into the temporary file so far.
  std::int64_t bytes_written() const { return bytes_; }
  // The temporary file's name in the folder while there is one, else empty.
  const std::string& temporary_name() const { return temp_; }
  // The file system the temporary file is on (its st_dev) while there is one.
  std::uint64_t file_system() const { return device_; }

 private:
  enum class State { kIdle, kOpen, kFailed };

  // Begin's first steps, alike everywhere: whatever was held goes, the
  // state is fresh, the name and the folder are checked.
  SaveStatus StartOver(const SafeFolder& folder, std::string_view name);
  SaveStatus Fail(SaveStatus status);  // removes the temporary file, keeps status
  void Release(bool removeTemporary);

  // Names tried before Begin gives up; with 36^12 names a clash is already
  // rare, so only a folder full of them or a broken random source gets here.
  static constexpr int kCreateAttempts = 64;
  // kTemporaryNamePrefix and 12 characters from [a-z0-9]: hidden, and not a
  // name CheckEntryName lets a picture have.
  static std::string TemporaryName();
  // n bytes from the system's random source; false when it has none.
  static bool FillRandom(unsigned char* out, std::size_t n);

  State state_ = State::kIdle;
  const SaveCalls* calls_ = nullptr;  // the folder's, while there is a file
  int dir_ = -1;                      // the folder, duplicated
  int file_ = -1;                     // the temporary file, locked
#ifdef _WIN32
  std::wstring folder_;  // the folder's path (long form)
#endif
  std::string name_;
  std::string temp_;
  std::int64_t bytes_ = 0;
  std::uint64_t device_ = 0;
  SaveStatus error_;
};

// Removes the temporary files in `folder` that no live AtomicFile holds,
// left by a writer that was killed. Only regular files whose name
// IsTemporaryName matches are taken; links, folders and other names stay.
// *removed (when given) gets how many went. Fails only when the folder
// cannot be listed.
SaveStatus RemoveStaleTemporaries(const SafeFolder& folder, int* removed = nullptr);

}  // namespace qv

#endif  // QV_FILEIO_ATOMIC_FILE_H_
