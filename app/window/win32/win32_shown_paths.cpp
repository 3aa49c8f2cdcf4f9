#include "app/window/win32/win32_shown_paths.h"

#include <algorithm>

namespace qv {

std::string WithBackslashes(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string MessageWithBackslashes(std::string_view text) {
  // The lines that start with a path, and what ends the path: the colon
  // before a picture's reason, the parenthesis of a folder's reason (the
  // last one: a folder may be named "图片（2）"), or the end of the line.
  enum class End { kLine, kColon, kLastParenthesis };
  struct Lead {
    std::string_view start;
    End end;
  };
  static constexpr Lead kLeads[] = {{"保存位置：", End::kLine},
                                    {"无法打开文件夹：", End::kLine},
                                    {"无法写入文件夹：", End::kLastParenthesis},
                                    {"未保存：", End::kColon}};
  std::string shown;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    for (const Lead& lead : kLeads) {
      if (!line.starts_with(lead.start)) continue;
      const size_t from = lead.start.size();
      size_t to = std::string::npos;
      if (lead.end == End::kColon) to = line.find("：", from);
      if (lead.end == End::kLastParenthesis) to = line.rfind("（");
      if (to == std::string::npos || to < from) to = line.size();
      std::replace(line.begin() + static_cast<std::ptrdiff_t>(from),
                   line.begin() + static_cast<std::ptrdiff_t>(to), '/', '\\');
      break;
    }
    shown += line;
    if (end < text.size()) shown += '\n';
    at = end + 1;
  }
  return shown;
}

}  // namespace qv
