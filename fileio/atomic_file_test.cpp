/*
 * Runs AtomicFile against real folders under a per-test TempFolder and checks which names it
 * accepts, that Commit leaves exactly the written bytes, that a replaced file is swapped in rather
 * than overwritten, and what is left after Abandon, destruction, a move, injected faults, links
 * and folders in the way. Faults come from FaultySaveCalls passed to a second SafeFolder opened on
 * the same folder, so the same AtomicFile code runs with failing create, write, sync or rename
 * calls. Most tests end by listing the folder, so any leftover temporary shows up as an extra
 * name. The last tests run threads against one folder to check sweeps and racing commits.
 */
#include "fileio/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fileio/safe_folder.h"
#include "fileio/save_error.h"
#include "testing/faulty_save_calls.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::EntryExists;
using testing::FaultySaveCalls;
using testing::FileFaults;
using testing::IsRegularFile;
using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

using Names = std::vector<std::string>;

// `size` bytes of a pattern that differs with seed, zero bytes included.
std::string Content(int seed, size_t size) {
  // Each byte is (i * 131 + seed * 7919) % 251, so values run 0..250. For example, seed 1 gives
  // 138 at i = 0 and 18 at i = 1. A zero byte appears wherever the sum is a multiple of 251, which
  // checks that no step stops at a NUL. Different seeds give different contents, so a mix-up
  // between saves shows.
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7919) % 251);
  return s;
}

// The names in the folder that look like temporary files.
Names Temporaries(const std::string& folder) {
  // Filters with IsTemporaryName, the same test RemoveStaleTemporaries uses to pick candidates, so
  // these are exactly the names a sweep would consider.
  Names found;
  for (const std::string& name : NamesOnDisk(folder)) {
    if (IsTemporaryName(name)) found.push_back(name);
  }
  return found;
}

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so only the n bytes it returns are used.
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  // The sentinel lets a test assert that an entry is still a link without a separate lstat.
  return n < 0 ? "<not a link>" : std::string(buf, static_cast<size_t>(n));
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // outside_ is a second folder that links may point into; tests check afterwards that it never
    // changed.
    ASSERT_TRUE(tmp_.ok());
    ASSERT_TRUE(outside_.ok());
    // folder_ is tmp_ itself, opened with no subfolders and without creating anything.
    ASSERT_EQ(SafeFolder::Open(tmp_.native(), {}, false, &folder_), kSaveOk);
  }

  // The test's folder, opened again to save with `calls`.
  SafeFolder FolderWith(const SaveCalls& calls) {
    // Each test declares the calls before the folder it opens with them, so the calls are
    // destroyed after that folder and after any AtomicFile begun in it.
    SafeFolder folder;
    EXPECT_EQ(SafeFolder::Open(tmp_.native(), {}, false, &folder, calls), kSaveOk);
    return folder;
  }

  // Begin, every piece, Commit into `folder` (the test's own when null);
  // the first failure, or kSaveOk.
  SaveStatus Save(const std::string& name, const std::vector<std::string>& pieces,
                  const SafeFolder* folder = nullptr) {
    AtomicFile file;
    // Stops at the first step that fails. If Begin fails, no Write or Commit is attempted.
    SaveStatus status = file.Begin(folder != nullptr ? *folder : folder_, name);
    for (size_t i = 0; status.ok() && i < pieces.size(); ++i) {
      status = file.Write(AsBytes(pieces[i]));
    }
    // Commit runs only when every piece was written. On an early return the AtomicFile is
    // destroyed unfinished, which the unfinished-file test shows leaves no temporary behind.
    return status.ok() ? file.Commit() : status;
  }

  // Joins name under tmp_.
  std::string Path(const std::string& name) const { return tmp_.Native(name); }

  TempFolder tmp_;
  TempFolder outside_;  // where links lead; must never change
  SafeFolder folder_;
};

// Checks which names Begin accepts and which it refuses.
TEST_F(AtomicFileTest, SavesUnderAllowedNamesOnly) {
  struct Case {
    std::string name;
    SaveError want;
  } cases[] = {
      {"a.jpg", SaveError::kNone},
      {"\xE5\x9B\xBE\xE7\x89\x87.jpg", SaveError::kNone},  // 图片.jpg
      {std::string(NAME_MAX, 'n'), SaveError::kNone},
      {"", SaveError::kNameNotAllowed},
      {".", SaveError::kNameNotAllowed},
      {"..", SaveError::kNameNotAllowed},
      {"a/b", SaveError::kNameNotAllowed},
      {"../a.jpg", SaveError::kNameNotAllowed},
      {std::string("a\0.jpg", 6), SaveError::kNameNotAllowed},
      {std::string(NAME_MAX + 1, 'n'), SaveError::kNameNotAllowed},
      {".qvpart-abcdefghijkl", SaveError::kNameNotAllowed},
  };
  for (const auto& c : cases) {
    // The trace shows the size and at most 20 bytes, because names run up to NAME_MAX + 1 bytes
    // and may hold a NUL.
    SCOPED_TRACE("name of " + std::to_string(c.name.size()) + " bytes: " + c.name.substr(0, 20));
    // Each case gets a fresh folder with a "sub" folder created in it. A name such as "../a.jpg"
    // that escaped sub would show up in the parent's listing.
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    SafeFolder folder;
    ASSERT_EQ(SafeFolder::Open(dir.native(), {"sub"}, true, &folder), kSaveOk);
    AtomicFile file;
    // Only the error kind is compared: the errnum of a refused name is not pinned down by this
    // test.
    EXPECT_EQ(file.Begin(folder, c.name).error, c.want);
    if (c.want == SaveError::kNone) {
      ASSERT_EQ(file.Write(AsBytes("picture")), kSaveOk);
      ASSERT_EQ(file.Commit(), kSaveOk);
      EXPECT_EQ(NamesOnDisk(dir.Native("sub")), Names{c.name});
      EXPECT_EQ(ReadWholeFile(dir.Native("sub/" + c.name)), "picture");
    } else {
      // After a refused Begin no temporary exists, and Write reports kIoError with EBADF just as
      // on an object that was never begun.
      EXPECT_EQ(file.temporary_name(), "");
      EXPECT_EQ(file.Write(AsBytes("x")), (SaveStatus{SaveError::kIoError, EBADF}));
      EXPECT_EQ(NamesOnDisk(dir.Native("sub")), Names{});
      EXPECT_EQ(NamesOnDisk(dir.native()), Names{"sub"});  // "../a.jpg" made nothing
    }
  }
}

TEST_F(AtomicFileTest, CommitMakesTheFileWithExactlyTheBytes) {
  // 300000 bytes, with empty pieces around it, so the count and contents are checked across pieces
  // of very different sizes.
  const std::string big = Content(1, 300000);
  AtomicFile file;
  ASSERT_EQ(file.Begin(folder_, "a.jpg"), kSaveOk);
  const std::string temp = file.temporary_name();
  EXPECT_TRUE(IsTemporaryName(temp));
  // 8 bytes of prefix, the same length as ".qvpart-" used elsewhere in these tests, followed by 12
  // random bytes. The next check allows only lowercase letters and digits after the prefix.
  EXPECT_EQ(temp.size(), 8u + 12u);
  EXPECT_EQ(temp.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 8), std::string::npos);
  // Until Commit the bytes live only under the temporary name.
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{temp});

  // The empty pieces must succeed and leave bytes_written unchanged. "\0\xFF" checks a NUL and a
  // high byte.
  const std::string pieces[] = {"", std::string("\0\xFF", 2), big, "", "tail"};
  std::string want;
  for (const std::string& piece : pieces) {
    ASSERT_EQ(file.Write(AsBytes(piece)), kSaveOk);
    want += piece;
    EXPECT_EQ(file.bytes_written(), static_cast<std::int64_t>(want.size()));
    // The temporary is reread after every piece, so each Write must already be in the file, not
    // held back until Commit.
    EXPECT_EQ(ReadWholeFile(Path(temp)), want);
  }
  EXPECT_FALSE(EntryExists(Path("a.jpg")));
  ASSERT_EQ(file.Commit(), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), want);
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
  // After Commit the temporary name is cleared, but bytes_written still reports the total.
  EXPECT_EQ(file.temporary_name(), "");
  EXPECT_EQ(file.bytes_written(), static_cast<std::int64_t>(want.size()));

  // Done: the object holds nothing any more.
  EXPECT_EQ(file.Write(AsBytes("more")), (SaveStatus{SaveError::kIoError, EBADF}));
  // A second Commit finds the object idle rather than open, so it gets EBADF instead of repeating
  // the rename.
  EXPECT_EQ(file.Commit(), (SaveStatus{SaveError::kIoError, EBADF}));
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), want);

  // An empty file is a file too.
  ASSERT_EQ(Save("empty.jpg", {}), kSaveOk);
  // A save with no pieces must still create a regular file by Commit.
  EXPECT_TRUE(IsRegularFile(Path("empty.jpg")));
  EXPECT_EQ(ReadWholeFile(Path("empty.jpg")), "");
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWhole) {
  const std::string oldContent = Content(2, 50000);
  const std::string newContent = Content(3, 1234);
  ASSERT_TRUE(WriteWholeFile(Path("a.jpg"), oldContent));
  // This descriptor is opened before the save, so it keeps the old file's inode after Commit
  // renames the new file over the name.
  const int reader = ::open(Path("a.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  AtomicFile file;
  ASSERT_EQ(file.Begin(folder_, "a.jpg"), kSaveOk);
  ASSERT_EQ(file.Write(AsBytes(newContent)), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), oldContent);  // untouched until Commit
  ASSERT_EQ(file.Commit(), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), newContent);
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});

  // The file was swapped, not overwritten: a reader of the old one still
  // has all of it.
  std::string seen(oldContent.size() + 10, '\0');
  // Asking for 10 bytes more than the old size and getting exactly the old size shows the old
  // inode kept its length and bytes: it was neither truncated nor rewritten.
  EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), static_cast<ssize_t>(oldContent.size()));
  seen.resize(oldContent.size());
  EXPECT_EQ(seen, oldContent);
  ::close(reader);
}

// Each case ends an unfinished save in a different way. Every way must remove the temporary and
// leave "old" in place.
TEST_F(AtomicFileTest, UnfinishedFileLeavesNothingAndTheOldFileAlone) {
  struct Case {
    const char* how;
    std::function<void(std::optional<AtomicFile>&)> end;
  } cases[] = {
      {"Abandon", [](std::optional<AtomicFile>& f) { f->Abandon(); }},
      {"destroyed", [](std::optional<AtomicFile>& f) { f.reset(); }},
      {"begun again elsewhere",
       [this](std::optional<AtomicFile>& f) {
         // Beginning again on the same object must drop the first temporary. Abandon then removes
         // the second one.
         ASSERT_EQ(f->Begin(folder_, "other.jpg"), kSaveOk);
         f->Abandon();
       }},
      {"moved over", [](std::optional<AtomicFile>& f) { *f = AtomicFile(); }},
  };
  ASSERT_TRUE(WriteWholeFile(Path("a.jpg"), "old"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Held in an optional so the "destroyed" case can end the object's life in the middle of the
    // loop with reset.
    std::optional<AtomicFile> file(std::in_place);
    ASSERT_EQ(file->Begin(folder_, "a.jpg"), kSaveOk);
    ASSERT_EQ(file->Write(AsBytes(Content(4, 9000))), kSaveOk);
    ASSERT_EQ(Temporaries(tmp_.native()).size(), 1u);
    c.end(file);
    EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
    EXPECT_EQ(ReadWholeFile(Path("a.jpg")), "old");
    // The optional is empty only in the "destroyed" case. In every other case the object must
    // refuse Commit as if it had never begun.
    if (file.has_value()) {
      EXPECT_EQ(file->Commit(), (SaveStatus{SaveError::kIoError, EBADF}));
      EXPECT_EQ(ReadWholeFile(Path("a.jpg")), "old");
    }
  }
}

TEST_F(AtomicFileTest, MovedFileCarriesOnWhereItWas) {
  AtomicFile first;
  ASSERT_EQ(first.Begin(folder_, "a.jpg"), kSaveOk);
  ASSERT_EQ(first.Write(AsBytes("ab")), kSaveOk);
  // After the move, first is left like a never-begun object: no temporary name, and Write reports
  // EBADF.
  AtomicFile second(std::move(first));
  EXPECT_EQ(first.temporary_name(), "");
  EXPECT_EQ(first.Write(AsBytes("x")), (SaveStatus{SaveError::kIoError, EBADF}));
  ASSERT_EQ(second.Write(AsBytes("cd")), kSaveOk);
  // Both pieces count toward the total, "ab" written before the move and "cd" after: 2 + 2 = 4.
  EXPECT_EQ(second.bytes_written(), 4);
  // The folder's own descriptor is not needed any more.
  folder_.Close();
  ASSERT_EQ(second.Commit(), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), "abcd");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
}

// Where a fault shows.
enum class Step { kBegin, kWrite, kCommit };

// Each case injects one fault at create, write, sync or rename. Every case must leave the old
// a.jpg intact and no temporary behind.
TEST_F(AtomicFileTest, InjectedFailureLeavesTheOldFileAndNoTemporary) {
  constexpr size_t kPiece = 4096;
  constexpr int kPieces = 5;
  struct Case {
    const char* what;
    FileFaults faults;
    Step step;
    SaveStatus want;
  } cases[] = {
      {"create EACCES", {.createErrno = EACCES}, Step::kBegin, {SaveError::kNotWritable, EACCES}},
      {"create EROFS", {.createErrno = EROFS}, Step::kBegin, {SaveError::kNotWritable, EROFS}},
      {"create ENOSPC", {.createErrno = ENOSPC}, Step::kBegin, {SaveError::kDiskFull, ENOSPC}},
      {"create EMFILE", {.createErrno = EMFILE}, Step::kBegin, {SaveError::kIoError, EMFILE}},
      {"ENOSPC inside the third piece",
       {.failWriteAfterBytes = 2 * kPiece + 100},
       Step::kWrite,
       {SaveError::kDiskFull, ENOSPC}},
      {"ENOSPC at a piece's end",
       {.failWriteAfterBytes = 2 * kPiece},
       Step::kWrite,
       {SaveError::kDiskFull, ENOSPC}},
      {"EDQUOT on the first byte",
       {.failWriteAfterBytes = 0, .writeErrno = EDQUOT},
       Step::kWrite,
       {SaveError::kDiskFull, EDQUOT}},
      {"EIO after one byte",
       {.failWriteAfterBytes = 1, .writeErrno = EIO},
       Step::kWrite,
       {SaveError::kIoError, EIO}},
      {"sync EIO", {.syncErrno = EIO}, Step::kCommit, {SaveError::kIoError, EIO}},
      {"sync ENOSPC", {.syncErrno = ENOSPC}, Step::kCommit, {SaveError::kDiskFull, ENOSPC}},
      {"rename EXDEV", {.renameErrno = EXDEV}, Step::kCommit, {SaveError::kIoError, EXDEV}},
      {"rename EIO", {.renameErrno = EIO}, Step::kCommit, {SaveError::kIoError, EIO}},
      {"rename EPERM", {.renameErrno = EPERM}, Step::kCommit, {SaveError::kNotWritable, EPERM}},
  };
  const std::string oldContent = Content(5, 7777);
  const std::string newContent = Content(6, kPiece * kPieces);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(Path("a.jpg"), oldContent));
    {
      // Both are scoped to this block, so the faulty calls and folder are gone before the folder
      // is listed below.
      const FaultySaveCalls calls(c.faults);
      const SafeFolder faulty = FolderWith(calls);
      AtomicFile file;
      const SaveStatus begun = file.Begin(faulty, "a.jpg");
      if (c.step == Step::kBegin) {
        EXPECT_EQ(begun, c.want);
      } else {
        ASSERT_EQ(begun, kSaveOk);
        // The loop treats a negative limit as meaning no write fault, so sync and rename cases
        // write all five pieces.
        const std::int64_t limit = c.faults.failWriteAfterBytes;
        bool failed = false;
        for (int i = 0; i < kPieces && !failed; ++i) {
          SCOPED_TRACE("piece " + std::to_string(i));
          // Pieces end at 4096, 8192, 12288 and so on. With a limit of 8292, the first two pieces
          // fit and the third, ending at 12288, fails with bytes_written 8292. With a limit of
          // 8192, the second piece ends exactly at the limit and succeeds, and the third fails
          // with bytes_written 8192.
          const std::int64_t end = static_cast<std::int64_t>((i + 1) * kPiece);
          const SaveStatus wrote = file.Write(AsBytes(newContent.substr(i * kPiece, kPiece)));
          if (limit >= 0 && end > limit) {
            // The bytes up to the limit reached the disk, then the write
            // failed and took the temporary file with it.
            EXPECT_EQ(wrote, c.want);
            EXPECT_EQ(file.bytes_written(), limit);
            failed = true;
          } else {
            ASSERT_EQ(wrote, kSaveOk);
            const Names temps = Temporaries(tmp_.native());
            ASSERT_EQ(temps.size(), 1u);
            // While writes succeed, the single temporary holds exactly the prefix written so far.
            EXPECT_EQ(ReadWholeFile(Path(temps[0])), newContent.substr(0, end));
          }
        }
        // Only write-fault cases may fail inside the loop. Sync and rename faults must surface at
        // Commit.
        EXPECT_EQ(failed, c.step == Step::kWrite);
        if (failed) {
          EXPECT_EQ(Temporaries(tmp_.native()), Names{});
          // The failure sticks.
          EXPECT_EQ(file.Write(AsBytes("more")), c.want);
        }
        // Called twice: after a failure, Commit returns the stored error each time and never
        // retries the sync or rename.
        EXPECT_EQ(file.Commit(), c.want);
        EXPECT_EQ(file.Commit(), c.want);
      }
    }
    // After every case only the old file remains, with its old bytes, whichever step failed.
    EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
    EXPECT_EQ(ReadWholeFile(Path("a.jpg")), oldContent);
  }
  // With the system's calls, the same save works.
  ASSERT_EQ(Save("a.jpg", {newContent}), kSaveOk);
  // The same content saves normally with the system's calls, so the failures above came from the
  // injected faults.
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), newContent);
}

// One FaultySaveCalls counts bytes across every file saved through it. Here 600 bytes go to a.jpg;
// b.jpg's second piece then ends at 1200, which is over 1000, so the save fails and b.jpg is never
// created.
TEST_F(AtomicFileTest, WriteLimitCountsEveryFileSavedWithTheSameCalls) {
  const FaultySaveCalls calls({.failWriteAfterBytes = 1000});
  const SafeFolder faulty = FolderWith(calls);
  ASSERT_EQ(Save("a.jpg", {std::string(600, 'a')}, &faulty), kSaveOk);
  EXPECT_EQ(Save("b.jpg", {std::string(300, 'b'), std::string(300, 'b')}, &faulty),
            (SaveStatus{SaveError::kDiskFull, ENOSPC}));
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
  // Other calls count on their own.
  const FaultySaveCalls fresh({.failWriteAfterBytes = 1000});
  const SafeFolder other = FolderWith(fresh);
  // A fresh instance starts its count at zero. 1000 bytes end exactly at the limit, and that is
  // not over it.
  EXPECT_EQ(Save("b.jpg", {std::string(1000, 'b')}, &other), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("b.jpg")), std::string(1000, 'b'));
}

// Each obstacle is placed either before Begin, where Begin's name check refuses it, or after
// Begin, where Commit's repeated check refuses it. The check uses AT_SYMLINK_NOFOLLOW, so a
// dangling link is refused as well.
TEST_F(AtomicFileTest, NeverWritesThroughALinkOrOntoAFolder) {
  const std::string outsideFile = outside_.Native("keep.jpg");
  ASSERT_TRUE(WriteWholeFile(outsideFile, "outside"));
  struct Case {
    const char* what;
    std::function<int(const std::string& at)> make;  // puts something at path `at`
    SaveStatus want;
  } cases[] = {
      {"link to a file outside",
       [&](const std::string& at) { return ::symlink(outsideFile.c_str(), at.c_str()); },
       {SaveError::kSymbolicLink, ELOOP}},
      {"dangling link outside",
       [&](const std::string& at) {
         return ::symlink(outside_.Native("new.jpg").c_str(), at.c_str());
       },
       {SaveError::kSymbolicLink, ELOOP}},
      {"link to a file inside",
       [&](const std::string& at) { return ::symlink("b.jpg", at.c_str()); },
       {SaveError::kSymbolicLink, ELOOP}},
      {"link to a folder outside",
       [&](const std::string& at) { return ::symlink(outside_.native().c_str(), at.c_str()); },
       {SaveError::kSymbolicLink, ELOOP}},
      {"folder",
       [&](const std::string& at) { return ::mkdir(at.c_str(), 0777); },
       {SaveError::kTargetIsFolder, EISDIR}},
  };
  for (const auto& c : cases) {
    for (bool beforeBegin : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (beforeBegin ? ", before Begin" : ", after Begin"));
      TempFolder dir;
      ASSERT_TRUE(dir.ok());
      ASSERT_TRUE(WriteWholeFile(dir.Native("b.jpg"), "inside"));
      SafeFolder folder;
      ASSERT_EQ(SafeFolder::Open(dir.native(), {}, false, &folder), kSaveOk);
      const std::string target = dir.Native("a.jpg");

      AtomicFile file;
      if (beforeBegin) {
        ASSERT_EQ(c.make(target), 0);
        EXPECT_EQ(file.Begin(folder, "a.jpg"), c.want);
        EXPECT_EQ(file.Write(AsBytes("x")), (SaveStatus{SaveError::kIoError, EBADF}));
      } else {
        ASSERT_EQ(file.Begin(folder, "a.jpg"), kSaveOk);
        ASSERT_EQ(file.Write(AsBytes("picture")), kSaveOk);
        ASSERT_EQ(c.make(target), 0);
        EXPECT_EQ(file.Commit(), c.want);
      }
      // Only the obstacle and b.jpg remain: the refused save left no temporary, whichever step
      // refused it.
      EXPECT_EQ(NamesOnDisk(dir.native()), (Names{"a.jpg", "b.jpg"}));
      EXPECT_EQ(ReadWholeFile(dir.Native("b.jpg")), "inside");
      EXPECT_EQ(ReadWholeFile(outsideFile), "outside");
      EXPECT_EQ(NamesOnDisk(outside_.native()), Names{"keep.jpg"});
      // A link must still be a link afterwards, and a folder must still be an empty folder, so
      // nothing was written through or into either.
      if (c.want.error == SaveError::kSymbolicLink) {
        EXPECT_NE(ReadLink(target), "<not a link>");
      } else {
        EXPECT_EQ(NamesOnDisk(target), Names{});
      }
    }
  }
}

TEST_F(AtomicFileTest, ReadOnlyFolderIsNotWritable) {
  // A root process is not stopped by the permission bits, so the chmod below would not make the
  // folder read-only.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root, which permission bits do not stop; the read-only "
                    "mount test covers kNotWritable instead";
  }
  ASSERT_TRUE(WriteWholeFile(Path("a.jpg"), "old"));
  // 0555 removes write permission, so creating the temporary fails with EACCES.
  ASSERT_EQ(::chmod(tmp_.native().c_str(), 0555), 0);
  AtomicFile file;
  EXPECT_EQ(file.Begin(folder_, "a.jpg"), (SaveStatus{SaveError::kNotWritable, EACCES}));
  SafeFolder sub;
  EXPECT_EQ(SafeFolder::Open(tmp_.native(), {"sub"}, true, &sub),
            (SaveStatus{SaveError::kNotWritable, EACCES}));
  // Write permission is restored before the listing, so the remaining checks run on a writable
  // folder again.
  ASSERT_EQ(::chmod(tmp_.native().c_str(), 0755), 0);
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
  EXPECT_EQ(ReadWholeFile(Path("a.jpg")), "old");
}

// Sets up stale temporaries, look-alike names and non-file entries, then sweeps while a writer
// holds its own temporary.
TEST_F(AtomicFileTest, SweepRemovesOnlyTemporariesNoWriterHolds) {
  // Left by a writer that was killed: no one holds them.
  ASSERT_TRUE(WriteWholeFile(Path(".qvpart-x"), "partial"));
  // ".qvpart-x" and this file are the two removals expected below. Neither is locked by anyone.
  ASSERT_TRUE(WriteWholeFile(Path(".qvpart-abcdefghijkl"), ""));
  // Not temporaries, or not files: left alone.
  ASSERT_TRUE(WriteWholeFile(Path("a.jpg"), "picture"));
  ASSERT_TRUE(WriteWholeFile(Path(".qvpart"), "no dash"));
  ASSERT_TRUE(WriteWholeFile(Path("x.qvpart-y"), "prefix inside"));
  ASSERT_EQ(::mkdir(Path(".qvpart-folder").c_str(), 0777), 0);
  ASSERT_TRUE(WriteWholeFile(outside_.Native("keep"), "outside"));
  ASSERT_EQ(::symlink(outside_.Native("keep").c_str(), Path(".qvpart-link").c_str()), 0);
  // The link, fifo and folder carry the temporary prefix but are not regular files, so the sweep's
  // fstatat check skips them.
  ASSERT_EQ(::mkfifo(Path(".qvpart-fifo").c_str(), 0666), 0);
  // A live writer in this process.
  AtomicFile live;
  ASSERT_EQ(live.Begin(folder_, "b.jpg"), kSaveOk);
  ASSERT_EQ(live.Write(AsBytes("half")), kSaveOk);

  int removed = -1;
  ASSERT_EQ(RemoveStaleTemporaries(folder_, &removed), kSaveOk);
  // Exactly the two unlocked regular temporaries are removed. The live writer's file survives
  // because its lock holds even against a sweep in the same process.
  EXPECT_EQ(removed, 2);
  // Sorted because live.temporary_name() is random, and NamesOnDisk is compared in sorted order.
  Names want = {".qvpart", ".qvpart-fifo", ".qvpart-folder", ".qvpart-link", live.temporary_name(),
                "a.jpg",   "x.qvpart-y"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(NamesOnDisk(tmp_.native()), want);
  EXPECT_EQ(ReadWholeFile(outside_.Native("keep")), "outside");
  EXPECT_EQ(ReadLink(Path(".qvpart-link")), outside_.Native("keep"));

  // The live writer finishes as if nothing happened; a second sweep then
  // finds nothing.
  ASSERT_EQ(live.Write(AsBytes(" and half")), kSaveOk);
  ASSERT_EQ(live.Commit(), kSaveOk);
  EXPECT_EQ(ReadWholeFile(Path("b.jpg")), "half and half");
  ASSERT_EQ(RemoveStaleTemporaries(folder_, &removed), kSaveOk);
  // The second sweep finds nothing: Commit renamed the live temporary away, and the remaining
  // look-alikes are still skipped.
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(IsRegularFile(Path("a.jpg")));
}

TEST_F(AtomicFileTest, SweepTakesAWriterFileOnlyOnceItsLockIsGone) {
  AtomicFile live;
  ASSERT_EQ(live.Begin(folder_, "a.jpg"), kSaveOk);
  const std::string temp = live.temporary_name();
  // A second name for the live writer's file: the lock is on the file, so
  // the sweeper must leave this name alone too.
  ASSERT_EQ(::link(Path(temp).c_str(), Path(".qvpart-orphan").c_str()), 0);
  int removed = -1;
  ASSERT_EQ(RemoveStaleTemporaries(folder_, &removed), kSaveOk);
  EXPECT_EQ(removed, 0);
  Names both = {".qvpart-orphan", temp};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(NamesOnDisk(tmp_.native()), both);

  // The writer is gone; what it could not remove is no one's now.
  live.Abandon();
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{".qvpart-orphan"});
  ASSERT_EQ(RemoveStaleTemporaries(folder_, &removed), kSaveOk);
  // The sweep now takes the lock, the name still leads to the same inode, and it removes the
  // orphan.
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{});
}

// The sweeper loops without pause, so it may lock a writer's new temporary between create and
// lock. Begin then retries under a new name, on EWOULDBLOCK or when it sees a link count of 0.
TEST_F(AtomicFileTest, SweepingAlongsideWritersNeverBreaksAWrite) {
  constexpr int kWriters = 4;
  constexpr int kSaves = 60;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread sweeper([&] {
    while (!done.load()) {
      if (!RemoveStaleTemporaries(folder_).ok()) failures.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kSaves; ++i) {
        // Each writer has its own final name, so any failure comes from the sweep, not from
        // another writer.
        const std::string name = "w" + std::to_string(w) + ".jpg";
        // Also checks the content, since a removed temporary could leave a committed file missing
        // or short.
        if (Save(name, {Content(w, 1000), Content(i, 1000)}) != kSaveOk ||
            ReadWholeFile(Path(name)) != Content(w, 1000) + Content(i, 1000)) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  done.store(true);
  sweeper.join();
  EXPECT_EQ(failures.load(), 0);
  // After every sweep, only the four committed files remain.
  EXPECT_EQ(NamesOnDisk(tmp_.native()), (Names{"w0.jpg", "w1.jpg", "w2.jpg", "w3.jpg"}));
}

// Eight writers rename over one name while a reader loops. Each read must see one writer's whole
// content.
TEST_F(AtomicFileTest, ConcurrentSavesOfOneNameLeaveOneWholeContent) {
  constexpr int kWriters = 8;
  constexpr int kSaves = 50;
  std::vector<std::string> contents;
  // Sizes of 3000 + w * 517 bytes and different seeds make every writer's content distinct, so a
  // mix of two contents cannot match any of them.
  for (int w = 0; w < kWriters; ++w) contents.push_back(Content(w + 10, 3000 + w * 517));
  auto isOneWhole = [&](const std::string& seen) {
    return std::find(contents.begin(), contents.end(), seen) != contents.end();
  };

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string seen = ReadWholeFile(Path("a.jpg"));
      if (seen == "<missing>") continue;  // before the first Commit
      reads.fetch_add(1);
      // A read that matches none of the contents is counted as torn.
      if (!isOneWhole(seen)) torn.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kSaves; ++i) {
        const std::string& c = contents[w];
        // Two pieces, so that a writer is mid-file while others commit.
        if (Save("a.jpg", {c.substr(0, c.size() / 2), c.substr(c.size() / 2)}) != kSaveOk) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  // The final file must also be one writer's whole content, and no temporary from any writer may
  // remain.
  EXPECT_TRUE(isOneWhole(ReadWholeFile(Path("a.jpg"))));
  EXPECT_EQ(NamesOnDisk(tmp_.native()), Names{"a.jpg"});
}

}  // namespace
}  // namespace qv
