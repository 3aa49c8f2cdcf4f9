/*
 * Tests CommitQueue on a real temporary folder: each test begins AtomicFiles in the fixture's
 * folder, or in one opened with FaultySaveCalls, hands them to a queue whose done calls record
 * name, outcome and status, then drains or destroys the queue and checks the records and what is
 * left on disk. Most tests use an hour's linger so that only Drain or the destructor closes a
 * batch, which makes the count of batches, and so of syncs, exact.
 */
#include "fileio/commit_queue.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes_ops.h"
#include "fileio/safe_folder.h"
#include "testing/faulty_save_calls.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::FaultySaveCalls;
using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// Long enough that only a drain or the end settles a batch in these tests.
constexpr auto kLongLinger = std::chrono::hours(1);

class CommitQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    ASSERT_TRUE(SafeFolder::Open(tmp_.native(), {}, false, &folder_).ok());
  }

  // The test's folder, opened again to save with `calls`.
  SafeFolder FolderWith(const SaveCalls& calls) {
    SafeFolder folder;
    // EXPECT, not ASSERT, because the helper returns a value; a failed open still yields a folder
    // and the test fails later.
    EXPECT_TRUE(SafeFolder::Open(tmp_.native(), {}, false, &folder, calls).ok());
    return folder;
  }

  // A file named name that holds bytes, ready to be committed, begun in
  // `folder` (the test's own when null).
  AtomicFile Written(const std::string& name, const std::string& bytes,
                     const SafeFolder* folder = nullptr) {
    AtomicFile file;
    // The file is left open and uncommitted, so the queue does its sync and rename.
    EXPECT_TRUE(file.Begin(folder != nullptr ? *folder : folder_, name).ok());
    EXPECT_TRUE(file.Write(AsBytes(bytes)).ok());
    return file;
  }

  // Hands the file over and records its outcome under name.
  void Submit(CommitQueue& queue, const std::string& name, const std::string& bytes,
              const SafeFolder* folder = nullptr) {
    queue.Submit(Written(name, bytes, folder),
                 [this, name](CommitOutcome outcome, SaveStatus status) {
                   // This runs on the queue's thread while test threads may still submit, so the
                   // record goes in under mu_; name is captured by value because the caller's
                   // string is gone by then.
                   std::lock_guard<std::mutex> lock(mu_);
                   outcomes_.push_back({name, outcome, status});
                 });
  }

  struct Settled {
    std::string name;
    CommitOutcome outcome;
    SaveStatus status;
  };

  TempFolder tmp_;
  SafeFolder folder_;
  std::mutex mu_;
  std::vector<Settled> outcomes_;
};

TEST_F(CommitQueueTest, FilesFromManyThreadsLandWholeWithOneSync) {
  constexpr int kThreads = 8, kFiles = 25;
  {
    CommitQueue queue(kLongLinger, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kFiles; ++i) {
          // Each name is unique and each file's bytes begin with its name, so any mix-up between
          // files shows in the content check below.
          const std::string name = "f" + std::to_string(t) + "-" + std::to_string(i);
          Submit(queue, name, name + std::string(5000, 'x'));
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // Nothing is in place before the batch is settled.
    EXPECT_EQ(NamesOnDisk(tmp_.native()).size(), static_cast<size_t>(kThreads * kFiles));
    queue.Drain();
    // Every file arrived within the linger: one batch, one sync.
    EXPECT_EQ(queue.syncs(), 1u);
  }
  // The queue's destructor at the end of the block above has joined its thread, so no done call
  // can still be writing outcomes_.
  ASSERT_EQ(outcomes_.size(), static_cast<size_t>(kThreads * kFiles));
  for (const Settled& s : outcomes_) EXPECT_EQ(s.outcome, CommitOutcome::kCommitted) << s.name;
  const auto names = NamesOnDisk(tmp_.native());
  ASSERT_EQ(names.size(), static_cast<size_t>(kThreads * kFiles));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadWholeFile(tmp_.Native(name)), name + std::string(5000, 'x'));
  }
}

TEST_F(CommitQueueTest, LaterFileOfOneNameWinsAndOrderIsKept) {
  CommitQueue queue(kLongLinger, nullptr);
  Submit(queue, "a.jpg", "first");
  Submit(queue, "b.jpg", "b");
  Submit(queue, "a.jpg", "second");
  // One batch commits all three in submission order, so the second a.jpg's rename replaces the
  // first.
  queue.Drain();
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "second");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  ASSERT_EQ(outcomes_.size(), 3u);
  EXPECT_EQ(outcomes_[0].name, "a.jpg");
  EXPECT_EQ(outcomes_[1].name, "b.jpg");
  EXPECT_EQ(outcomes_[2].name, "a.jpg");
}

TEST_F(CommitQueueTest, BatchesFollowTheLinger) {
  // With no linger each file settles on its own, each with its sync.
  CommitQueue queue(0ms, nullptr);
  for (int i = 0; i < 3; ++i) {
    Submit(queue, "n" + std::to_string(i), "x");
    // Draining after each Submit means the next file arrives only after the last batch settled:
    // three one-file batches, three syncs.
    queue.Drain();
  }
  EXPECT_EQ(queue.syncs(), 3u);
  EXPECT_EQ(NamesOnDisk(tmp_.native()).size(), 3u);
}

TEST_F(CommitQueueTest, SettlesOnItsOwnOnceTheLingerHasPassed) {
  CommitQueue queue(10ms, nullptr);
  Submit(queue, "a.jpg", "bytes");
  // No drain: the queue's thread commits the file by itself.
  for (int i = 0; i < 1000 && ReadWholeFile(tmp_.Native("a.jpg")) != "bytes"; ++i) {
    // At most 1000 × 5 ms, about five seconds, far beyond the 10 ms linger.
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "bytes");
}

TEST_F(CommitQueueTest, FailedSyncFailsTheBatchAndKeepsOldFiles) {
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("a.jpg"), "old"));
  CommitQueue queue(kLongLinger, nullptr);
  {
    // Both files share one file system and so one failing sync, whose EIO is given to each.
    const FaultySaveCalls calls({.syncErrno = EIO});
    const SafeFolder faulty = FolderWith(calls);
    Submit(queue, "a.jpg", "new", &faulty);
    Submit(queue, "b.jpg", "new", &faulty);
    // Drained inside the block: the files point at the block's calls, so they are settled before
    // those go.
    queue.Drain();
  }
  ASSERT_EQ(outcomes_.size(), 2u);
  for (const Settled& s : outcomes_) {
    EXPECT_EQ(s.outcome, CommitOutcome::kFailed);
    EXPECT_EQ(s.status, (SaveStatus{SaveError::kIoError, EIO}));
  }
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "old");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), std::vector<std::string>{"a.jpg"});
  // The queue goes on once the disk does.
  Submit(queue, "a.jpg", "new");
  queue.Drain();
  EXPECT_EQ(outcomes_.back().outcome, CommitOutcome::kCommitted);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "new");
}

TEST_F(CommitQueueTest, FailedRenameFailsThatFile) {
  CommitQueue queue(kLongLinger, nullptr);
  {
    // The sync passes; only the rename fails, and EACCES must come back as kNotWritable.
    const FaultySaveCalls calls({.renameErrno = EACCES});
    const SafeFolder faulty = FolderWith(calls);
    Submit(queue, "a.jpg", "new", &faulty);
    queue.Drain();
  }
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].outcome, CommitOutcome::kFailed);
  EXPECT_EQ(outcomes_[0].status.error, SaveError::kNotWritable);
  EXPECT_TRUE(NamesOnDisk(tmp_.native()).empty());
}

TEST_F(CommitQueueTest, FileThatAlreadyFailedIsReportedWithItsError) {
  CommitQueue queue(kLongLinger, nullptr);
  const FaultySaveCalls calls({.failWriteAfterBytes = 2, .writeErrno = ENOSPC});
  const SafeFolder faulty = FolderWith(calls);
  AtomicFile file;
  ASSERT_TRUE(file.Begin(faulty, "a.jpg").ok());
  // Two bytes get through, so this five-byte write fails with ENOSPC and the file is already
  // failed when submitted.
  EXPECT_FALSE(file.Write(AsBytes(std::string("bytes"))).ok());
  // Starts at kCommitted so the checks below prove the done call replaced it.
  CommitOutcome outcome = CommitOutcome::kCommitted;
  SaveStatus status;
  queue.Submit(std::move(file), [&](CommitOutcome o, SaveStatus s) {
    outcome = o;
    status = s;
  });
  queue.Drain();
  EXPECT_EQ(outcome, CommitOutcome::kFailed);
  EXPECT_EQ(status.error, SaveError::kDiskFull);
  EXPECT_TRUE(NamesOnDisk(tmp_.native()).empty());
}

TEST_F(CommitQueueTest, NothingIsPutInPlaceAfterAStop) {
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("a.jpg"), "old"));
  std::atomic<bool> stop{false};
  CommitQueue queue(kLongLinger, &stop);
  Submit(queue, "a.jpg", "new");
  Submit(queue, "b.jpg", "new");
  // The queue's thread is still in its hour-long linger and setting the flag does not wake it, so
  // the batch is first looked at after the stop.
  stop = true;
  queue.Drain();
  ASSERT_EQ(outcomes_.size(), 2u);
  for (const Settled& s : outcomes_) EXPECT_EQ(s.outcome, CommitOutcome::kStopped);
  EXPECT_EQ(queue.syncs(), 0u);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "old");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), std::vector<std::string>{"a.jpg"});
}

TEST_F(CommitQueueTest, DestroyingTheQueueSettlesWhatItHolds) {
  {
    CommitQueue queue(kLongLinger, nullptr);
    Submit(queue, "a.jpg", "bytes");
  }
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].outcome, CommitOutcome::kCommitted);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "bytes");
}

}  // namespace
}  // namespace qv
