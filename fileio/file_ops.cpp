/*
 * Turns each program path into a native path with ToNativePath and then calls the fs routines;
 * FileExists splits off the last name and either asks for that entry's kind without following
 * links or, for a wildcard, lists the folder and matches each entry.
 */
#include "fileio/file_ops.h"

#include <string>
#include <vector>

#include "fileio/file_system.h"
#include "fileio/path.h"

namespace qv {

bool FileExists(std::string_view path) {
  std::string native;
  if (!ToNativePath(path, &native, Wildcards::kAllowedInLastName).ok()) return false;
  // A trailing '/' means the path ended in a separator, which finds nothing.
  if (native.back() == '/') return false;

  const size_t lastSlash = native.rfind('/');
  const size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
  const std::string_view name = std::string_view(native).substr(nameStart);
  if (name.find_first_of("*?") == std::string_view::npos) {
    fs::EntryKind kind;
    return fs::KindOf(native, /*follow=*/false, &kind).ok() && kind != fs::EntryKind::kMissing;
  }

  // "a/b*" lists "a/"; a bare "b*" lists the current folder.
  const std::string folder = nameStart == 0 ? std::string(".") : native.substr(0, nameStart);
  std::vector<std::string> names;
  if (!fs::ListDirectory(folder, &names).ok()) return false;
  for (const std::string& entry : names)
    if (MatchesWildcard(name, entry)) return true;
  return false;
}

bool MakeDirectory(std::string_view path) {
  std::string native;
  return ToNativePath(path, &native).ok() && fs::MakeDir(native).ok();
}

bool RemoveFile(std::string_view path) {
  std::string native;
  return ToNativePath(path, &native).ok() && fs::CheckNotLocked(native).ok() &&
         fs::Unlink(native).ok();
}

Text RunDirectory() {
  const std::string folder = ProgramFolder();
  return folder == "/" ? Text() : PathFromUtf8(folder);
}

std::string ProgramFolder() {
  std::string exe;
  if (!fs::ExecutablePath(&exe).ok()) return ".";
  const size_t lastSlash = exe.rfind('/');
  if (lastSlash == std::string::npos) return ".";
  // "/qv" gives "/" and "/work/bin/qv" gives "/work/bin".
  return lastSlash == 0 ? std::string("/") : exe.substr(0, lastSlash);
}

}  // namespace qv
