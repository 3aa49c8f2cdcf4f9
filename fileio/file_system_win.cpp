/*
 * Implements the same fs interface on Windows, on top of the long wide paths from win::LongPath.
 * Handles are wrapped in C runtime descriptors by win::DescriptorFor, so callers still hold an
 * int, and Windows error codes go through win::ErrnoFrom so callers see POSIX-style errno values.
 * Exclusivity comes from opening with share mode 0. For that reason LockExclusive only validates
 * the descriptor, and CheckNotLocked probes for a sharing violation. A path that cannot be made
 * absolute is reported as ENOENT, or as kMissing by KindOf.
 */
#include "fileio/file_system.h"

#include <errno.h>
#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "fileio/file_win.h"

namespace qv::fs {
namespace {

// A handle's basic facts; false when they cannot be had.
bool Describe(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(h, info) != 0;
}

}  // namespace

// kWriteCreate asks for write access and creates or opens the file (OPEN_ALWAYS); the other mode
// asks for read-write access to an existing file only.
SaveStatus OpenRegularFile(const std::string& path, OpenMode mode, int* fd, bool* created) {
  *fd = -1;
  *created = false;
  const std::wstring wide = win::LongPath(path);
  if (wide.empty()) return SaveStatusFromErrno(ENOENT);
  const DWORD access =
      mode == OpenMode::kWriteCreate ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  // Share mode 0: the exclusive hold of every other open.
  const DWORD disposition = mode == OpenMode::kWriteCreate ? OPEN_ALWAYS : OPEN_EXISTING;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is told
  // apart below instead of failing as "access denied".
  const HANDLE h = ::CreateFileW(wide.c_str(), access, 0, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error is saved before GetFileAttributesW can overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    // A folder opened for writing: Windows says "access denied".
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return {SaveError::kTargetIsFolder, EISDIR};
    }
    return SaveStatusFromErrno(win::ErrnoFrom(error));
  }
  // With OPEN_ALWAYS, CreateFileW leaves ERROR_ALREADY_EXISTS when the file was already there.
  // Nothing else has run since, so any other value means this call made the file.
  const bool made = mode == OpenMode::kWriteCreate && ::GetLastError() != ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION info;
  if (!Describe(h, &info)) {
    const SaveStatus status = win::LastFailure();
    ::CloseHandle(h);
    return status;
  }
  // A folder that opened thanks to FILE_FLAG_BACKUP_SEMANTICS is closed again and reported as
  // kTargetIsFolder.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(h);
    return {SaveError::kTargetIsFolder, EISDIR};
  }
  // A pipe, console or other non-disk handle is refused as EINVAL, as POSIX refuses a non-regular
  // file.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return SaveStatusFromErrno(EINVAL);
  }
  // On failure DescriptorFor has already closed the handle, so only the status is returned here.
  const int got = win::DescriptorFor(h);
  if (got < 0) return SaveStatusFromErrno(EMFILE);
  *fd = got;
  *created = made;
  return kSaveOk;
}

SaveStatus LockExclusive(int fd) {
  // The share mode 0 of OpenRegularFile already keeps other opens out, so this only checks that fd
  // maps to a handle.
  return win::HandleOf(fd) == INVALID_HANDLE_VALUE ? SaveStatusFromErrno(EBADF) : kSaveOk;
}

SaveStatus CheckNotLocked(const std::string& path) {
  const std::wstring wide = win::LongPath(path);
  const DWORD attributes =
      wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  // A missing path, a folder or a reparse point is not probed and counts as not locked.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return kSaveOk;
  }
  // A probe that asks for no access at all conflicts with nothing but an
  // open that shares nothing.
  const HANDLE h =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return kSaveOk;
  }
  // A sharing violation becomes EWOULDBLOCK, the status the POSIX probe gives for a held lock; any
  // other open failure counts as not locked.
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? SaveStatusFromErrno(EWOULDBLOCK) : kSaveOk;
}

SaveStatus SetFileLength(int fd, std::int64_t length) {
  if (length < 0) return SaveStatusFromErrno(EINVAL);
  const HANDLE h = win::HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return SaveStatusFromErrno(EBADF);
  LARGE_INTEGER at, was;
  at.QuadPart = length;
  LARGE_INTEGER zero{};
  // SetEndOfFile cuts the file at the file pointer. The current position is therefore read with a
  // zero-distance FILE_CURRENT move, then the pointer is moved to length and the end is set there.
  if (!::SetFilePointerEx(h, zero, &was, FILE_CURRENT) ||
      !::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return win::LastFailure();
  }
  // The position stays where it was, as ftruncate leaves it.
  return ::SetFilePointerEx(h, was, nullptr, FILE_BEGIN) ? kSaveOk : win::LastFailure();
}

SaveStatus WriteAll(int fd, ByteView data) {
  const HANDLE h = win::HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return SaveStatusFromErrno(EBADF);
  size_t done = 0;
  while (done < data.size()) {
    // WriteFile takes a DWORD count, so each call writes at most 1 GiB; a 3 GiB buffer needs at
    // least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &wrote, nullptr)) return win::LastFailure();
    // A call that writes nothing would loop forever, so it is reported as EIO.
    if (wrote == 0) return SaveStatusFromErrno(EIO);
    done += wrote;
  }
  return kSaveOk;
}

SaveStatus CloseFile(int fd) {
  if (win::HandleOf(fd) == INVALID_HANDLE_VALUE) return SaveStatusFromErrno(EBADF);
  // _close also closes the underlying handle. Its result is not read, so only a descriptor without
  // a handle fails.
  win::CloseDescriptor(fd);
  return kSaveOk;
}

SaveStatus MakeDir(const std::string& path) {
  const std::wstring wide = win::LongPath(path);
  if (wide.empty()) return SaveStatusFromErrno(ENOENT);
  return ::CreateDirectoryW(wide.c_str(), nullptr) ? kSaveOk : win::LastFailure();
}

SaveStatus Unlink(const std::string& path) {
  const std::wstring wide = win::LongPath(path);
  if (wide.empty()) return SaveStatusFromErrno(ENOENT);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A plain folder is refused with EISDIR, as POSIX unlink refuses one. A reparse point that
  // carries the folder attribute goes on to DeleteFileW.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return SaveStatusFromErrno(EISDIR);  // never a folder
  }
  return ::DeleteFileW(wide.c_str()) ? kSaveOk : win::LastFailure();
}

SaveStatus KindOf(const std::string& path, bool follow, EntryKind* kind) {
  *kind = EntryKind::kMissing;
  const std::wstring wide = win::LongPath(path);
  if (wide.empty()) return kSaveOk;
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // A missing file, or a missing folder on the way, gives kSaveOk with kMissing, as ENOENT does
    // on POSIX.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? kSaveOk
               : SaveStatusFromErrno(win::ErrnoFrom(error));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Without following, any reparse point is reported as kOther whatever it leads to.
    if (!follow) {
      *kind = EntryKind::kOther;
      return kSaveOk;
    }
    // What the link leads to.
    const HANDLE h =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // When the target of the link cannot be opened, kind stays kMissing and the call still
    // succeeds.
    if (h == INVALID_HANDLE_VALUE) return kSaveOk;  // leads nowhere
    BY_HANDLE_FILE_INFORMATION info;
    const bool described = Describe(h, &info);
    ::CloseHandle(h);
    if (!described) return win::LastFailure();
    attributes = info.dwFileAttributes;
  }
  *kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory : EntryKind::kFile;
  return kSaveOk;
}

SaveStatus ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  const std::wstring wide = win::LongPath(path);
  if (wide.empty()) return SaveStatusFromErrno(ENOENT);
  WIN32_FIND_DATAW found;
  // FindFirstFileW on "folder\*" already yields the first entry, so the loop body runs before
  // FindNextFileW is called.
  const HANDLE search = ::FindFirstFileW(win::Child(wide, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return win::LastFailure();
  SaveStatus status = kSaveOk;
  do {
    names->push_back(Utf8(found.cFileName));
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returning false means the end only when the last error is ERROR_NO_MORE_FILES.
  // Anything else is recorded, and the names gathered so far are kept.
  if (::GetLastError() != ERROR_NO_MORE_FILES) status = win::LastFailure();
  ::FindClose(search);
  // A drive's root lists neither; the POSIX listing always has both.
  for (const char* dot : {".", ".."}) {
    if (std::find(names->begin(), names->end(), dot) == names->end()) names->push_back(dot);
  }
  return status;
}

SaveStatus ExecutablePath(std::string* path) {
  path->clear();
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // When the path does not fit, GetModuleFileNameW truncates it and returns the buffer size. So
    // only n below the size is complete; otherwise the buffer doubles from MAX_PATH until it
    // reaches 32768 units.
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return win::LastFailure();
    if (n < buffer.size()) {
      std::wstring wide(buffer.data(), n);
      // The long-form prefix is stripped and backslashes become '/', so the result has the '/'
      // form that the POSIX build returns.
      if (wide.starts_with(L"\\\\?\\")) wide.erase(0, 4);
      std::replace(wide.begin(), wide.end(), L'\\', L'/');
      *path = Utf8(wide);
      return kSaveOk;
    }
    if (buffer.size() >= 32768) return SaveStatusFromErrno(ENAMETOOLONG);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qv::fs
