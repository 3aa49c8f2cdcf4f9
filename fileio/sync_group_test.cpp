/*
 * Tests SyncGroup through whole AtomicFile saves into a fresh temporary folder. Several threads
 * saving at once must each get their file whole, with no more syncs than files. An injected sync
 * failure must fail the save, keep the old file and leave the group usable. SetUp opens the folder
 * as a SafeFolder, and Save runs Begin, Write and Commit, stopping at the first failure.
 */
#include "fileio/sync_group.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes_ops.h"
#include "fileio/atomic_file.h"
#include "fileio/file_faults.h"
#include "fileio/safe_folder.h"
#include "fileio/test_folder.h"

namespace qv {
namespace {

using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

class SyncGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    ASSERT_TRUE(SafeFolder::Open(tmp_.native(), {}, false, &folder_).ok());
  }

  // Saves name with bytes through the group.
  SaveStatus Save(SyncGroup& group, const std::string& name, const std::string& bytes) {
    AtomicFile file;
    SaveStatus status = file.Begin(folder_, name);
    if (status.ok()) status = file.Write(AsBytes(bytes));
    // The group is handed to Commit, so saves from all threads meet in the same SyncGroup.
    return status.ok() ? file.Commit(&group) : status;
  }

  TempFolder tmp_;
  SafeFolder folder_;
};

TEST_F(SyncGroupTest, FilesFinishedTogetherShareSyncs) {
  SyncGroup group;
  constexpr int kThreads = 8, kFiles = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable moves on while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(t) + "-" + std::to_string(i);
        // Each content starts with its own name, so a file landing under the wrong name shows in
        // the check below.
        if (!Save(group, name, name + std::string(5000, 'x')).ok()) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Every file whole under its name, no temporary file left.
  const auto names = NamesOnDisk(tmp_.native());
  // 8 threads times 40 files gives 320 names, so no temporary file may be among them.
  ASSERT_EQ(names.size(), static_cast<size_t>(kThreads * kFiles));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadWholeFile(tmp_.Native(name)), name + std::string(5000, 'x'));
  }
  // Never more than one sync per file; how many fewer depends on how the
  // threads meet (the download benchmark shows the effect).
  EXPECT_GE(group.syncs(), 1u);
  // The count is bounded from both sides only, because it depends on timing.
  EXPECT_LE(group.syncs(), static_cast<std::uint64_t>(kThreads * kFiles));
  std::printf("[ syncs    ] %llu for %d files\n", static_cast<unsigned long long>(group.syncs()),
              kThreads * kFiles);
}

TEST_F(SyncGroupTest, FailedSyncFailsTheFileAndKeepsTheOldOne) {
  SyncGroup group;
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("a.jpg"), "old"));
  {
    // While faults is in scope every sync reports EIO; the braces end it before the retry.
    const ScopedFileFaults faults({.syncErrno = EIO});
    // EIO maps to kIoError through SaveStatusFromErrno.
    EXPECT_EQ(Save(group, "a.jpg", "new"), (SaveStatus{SaveError::kIoError, EIO}));
  }
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "old");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), std::vector<std::string>{"a.jpg"});
  // The group goes on once the disk does.
  EXPECT_EQ(Save(group, "a.jpg", "new"), kSaveOk);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "new");
}

}  // namespace
}  // namespace qv
