#include "app/workflow/picture_folder.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>

#include "fileio/file_ops.h"
#include "text/wide_text_win.h"

namespace qv {
namespace {

// A path as Windows writes it ('\\' between names), and back.
std::wstring WidePath(std::string_view utf8) {
  std::wstring wide = Wide(utf8);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::string Utf8Path(std::wstring_view wide) {
  std::string utf8 = Utf8(wide);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

// A known folder (FOLDERID_Pictures, ...) as a file-system path, or empty.
std::string KnownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
    folder = Utf8Path(path);
  ::CoTaskMemFree(path);
  return folder;
}

// Whether folder is where installed programs live: an administrator may
// write there, but nobody wants pictures among the programs.
bool IsProgramFilesFolder(std::string_view folder) {
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
    const std::string root = KnownFolder(*id);
    if (root.empty() || folder.size() < root.size()) continue;
    // The file system ignores case; the comparison does as well, for ASCII.
    bool same = true;
    for (size_t i = 0; i < root.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(folder[i])) ==
             std::tolower(static_cast<unsigned char>(root[i]));
    }
    if (same && (folder.size() == root.size() || folder[root.size()] == '/')) return true;
  }
  return false;
}

}  // namespace

// Windows' access rights are not the file's mode bits: the folder is
// writable when a file can be made in it, which is tried with a file that
// goes again when its handle closes.
bool IsWritableFolder(std::string_view native) {
  std::random_device random;
  const std::wstring probe =
      WidePath(std::string(native) + "/.qvpart-probe-" + std::to_string(random()));
  const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

std::string DefaultBaseFolder() {
  const std::string run = ProgramFolder();
  if (IsWritableFolder(run) && !IsProgramFilesFolder(run)) return run;
  const std::string pictures = KnownFolder(FOLDERID_Pictures);
  if (!pictures.empty()) return pictures;
  // No known folder: the profile's Pictures, as the XDG rules would have it.
  return UserPicturesFolder([](const char* name) -> const char* {
    return std::string_view(name) == "HOME" ? std::getenv("USERPROFILE") : nullptr;
  });
}

}  // namespace qv
