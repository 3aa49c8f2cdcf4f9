/*
 * Reads the command-line arguments into a StartArguments: each one becomes an address, a flag, or
 * the value of an option that ValueOf points to. Parsing always runs to the end, and only the
 * first problem is kept in error. After "--", every argument is an address, even one that starts
 * with '-'.
 */
#include "app/window/start_arguments.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace qv {
namespace {

// Where the value of an option that takes one goes; null for other
// arguments.
std::string* ValueOf(std::string_view arg, StartArguments& out) {
  // For "--screenshots=out" the name is "--screenshots". For "--screenshot" find gives npos, so
  // the whole argument is the name.
  const std::string_view name = arg.substr(0, arg.find('='));
  if (name == "--screenshot") return &out.screenshot;
  if (name == "--screenshots") return &out.screenshots;
  return nullptr;
}

}  // namespace

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  // Only the first error is kept: for "-x -y" the error is "unknown option: -x".
  auto fail = [&out](std::string error) {
    if (out.error.empty()) out.error = std::move(error);
  };
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument is an address. A lone "-" falls through to ValueOf, which returns null, so
    // it counts as an unknown option.
    if (!options || arg.empty() || arg.front() != '-') {
      out.addresses.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "-V" || arg == "--version") {
      out.version = true;
    } else if (std::string* value = ValueOf(arg, out)) {
      // --name VALUE or --name=VALUE
      const size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        *value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        *value = args[++i];
      }
      // "--screenshot=" and a trailing "--screenshot" both fail here. In the second case equals is
      // npos, so substr keeps the whole argument for the message.
      if (value->empty()) fail(std::string(arg.substr(0, equals)) + " needs a value");
    } else {
      fail("unknown option: " + std::string(arg));
    }
  }
  return out;
}

}  // namespace qv
