#include "fileio/save_error.h"

#include <errno.h>
#include <limits.h>

#include <cstring>
#include <ostream>

namespace qv {

SaveStatus SaveStatusFromErrno(int err) {
  if (err <= 0) err = EIO;
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return {SaveError::kNotWritable, err};
    case ENOSPC:
    case EDQUOT: return {SaveError::kDiskFull, err};
    default: return {SaveError::kIoError, err};
  }
}

int NegatedErrno(const SaveStatus& status) {
  if (status.ok()) return 0;
  return status.errnum > 0 ? -status.errnum : -EIO;
}

SaveStatus CheckEntryName(std::string_view name) {
  if (name.size() > NAME_MAX) return {SaveError::kNameNotAllowed, ENAMETOOLONG};
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      IsTemporaryName(name)) {
    return {SaveError::kNameNotAllowed, EINVAL};
  }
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
  return "SaveError(?)";
}

std::ostream& operator<<(std::ostream& os, SaveError error) { return os << SaveErrorName(error); }

std::ostream& operator<<(std::ostream& os, const SaveStatus& status) {
  os << status.error;
  if (status.errnum != 0) os << " (" << std::strerror(status.errnum) << ")";
  return os;
}

}  // namespace qv
