/*
 * Turns errnos into SaveStatus values and back into negated errnos, checks single entry names for
 * the save path, and prints SaveError and SaveStatus for messages. CheckEntryName builds on
 * IsTemporaryName and, in the Windows build only, on IsWindowsReservedName. None of the functions
 * keeps state.
 */
#include "fileio/save_error.h"

#include <errno.h>
#include <limits.h>

#include <cstring>
#include <ostream>

#include "fileio/name_limits.h"

namespace qv {

SaveStatus SaveStatusFromErrno(int err) {
  // For example, an errno of 0 or -1 becomes EIO, so the result is never kNone.
  if (err <= 0) err = EIO;
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return {SaveError::kNotWritable, err};
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return {SaveError::kDiskFull, err};
    default: return {SaveError::kIoError, err};
  }
}

int NegatedErrno(const SaveStatus& status) {
  if (status.ok()) return 0;
  // A stored errnum of 0 on a failure still gives -EIO, so a failure never returns 0.
  return status.errnum > 0 ? -status.errnum : -EIO;
}

bool IsWindowsReservedName(std::string_view name) {
  // The empty name is refused separately by CheckEntryName.
  if (name.empty()) return false;
  // A colon names an alternate data stream; a trailing dot or blank is
  // dropped by Windows, so the file would land under another name.
  if (name.find(':') != std::string_view::npos || name.back() == '.' || name.back() == ' ') {
    return true;
  }
  // Device names, whatever follows a dot: "nul.jpg" is the device too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) {
    // Only ASCII letters are raised, so the locale plays no part.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  // Only one digit from 1 to 9 counts, so "COM0" and "COM10" pass.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

SaveStatus CheckEntryName(std::string_view name) {
  // The length is checked first, so an overlong name gets ENAMETOOLONG even when it is otherwise
  // bad.
  if (name.size() > kNameMax) return {SaveError::kNameNotAllowed, ENAMETOOLONG};
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      IsTemporaryName(name)) {
    return {SaveError::kNameNotAllowed, EINVAL};
  }
#ifdef _WIN32
  if (name.find('\\') != std::string_view::npos || IsWindowsReservedName(name)) {
    return {SaveError::kNameNotAllowed, EINVAL};
  }
#endif
  return kSaveOk;
}

bool IsTemporaryName(std::string_view name) { return name.starts_with(kTemporaryNamePrefix); }

std::string_view SaveErrorName(SaveError error) {
  switch (error) {
    case SaveError::kNone: return "kNone";
    case SaveError::kNameNotAllowed: return "kNameNotAllowed";
    case SaveError::kSymbolicLink: return "kSymbolicLink";
    case SaveError::kNotAFolder: return "kNotAFolder";
    case SaveError::kTargetIsFolder: return "kTargetIsFolder";
    case SaveError::kNotWritable: return "kNotWritable";
    case SaveError::kDiskFull: return "kDiskFull";
    case SaveError::kIoError: return "kIoError";
  }
  // Reached only for a value outside the listed enumerators.
  return "SaveError(?)";
}

std::ostream& operator<<(std::ostream& os, SaveError error) { return os << SaveErrorName(error); }

std::ostream& operator<<(std::ostream& os, const SaveStatus& status) {
  os << status.error;
  // With errnum 0 only the name is printed, for example "kNone".
  if (status.errnum != 0) os << " (" << std::strerror(status.errnum) << ")";
  return os;
}

}  // namespace qv
