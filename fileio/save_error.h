// Why a file operation failed, and the checks every name of the save path
// goes through.
//
// SaveStatus is the one way the file layer reports inside itself: the
// reason, and the errno of the call that failed (0 on success). Every
// failing system call becomes one through SaveStatusFromErrno. The save
// path (SafeFolder, AtomicFile, CommitQueue) hands it to its callers; the
// older helpers (file_ops.h, file_output.h) turn it into the bool, handle
// or integer they document. Paths are file-system paths: UTF-8 with '/'
// separators.
//
// Thread-safe: everything here is a pure function.
#ifndef QV_FILEIO_SAVE_ERROR_H_
#define QV_FILEIO_SAVE_ERROR_H_

#include <iosfwd>
#include <string_view>

namespace qv {

enum class SaveError {
  kNone,
  kNameNotAllowed,  // empty, ".", "..", over NAME_MAX bytes, '/' or a zero byte, or a
                    // temporary file's name; or a path that path.h refuses
  kSymbolicLink,    // a folder on the way, or the final name, is a symbolic link
  kNotAFolder,      // something that is not a folder stands where a folder must be
  kTargetIsFolder,  // the final name is a folder
  kNotWritable,     // EACCES, EPERM, EROFS
  kDiskFull,        // ENOSPC, EDQUOT
  kIoError,         // anything else; errnum says what
};

struct SaveStatus {
  SaveError error = SaveError::kNone;
  int errnum = 0;  // the failed call's errno; 0 on success

  bool ok() const { return error == SaveError::kNone; }
  friend bool operator==(const SaveStatus&, const SaveStatus&) = default;
};

inline constexpr SaveStatus kSaveOk{};

// The failure a call's errno stands for: kNotWritable, kDiskFull or
// kIoError. An errno of 0 or less, which a failing call should never leave,
// becomes EIO, so the result is always a failure. The one place an errno
// becomes a SaveStatus; a caller that knows more (a folder where the final
// name must be, say) picks the reason itself.
SaveStatus SaveStatusFromErrno(int err);

// 0 for kSaveOk; for a failure its errno negated, -EIO when it holds none,
// so a failure is always below zero. For the helpers whose results are
// negated errnos (CreateSizedFile): never 0, nor its success value 1,
// although EPERM is 1.
int NegatedErrno(const SaveStatus& status);

// kSaveOk when `name` may name one entry of a folder, else kNameNotAllowed
// with EINVAL (ENAMETOOLONG for a name over 255 bytes). Names that
// IsTemporaryName matches are refused too, so that a picture can never be
// taken for a leftover temporary file. On Windows a backslash and the names
// IsWindowsReservedName matches are refused as well.
SaveStatus CheckEntryName(std::string_view name);

// Whether Windows gives `name` a meaning of its own, so that a file of that
// name cannot be had there: a device name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$, in any case and with any extension),
// a name holding ':' (an alternate data stream on NTFS), or one ending in
// a dot or a blank (which Windows drops). CheckEntryName refuses these in
// the Windows build only.
bool IsWindowsReservedName(std::string_view name);

// How the names of AtomicFile's temporary files start.
inline constexpr std::string_view kTemporaryNamePrefix = ".qvpart-";

// True for the names of AtomicFile's temporary files: kTemporaryNamePrefix
// and more.
bool IsTemporaryName(std::string_view name);

// "kDiskFull" and so on, for messages and test output.
std::string_view SaveErrorName(SaveError error);
std::ostream& operator<<(std::ostream& os, SaveError error);
std::ostream& operator<<(std::ostream& os, const SaveStatus& status);

}  // namespace qv

#endif  // QV_FILEIO_SAVE_ERROR_H_
