#include "app/window/start_arguments.h"

#include <cstddef>
#include <string_view>

namespace qv {

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  auto fail = [&out](std::string error) {
    if (out.error.empty()) out.error = std::move(error);
  };
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options || arg.empty() || arg.front() != '-') {
      out.addresses.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "-V" || arg == "--version") {
      out.version = true;
    } else if (arg == "--screenshot") {
      if (i + 1 < args.size() && !args[i + 1].empty()) {
        out.screenshot = args[++i];
      } else {
        fail("--screenshot needs a file");
      }
    } else if (arg.starts_with("--screenshot=")) {
      out.screenshot = arg.substr(std::string_view("--screenshot=").size());
      if (out.screenshot.empty()) fail("--screenshot needs a file");
    } else {
      fail("unknown option: " + std::string(arg));
    }
  }
  return out;
}

}  // namespace qv
