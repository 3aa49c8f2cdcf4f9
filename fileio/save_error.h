// Why saving a picture failed, and the checks every name of the save path
// goes through.
//
// Every step of the save path (SafeFolder, AtomicFile) reports a SaveStatus:
// the reason, and the errno of the call that failed (0 on success). Paths
// are file-system paths: UTF-8 with '/' separators.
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
                    // temporary file's name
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
// becomes EIO.
SaveStatus SaveStatusFromErrno(int err);

// kSaveOk when `name` may name one entry of a folder, else kNameNotAllowed
// with EINVAL (ENAMETOOLONG for a name over NAME_MAX bytes). Names that
// IsTemporaryName matches are refused too, so that a picture can never be
// taken for a leftover temporary file.
SaveStatus CheckEntryName(std::string_view name);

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
