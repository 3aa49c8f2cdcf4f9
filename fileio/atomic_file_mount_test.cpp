// The save path on real small and read-only file systems: a tmpfs mounted in
// a forked child's own mount namespace, so nothing shows outside it and the
// mount goes away with the child. Needs root (CAP_SYS_ADMIN).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/safe_folder.h"
#include "fileio/save_error.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

using Names = std::vector<std::string>;

// What the child found: problems is empty when every check held.
struct ChildOutcome {
  bool skipped = false;
  std::string problems;
};

constexpr int kChildOk = 0;
constexpr int kChildFailed = 1;
constexpr int kChildSkipped = 2;

// Writes the text to fd and ends the child with `code`.
[[noreturn]] void ChildExit(int fd, int code, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::_exit(code);
}

// Forks a child that takes a mount namespace of its own, makes every mount
// in it private (so nothing it mounts propagates back), mounts a tmpfs with
// `options` on dir, and runs body there. Body returns "" when all held, or
// what went wrong.
ChildOutcome RunOnPrivateTmpfs(const std::string& dir, const char* options,
                               const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {false, "pipe2 failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    ::close(pipeFds[0]);
    const int out = pipeFds[1];
    if (::unshare(CLONE_NEWNS) != 0) {
      const int err = errno;
      ChildExit(out, err == EPERM || err == ENOSYS || err == EINVAL ? kChildSkipped : kChildFailed,
                std::string("unshare(CLONE_NEWNS): ") + std::strerror(err));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ChildExit(out, kChildFailed, std::string("making / private: ") + std::strerror(errno));
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) != 0) {
      const int err = errno;
      ChildExit(out, err == EPERM ? kChildSkipped : kChildFailed,
                std::string("mount -t tmpfs: ") + std::strerror(err));
    }
    const std::string problems = body();
    ChildExit(out, problems.empty() ? kChildOk : kChildFailed, problems);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return {false, "child died: " + text};
  if (WEXITSTATUS(status) == kChildSkipped) return {true, text};
  if (WEXITSTATUS(status) != kChildOk && text.empty()) return {false, "child failed silently"};
  return {false, text};
}

// Collects the checks that failed, as text for the parent.
class Problems {
 public:
  template <typename T>
  void Equal(const T& got, const T& want, const char* what) {
    if (got == want) return;
    std::ostringstream os;
    os << what << ": got " << Show(got) << ", want " << Show(want) << "\n";
    text_ += os.str();
  }
  void True(bool ok, const char* what) {
    if (!ok) text_ += std::string(what) + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  template <typename T>
  static std::string Show(const T& v) {
    std::ostringstream os;
    if constexpr (std::is_same_v<T, Names>) {
      for (const std::string& n : v) os << "'" << n << "' ";
    } else if constexpr (std::is_same_v<T, std::string>) {
      os << v.size() << " bytes";
    } else {
      os << v;
    }
    return os.str();
  }
  std::string text_;
};

class PrivateMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    ASSERT_TRUE(tmp_.ok());
  }
  void Run(const char* options, const std::function<std::string()>& body) {
    const ChildOutcome outcome = RunOnPrivateTmpfs(tmp_.native(), options, body);
    if (outcome.skipped) GTEST_SKIP() << "no private mount here: " << outcome.problems;
    EXPECT_EQ(outcome.problems, "");
    // The tmpfs lived only in the child's namespace.
    EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{});
  }
  TempFolder tmp_;
};

TEST_F(PrivateMountTest, FullDiskFailsWholeAndFreesItsSpace) {
  const std::string base = tmp_.native();
  Run("size=1m", [&] {
    Problems p;
    const std::string old(3000, 'o');
    SafeFolder folder;
    p.Equal(SafeFolder::Open(base, {"imgs"}, true, &folder), kSaveOk, "open imgs");
    p.True(WriteWholeFile(base + "/imgs/a.jpg", old), "writing the old file");

    const std::string piece(64 * 1024, 'n');
    constexpr int kPieces = 32;  // 2 MB into 1 MB
    AtomicFile file;
    p.Equal(file.Begin(folder, "a.jpg"), kSaveOk, "Begin");
    SaveStatus status = kSaveOk;
    for (int i = 0; i < kPieces && status.ok(); ++i) status = file.Write(AsBytes(piece));
    const SaveStatus full{SaveError::kDiskFull, ENOSPC};
    p.Equal(status, full, "Write into a full disk");
    p.True(file.bytes_written() > 0 && file.bytes_written() < kPieces * 64 * 1024,
           "part of the file reached the disk before it filled up");
    p.Equal(file.Commit(), full, "Commit after the failed write");
    p.Equal(NamesOnDisk(base + "/imgs"), Names{"a.jpg"}, "files left");
    p.Equal(ReadWholeFile(base + "/imgs/a.jpg"), old, "old file");

    // The partial file's space is free again: most of the disk can be saved.
    AtomicFile again;
    const std::string most(700 * 1024, 'm');
    p.Equal(again.Begin(folder, "a.jpg"), kSaveOk, "Begin again");
    p.Equal(again.Write(AsBytes(most)), kSaveOk, "Write again");
    p.Equal(again.Commit(), kSaveOk, "Commit again");
    p.Equal(ReadWholeFile(base + "/imgs/a.jpg"), most, "new file");
    return p.text();
  });
}

TEST_F(PrivateMountTest, ReadOnlyFileSystemIsNotWritable) {
  const std::string base = tmp_.native();
  Run("size=1m", [&] {
    Problems p;
    SafeFolder folder;
    p.Equal(SafeFolder::Open(base, {"imgs"}, true, &folder), kSaveOk, "open imgs");
    p.True(WriteWholeFile(base + "/imgs/a.jpg", "old"), "writing the old file");
    p.True(::mount("tmpfs", base.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0,
           "remount read-only");

    const SaveStatus readOnly{SaveError::kNotWritable, EROFS};
    AtomicFile file;
    p.Equal(file.Begin(folder, "a.jpg"), readOnly, "Begin");
    p.Equal(file.Write(AsBytes("new")), (SaveStatus{SaveError::kIoError, EBADF}),
            "Write after the failed Begin");
    SafeFolder sub;
    p.Equal(SafeFolder::Open(base, {"imgs", "new"}, true, &sub), readOnly, "making a folder");
    // Folders that exist still open.
    p.Equal(SafeFolder::Open(base, {"imgs"}, true, &sub), kSaveOk, "open existing");
    p.Equal(NamesOnDisk(base + "/imgs"), Names{"a.jpg"}, "files");
    p.Equal(ReadWholeFile(base + "/imgs/a.jpg"), std::string("old"), "old file");
    return p.text();
  });
}

}  // namespace
}  // namespace qv
