#include "fileio/file_output.h"

#include <errno.h>

#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/text_ops.h"
#include "fileio/file_system.h"
#include "fileio/path.h"

namespace qv {
namespace {

// The files open through FileHandles. Numbers count up and are never reused,
// so a stale copy of a closed handle finds nothing here even when the
// system has given its descriptor to another file. Writes run under the
// lock, so a close cannot pull a descriptor away mid-write.
class OpenFiles {
 public:
  // Stores a new handle for fd in *handle. Fails with EMFILE, fd closed,
  // when the numbers have run out.
  SaveStatus Add(int fd, FileHandle* handle) {
    std::lock_guard<std::mutex> lock(mu_);
    if (last_ == std::numeric_limits<std::int32_t>::max()) {
      fs::CloseFile(fd);
      return SaveStatusFromErrno(EMFILE);
    }
    ++last_;
    fds_.emplace(last_, fd);
    *handle = FileHandle(last_);
    return kSaveOk;
  }

  // Fails with EBADF for a handle that holds no open file.
  SaveStatus Write(FileHandle handle, ByteView data) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = fds_.find(handle.value());
    if (it == fds_.end()) return SaveStatusFromErrno(EBADF);
    return fs::WriteAll(it->second, data);
  }

  // Fails with EBADF for a handle that holds no open file.
  SaveStatus Close(FileHandle handle) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(mu_);
      const auto it = fds_.find(handle.value());
      if (it == fds_.end()) return SaveStatusFromErrno(EBADF);
      fd = it->second;
      fds_.erase(it);
    }
    return fs::CloseFile(fd);
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::int32_t, int> fds_;
  std::int32_t last_ = 0;
};

OpenFiles& TheOpenFiles() {
  static OpenFiles* files = new OpenFiles;  // lives as long as the process
  return *files;
}

// Opens and locks; on any failure nothing stays open.
SaveStatus OpenExclusive(const std::string& native, fs::OpenMode mode, int* fd, bool* created) {
  SaveStatus status = fs::OpenRegularFile(native, mode, fd, created);
  if (!status.ok()) return status;
  status = fs::LockExclusive(*fd);
  if (!status.ok()) {
    // Held by someone else: even a file that this open created is theirs
    // now, so it is not deleted.
    fs::CloseFile(*fd);
    *fd = -1;
  }
  return status;
}

// Makes every folder of the file-system path `native`, from the top down;
// one that is already there, or a link to one, is fine. Fails with
// {kNotAFolder, ENOTDIR} where something else has a folder's name.
SaveStatus MakeFolders(const std::string& native) {
  const SaveStatus checked = CheckNativePath(native, Wildcards::kRefused);
  if (!checked.ok()) return checked;
  for (size_t end = 0; end <= native.size(); ++end) {
    if (end < native.size() && native[end] != '/') continue;
    if (end == 0 || native[end - 1] == '/') continue;  // the root or an empty name
    const std::string prefix = native.substr(0, end);
    const SaveStatus made = fs::MakeDir(prefix);
    if (made.ok()) continue;
    fs::EntryKind kind;
    const SaveStatus looked = fs::KindOf(prefix, /*follow=*/true, &kind);
    if (!looked.ok()) return looked;
    if (kind == fs::EntryKind::kDirectory) continue;
    return kind == fs::EntryKind::kMissing ? made : SaveStatus{SaveError::kNotAFolder, ENOTDIR};
  }
  return kSaveOk;
}

// CreateSizedFile's work; the result is turned into its integer there.
SaveStatus CreateSized(std::string_view path, int length) {
  // The folders are made from the whole path's conversion, so that '/' also
  // separates them; their failure shows in the open below.
  const std::string native = PathToUtf8(path);
  const size_t lastSlash = native.rfind('/');
  if (lastSlash != std::string::npos) MakeFolders(native.substr(0, lastSlash + 1));

  SaveStatus status = CheckNativePath(native, Wildcards::kRefused);
  if (!status.ok()) return status;
  int fd;
  bool created;
  status = OpenExclusive(native, fs::OpenMode::kWriteCreate, &fd, &created);
  if (!status.ok()) return status;

  status = fs::SetFileLength(fd, length);
  const SaveStatus closed = fs::CloseFile(fd);
  if (status.ok()) status = closed;
  if (!status.ok() && created) fs::Unlink(native);
  return status;
}

// OpenFileForWrite's work: the new handle in *handle.
SaveStatus OpenForWrite(std::string_view path, FileHandle* handle) {
  std::string native;
  SaveStatus status = ToNativePath(path, &native);
  if (!status.ok()) return status;
  int fd;
  bool created;
  status = OpenExclusive(native, fs::OpenMode::kReadWriteExisting, &fd, &created);
  if (!status.ok()) return status;
  return TheOpenFiles().Add(fd, handle);
}

}  // namespace

int CreateSizedFile(std::string_view path, int length) {
  const SaveStatus status = CreateSized(path, length);
  return status.ok() ? kCreateSizedFileOk : NegatedErrno(status);
}

FileHandle OpenFileForWrite(std::string_view path) {
  FileHandle handle;
  return OpenForWrite(path, &handle).ok() ? handle : kInvalidFileHandle;
}

bool WriteBytesToHandle(FileHandle handle, ByteView data) {
  return handle.IsValid() && TheOpenFiles().Write(handle, data).ok();
}

bool CloseFileHandle(FileHandle handle) {
  return handle.IsValid() && TheOpenFiles().Close(handle).ok();
}

Text DirectoryOfPath(std::string_view path) { return TextLeft(path, FindTextReverse(path, "\\")); }

bool EnsureDirectoryPath(std::string_view folder) {
  return MakeFolders(PathToUtf8(folder.empty() ? std::string_view("\\") : folder)).ok();
}

}  // namespace qv
