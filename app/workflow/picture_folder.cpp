/*
 * Works out where saved pictures go by reading the environment through an injected lookup, so the
 * same code serves the real process and test fakes. UserPicturesFolder tries the XDG_PICTURES_DIR
 * variable, then the first XDG_PICTURES_DIR line of user-dirs.dirs, then HOME plus "/Pictures". It
 * expands a leading "$HOME" and drops trailing slashes. ChooseBaseFolder only looks at the
 * environment when the run folder is unwritable or under /usr, /bin or /sbin.
 */
#include "app/workflow/picture_folder.h"

#include <fstream>

namespace qv {
namespace {

// An empty lookup function and a null value both give the empty string, so callers treat unset and
// empty alike.
std::string Env(const EnvLookup& env, const char* name) {
  const char* value = env ? env(name) : nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

// A lone "/" is kept so the root stays a path: "/home/u//" becomes "/home/u", while "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A user-dirs.dirs value: "$HOME/x" or "/x"; anything else is empty.
std::string ExpandHome(std::string_view value, const std::string& home) {
  // "$HOME" must be followed by '/' or nothing, so "$HOMEX/p" is refused. With home "/home/u",
  // "$HOME/P" gives "/home/u/P".
  if (value.starts_with("$HOME")) {
    const std::string_view rest = value.substr(5);
    if (!rest.empty() && rest.front() != '/') return {};
    // Without a home a "$HOME" value cannot be expanded, so it is passed over like any unusable
    // value.
    if (home.empty()) return {};
    return home + std::string(rest);
  }
  if (value.starts_with("/")) return std::string(value);
  return {};
}

// The XDG_PICTURES_DIR value of a user-dirs.dirs file, or empty.
std::string PicturesLine(const std::string& file, const std::string& home) {
  // A file that cannot be opened reads as no lines, so a missing user-dirs.dirs gives empty.
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  // The first XDG_PICTURES_DIR line decides even when its value is unusable. A line holding "pics"
  // returns empty at once instead of searching further.
  while (std::getline(in, line)) {
    std::string_view v = line;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (!v.starts_with(kKey)) continue;
    v.remove_prefix(kKey.size());
    // Stripping '\r' lets files with CRLF line ends still end on the closing quote.
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) {
      v.remove_suffix(1);
    }
    // Quotes are removed only as a pair; the size check keeps a lone '"' from being taken as both
    // ends.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return ExpandHome(v, home);
  }
  return {};
}

}  // namespace

std::string UserPicturesFolder(const EnvLookup& env) {
  // Trimming HOME first avoids doubled slashes later: HOME "/h/" gives "/h/Pictures".
  const std::string home = WithoutTrailingSlashes(Env(env, "HOME"));
  const std::string fromEnv = ExpandHome(Env(env, "XDG_PICTURES_DIR"), home);
  if (!fromEnv.empty()) return WithoutTrailingSlashes(fromEnv);

  std::string config = Env(env, "XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset. With no HOME either, no file is read.
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    const std::string fromFile =
        PicturesLine(WithoutTrailingSlashes(config) + "/user-dirs.dirs", home);
    if (!fromFile.empty()) return WithoutTrailingSlashes(fromFile);
  }
  // With HOME empty the result is "/Pictures".
  return home + "/Pictures";
}

namespace {

// Whether folder is where the system keeps installed programs.
bool IsSystemProgramFolder(std::string_view folder) {
  // The boundary check matches "/usr" and "/usr/local/bin" but not "/usrdata" or "/binaries".
  for (const std::string_view system : {"/usr", "/bin", "/sbin"}) {
    if (folder.starts_with(system) &&
        (folder.size() == system.size() || folder[system.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ChooseBaseFolder(std::string_view runDirectory, bool runDirectoryWritable,
                             const EnvLookup& env) {
  if (runDirectoryWritable && !IsSystemProgramFolder(runDirectory)) {
    return std::string(runDirectory);
  }
  return UserPicturesFolder(env);
}

}  // namespace qv
