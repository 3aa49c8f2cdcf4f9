#include "fileio/safe_folder.h"

#include <errno.h>
#include <windows.h>

#include <utility>

#include "fileio/file_win.h"

namespace qv {
namespace {

// How often a name that changes under us (made, removed, swapped) is looked
// at again before giving up.
constexpr int kAttempts = 8;

// Opens the folder at path, following a reparse point only when asked. The
// share mode leaves out FILE_SHARE_DELETE: while the handle is open the
// folder cannot be renamed or removed.
HANDLE OpenFolder(const std::wstring& path, bool follow) {
  return ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

// What the entry at path, opened as h, is: kSaveOk for a plain folder. The
// handle's attributes and the name's are both asked: wine reports a Unix
// symbolic link as a reparse point by name only.
SaveStatus CheckFolder(HANDLE h, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return win::LastFailure();
  const DWORD byName = ::GetFileAttributesW(path.c_str());
  const DWORD attributes = info.dwFileAttributes | (byName == INVALID_FILE_ATTRIBUTES ? 0 : byName);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {SaveError::kSymbolicLink, ELOOP};
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {SaveError::kNotAFolder, ENOTDIR};
  return kSaveOk;
}

// Opens `name` below the held folder `parent` as a folder without following
// a reparse point; makes it first when missing and create is true.
SaveStatus OpenChild(const std::wstring& parent, const std::string& name, bool create,
                     const SaveCalls& calls, HANDLE* out) {
  const std::wstring path = win::Child(parent, name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const HANDLE h = OpenFolder(path, /*follow=*/false);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        if (!create) return SaveStatusFromErrno(ENOENT);
        const SaveStatus made = calls.MakeFolder(parent, name);
        if (!made.ok()) return made;
        continue;  // made here or by someone else: open it
      }
      return SaveStatusFromErrno(win::ErrnoFrom(error));
    }
    const SaveStatus status = CheckFolder(h, path);
    if (!status.ok()) {
      ::CloseHandle(h);
      return status;
    }
    *out = h;
    return kSaveOk;
  }
  return SaveStatusFromErrno(EAGAIN);
}

// The folder's own path in the long form, as the system resolved it.
std::wstring FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

}  // namespace

void SafeFolder::Close() {
  win::CloseDescriptor(fd_);
  fd_ = -1;
  path_.clear();
}

SaveStatus SafeFolder::OpenChecked(const std::string& base, const std::vector<std::string>& names,
                                   bool create, const SaveCalls& calls, SafeFolder* folder) {
  // The base is the user's choice: links on its way are followed.
  const std::wstring basePath = win::LongPath(base);
  if (basePath.empty()) return SaveStatusFromErrno(ENOENT);
  HANDLE h = OpenFolder(basePath, /*follow=*/true);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(basePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return {SaveError::kNotAFolder, ENOTDIR};
    }
    return SaveStatusFromErrno(win::ErrnoFrom(error));
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return {SaveError::kNotAFolder, ENOTDIR};
  }
  std::wstring path = FinalPath(h);
  if (path.empty()) path = basePath;
  for (const std::string& name : names) {
    HANDLE child = INVALID_HANDLE_VALUE;
    // The parent stays open (and so in place) until its child is open.
    const SaveStatus status = OpenChild(path, name, create, calls, &child);
    ::CloseHandle(h);
    if (!status.ok()) return status;
    h = child;
    path = win::Child(path, name);
  }
  const int fd = win::DescriptorFor(h);
  if (fd < 0) return SaveStatusFromErrno(EMFILE);
  *folder = SafeFolder(fd, std::move(path), calls);
  return kSaveOk;
}

void SafeFolder::Sync() const {
  // Windows makes a folder's names durable with the files renamed into it.
}

bool SafeFolder::HasNonEmptyFile(const std::string& name) const {
  if (fd_ < 0) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win::Child(path_, name).c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  return !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

}  // namespace qv
