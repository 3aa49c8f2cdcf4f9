// File-system paths (UTF-8) for std::filesystem, the same on every
// platform: a plain std::string is read in the ANSI code page on Windows.
// Plain C++ for any test program.
#ifndef QV_TESTING_FS_PATH_H_
#define QV_TESTING_FS_PATH_H_

#include <filesystem>
#include <string>

namespace qv::testing {

inline std::filesystem::path FsPath(const std::string& native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

// The UTF-8 text of a path, with '/' separators.
inline std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace qv::testing

#endif  // QV_TESTING_FS_PATH_H_
