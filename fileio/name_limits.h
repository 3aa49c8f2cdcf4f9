// How long a name and a path may be, in bytes of UTF-8.
#ifndef QV_FILEIO_NAME_LIMITS_H_
#define QV_FILEIO_NAME_LIMITS_H_

#include <limits.h>

#include <cstddef>

namespace qv {

// One name in a folder: NAME_MAX on POSIX; on Windows the same 255, which
// NTFS counts in UTF-16 units, so a name within it fits there too.
#ifdef NAME_MAX
inline constexpr std::size_t kNameMax = NAME_MAX;
#else
inline constexpr std::size_t kNameMax = 255;
#endif

// A whole path: PATH_MAX on POSIX; on Windows the long form (\\?\) that the
// file layer uses takes up to 32767 UTF-16 units.
#ifdef _WIN32
inline constexpr std::size_t kPathMax = 32767;
#else
inline constexpr std::size_t kPathMax = PATH_MAX;
#endif

}  // namespace qv

#endif  // QV_FILEIO_NAME_LIMITS_H_
