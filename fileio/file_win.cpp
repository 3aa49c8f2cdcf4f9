/*
 * Provides the Windows helpers the file layer shares; it is compiled only under _WIN32. It builds
 * long-form wide paths, appends a name to one, maps Windows error codes to errno values, and ties
 * handles to C runtime descriptors. DescriptorFor hands ownership of a handle to a descriptor;
 * HandleOf and CloseDescriptor then reach and release that handle through the descriptor.
 */
#include "fileio/file_win.h"

#ifdef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <vector>

namespace qv::win {

std::wstring LongPath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // A path already in the long form is returned after the separator swap alone, without being
  // resolved.
  if (path.starts_with(L"\\\\?\\")) return path;
  // The full path: "." and ".." resolved, relative paths from the current
  // folder. The long form takes names as they are, so this comes first.
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A zero result means the path could not be resolved; callers treat the empty result as
    // ENOENT.
    if (n == 0) return {};
    // GetFullPathNameW returns the length without the terminator when the path fits, and the size
    // needed including the terminator when it does not. So n below the buffer size means done, and
    // otherwise the buffer grows to n+1.
    if (n < full.size()) {
      path.assign(full.data(), n);
      break;
    }
    full.resize(n + 1);
  }
  // A UNC path such as \\server\share\x loses its two leading backslashes and becomes
  // \\?\UNC\server\share\x.
  if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

std::wstring Child(const std::wstring& folder, std::string_view name) {
  std::wstring path = folder;
  // A separator is added only when missing, so a root like "\\?\C:\" plus "a" gives "\\?\C:\a"
  // with no doubled backslash.
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + Wide(name);
}

int ErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
  }
}

SaveStatus LastFailure() { return SaveStatusFromErrno(ErrnoFrom(::GetLastError())); }

int DescriptorFor(HANDLE handle) {
  // On success the descriptor owns the handle. On failure the handle is closed here, so the caller
  // must not close it again.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

HANDLE HandleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // _get_osfhandle yields -1 for an unknown descriptor, which as a HANDLE equals
  // INVALID_HANDLE_VALUE.
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

void CloseDescriptor(int fd) {
  if (fd >= 0) ::_close(fd);
}

}  // namespace qv::win

#endif  // _WIN32
