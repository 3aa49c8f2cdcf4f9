#include "fileio/save_calls.h"

#include <errno.h>
#include <windows.h>

#include <algorithm>

#include "fileio/file_win.h"

namespace qv {
namespace {

// The most one WriteFile is handed.
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

// How often, and how far apart, a replacement refused because another
// process holds the file is tried: a second in all.
constexpr int kReplaceAttempts = 20;
constexpr DWORD kReplaceWaitMs = 50;

class WinSaveCalls final : public SaveCalls {
 public:
  SaveStatus MakeFolder(const NativeFolder& parent, const std::string& name) const override {
    const std::wstring path = win::Child(parent, name);
    if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) {
      return kSaveOk;
    }
    return win::LastFailure();
  }

  SaveStatus CreateNewFile(const NativeFolder& folder, const std::string& name,
                           int* fd) const override {
    const std::wstring path = win::Child(folder, name);
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win::LastFailure();
    const int descriptor = win::DescriptorFor(h);
    if (descriptor < 0) {
      // The handle is closed already; the new file goes too.
      ::DeleteFileW(path.c_str());
      return SaveStatusFromErrno(EMFILE);
    }
    *fd = descriptor;
    return kSaveOk;
  }

  SaveStatus Write(int fd, const std::uint8_t* p, std::size_t n,
                   std::int64_t* counted) const override {
    const HANDLE h = win::HandleOf(fd);
    while (n > 0) {
      DWORD wrote = 0;
      if (!::WriteFile(h, p, static_cast<DWORD>(std::min(n, kMaxWrite)), &wrote, nullptr)) {
        return win::LastFailure();
      }
      if (wrote == 0) return SaveStatusFromErrno(EIO);
      p += wrote;
      n -= wrote;
      *counted += wrote;
    }
    return kSaveOk;
  }

  SaveStatus SyncFile(int fd) const override {
    return ::FlushFileBuffers(win::HandleOf(fd)) ? kSaveOk : win::LastFailure();
  }

  SaveStatus SyncFileSystem(int fd) const override { return SyncFile(fd); }

  SaveStatus Rename(const NativeFolder& folder, const std::string& from,
                    const std::string& to) const override {
    const std::wstring source = win::Child(folder, from);
    const std::wstring target = win::Child(folder, to);
    // Another process that has just put its own file under this name holds
    // it open for a moment, and Windows refuses to replace a file open
    // elsewhere: such a refusal is tried again for up to a second.
    for (int attempt = 1;; ++attempt) {
      if (::MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return kSaveOk;
      }
      const DWORD error = ::GetLastError();
      const DWORD attributes = ::GetFileAttributesW(target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {SaveError::kTargetIsFolder, EISDIR};
      }
      const bool heldElsewhere = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
      if (!heldElsewhere || attempt >= kReplaceAttempts) {
        return SaveStatusFromErrno(win::ErrnoFrom(error));
      }
      ::Sleep(kReplaceWaitMs);
    }
  }
};

}  // namespace

const SaveCalls& SystemSaveCalls() {
  static const WinSaveCalls calls;
  return calls;
}

}  // namespace qv
