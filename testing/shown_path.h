// Paths as qvpics-cli shows them (its ShownPath), with backslashes
// on Windows, so that one expected text serves every platform.
#ifndef QV_TESTING_SHOWN_PATH_H_
#define QV_TESTING_SHOWN_PATH_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::testing {

// path (names separated by '/') as shown on this platform.
inline std::string Shown(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

// text with every occurrence of path as shown on this platform.
inline std::string WithShown(std::string text, std::string_view path) {
  const std::string shown = Shown(std::string(path));
  for (std::size_t at = text.find(path); at != std::string::npos;
       at = text.find(path, at + shown.size())) {
    text.replace(at, path.size(), shown);
  }
  return text;
}

// text with the picture names of its lines ("主图/a.jpg", "详情/b.png") as
// shown on this platform.
inline std::string WithShownPictures(std::string text) {
  return WithShown(WithShown(std::move(text), "主图/"), "详情/");
}
inline std::vector<std::string> WithShownPictures(std::vector<std::string> lines) {
  for (std::string& line : lines) line = WithShownPictures(std::move(line));
  return lines;
}

}  // namespace qv::testing

#endif  // QV_TESTING_SHOWN_PATH_H_
