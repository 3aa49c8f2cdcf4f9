#include "fileio/atomic_file.h"

#include <errno.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <utility>
#include <vector>

#include "fileio/file_win.h"

namespace qv {
namespace {

// The final name may be missing or any entry but a reparse point or a
// folder. GetFileAttributesW reports a reparse point itself, not its target.
SaveStatus CheckFinalName(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kSaveOk : SaveStatusFromErrno(win::ErrnoFrom(error));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {SaveError::kSymbolicLink, ELOOP};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {SaveError::kTargetIsFolder, EISDIR};
  return kSaveOk;
}

// Marks the open file for removal; it goes when its last handle closes.
bool DeleteOnClose(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

// Removes the temporary file at path when no writer holds it: a writer's
// share mode keeps this open (which shares nothing) out.
bool RemoveIfStale(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool removed =
      ::GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      DeleteOnClose(h);
  ::CloseHandle(h);
  return removed;
}

}  // namespace

bool AtomicFile::FillRandom(unsigned char* out, std::size_t n) {
  return BCRYPT_SUCCESS(
      ::BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

SaveStatus AtomicFile::Begin(const SafeFolder& folder, std::string_view name) {
  SaveStatus status = StartOver(folder, name);
  if (!status.ok()) return status;
  std::string finalName(name);
  status = CheckFinalName(win::Child(folder.path(), finalName));
  if (!status.ok()) return status;

  // The folder held for as long as this file: its handle duplicated.
  HANDLE dup = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), win::HandleOf(folder.fd()), ::GetCurrentProcess(),
                         &dup, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return win::LastFailure();
  }
  const int dir = win::DescriptorFor(dup);
  if (dir < 0) return SaveStatusFromErrno(EMFILE);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string temp = TemporaryName();
    int fd = -1;
    status = folder.calls().CreateNewFile(folder.path(), temp, &fd);
    if (!status.ok()) {
      if (status.errnum == EEXIST) continue;
      win::CloseDescriptor(dir);
      return status;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(win::HandleOf(fd), &info)) {
      status = win::LastFailure();
      DeleteOnClose(win::HandleOf(fd));
      win::CloseDescriptor(fd);
      win::CloseDescriptor(dir);
      return status;
    }
    state_ = State::kOpen;
    calls_ = &folder.calls();
    dir_ = dir;
    file_ = fd;
    folder_ = folder.path();
    name_ = std::move(finalName);
    temp_ = std::move(temp);
    device_ = info.dwVolumeSerialNumber;
    return kSaveOk;
  }
  win::CloseDescriptor(dir);
  return SaveStatusFromErrno(EEXIST);
}

SaveStatus AtomicFile::Commit(Sync sync) {
  if (state_ == State::kFailed) return error_;
  if (state_ != State::kOpen) return SaveStatusFromErrno(EBADF);

  if (sync == Sync::kByCommit) {
    const SaveStatus synced = calls_->SyncFile(file_);
    if (!synced.ok()) return Fail(synced);
  }
  const std::wstring target = win::Child(folder_, name_);
  // Again: the name may have changed while the file was downloaded.
  const SaveStatus checked = CheckFinalName(target);
  if (!checked.ok()) return Fail(checked);
  // Renamed while still open (its share mode allows it), so no sweeper can
  // take it in between; an older file of the name is replaced whole.
  const SaveStatus renamed = calls_->Rename(folder_, temp_, name_);
  if (!renamed.ok()) return Fail(renamed);
  temp_.clear();  // it carries the final name now
  Release(false);
  state_ = State::kIdle;
  return kSaveOk;
}

void AtomicFile::Release(bool removeTemporary) {
  // Marked for removal while still held, so no sweeper can mistake it for
  // stale; it goes with the handle.
  if (removeTemporary && file_ >= 0 && !temp_.empty()) DeleteOnClose(win::HandleOf(file_));
  win::CloseDescriptor(file_);
  win::CloseDescriptor(dir_);
  file_ = -1;
  dir_ = -1;
  folder_.clear();
  temp_.clear();
  device_ = 0;
}

SaveStatus RemoveStaleTemporaries(const SafeFolder& folder, int* removed) {
  if (removed != nullptr) *removed = 0;
  if (!folder.is_open()) return SaveStatusFromErrno(EBADF);
  // The names are gathered first, then removed.
  std::vector<std::wstring> paths;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = win::Child(folder.path(), std::string(kTemporaryNamePrefix) + "*");
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kSaveOk : SaveStatusFromErrno(win::ErrnoFrom(error));
  }
  SaveStatus status = kSaveOk;
  do {
    const std::string name = Utf8(found.cFileName);
    if (IsTemporaryName(name) &&
        !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      paths.push_back(win::Child(folder.path(), name));
    }
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) status = win::LastFailure();
  ::FindClose(search);
  int count = 0;
  for (const std::wstring& path : paths) {
    if (RemoveIfStale(path)) ++count;
  }
  if (removed != nullptr) *removed = count;
  return status;
}

}  // namespace qv
