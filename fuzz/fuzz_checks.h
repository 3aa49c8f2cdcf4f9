// What the fuzz targets check over and over: a failed check prints where
// and aborts, so libFuzzer keeps the input that broke it.
#ifndef QV_FUZZ_FUZZ_CHECKS_H_
#define QV_FUZZ_FUZZ_CHECKS_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace qv::fuzz {

inline constexpr std::size_t kNameLimit = 255;  // NAME_MAX on Linux

inline bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// One entry of a folder on every platform the pictures may be copied to:
// not empty, not "." or "..", no separator of either kind, no control byte,
// none of the characters Windows refuses, at most 255 bytes of valid UTF-8.
inline bool IsSingleSafeComponent(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kNameLimit) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '/' || c == '\\') return false;
    if (std::string_view("\"*<>?|").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return IsValidUtf8(name);
}

// Whether base/names.../file, once "." and ".." are resolved as the file
// system resolves them, is a direct child of base/names... (the last name
// being the phase folder).
inline bool LandsDirectlyIn(const std::vector<std::string>& names, std::string_view file) {
  if (file.empty()) return false;
  std::filesystem::path folder("/base");
  for (const std::string& name : names) folder /= name;
  const std::filesystem::path target = (folder / std::string(file)).lexically_normal();
  return target.parent_path() == folder.lexically_normal() && target.filename().native() == file;
}

}  // namespace qv::fuzz

#endif  // QV_FUZZ_FUZZ_CHECKS_H_
