/*
 * Checks the name rules, the errno mapping and SafeFolder::Open against a real temporary file
 * system, with links made by symlink and failures injected through FaultySaveCalls. Each fixture
 * test gets an empty folder "base" to open below and a separate folder "outside" that link targets
 * point into, so a test can show that nothing was written through a link. Every save goes through
 * AtomicFile, so a test passes only if the opened descriptor and its SaveCalls really work for
 * writing. The tests use POSIX calls (mkdir, symlink, rename, fcntl) to set up and inspect the
 * disk.
 */
#include "fileio/safe_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/save_error.h"
#include "testing/faulty_save_calls.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::EntryExists;
using testing::IsDirectory;
using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// Names with multi-byte UTF-8, so the name checks and the folder walk are shown to take non-ASCII
// bytes as they are.
const std::string kProduct = "Abc12_3\xE7\xBA\xA2\xE8\x89\xB2";  // Abc12_3红色
const std::string kZhutu = "\xE4\xB8\xBB\xE5\x9B\xBE";           // 主图

class SafeFolderTest : public ::testing::Test {
 protected:
  // Both temporary folders must exist before anything else, and base starts empty, so tests can
  // assert that NamesOnDisk(base_) is still empty after a failed Open.
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    ASSERT_TRUE(outside_.ok());
    ASSERT_EQ(::mkdir(tmp_.Native("base").c_str(), 0777), 0);
    base_ = tmp_.Native("base");
  }

  // Saves `content` as `name` into the folder; true when it worked.
  static bool Save(const SafeFolder& folder, const std::string& name, std::string_view content) {
    AtomicFile file;
    // The chain stops at the first failure, so a refused Begin never reaches Write or Commit.
    return file.Begin(folder, name).ok() && file.Write(AsBytes(content)).ok() && file.Commit().ok();
  }

  TempFolder tmp_;
  TempFolder outside_;  // where links lead; must never change
  std::string base_;
};

// NAME_MAX bytes is the longest name accepted and one more gives ENAMETOOLONG; ".qvpart" alone
// passes while ".qvpart-abc", a name the next test calls temporary, is refused.
TEST(SaveNameTest, RefusesNamesThatAreNotOnePlainEntry) {
  struct Case {
    std::string name;
    SaveStatus want;
  } cases[] = {
      {"a.jpg", kSaveOk},
      {"\xE5\x9B\xBE\xE7\x89\x87.jpg", kSaveOk},  // 图片.jpg
      {".hidden", kSaveOk},
      {"...", kSaveOk},
      {".qvpart", kSaveOk},
      {std::string(NAME_MAX, 'x'), kSaveOk},
      {"", {SaveError::kNameNotAllowed, EINVAL}},
      {".", {SaveError::kNameNotAllowed, EINVAL}},
      {"..", {SaveError::kNameNotAllowed, EINVAL}},
      {"a/b", {SaveError::kNameNotAllowed, EINVAL}},
      {"/", {SaveError::kNameNotAllowed, EINVAL}},
      {"a/", {SaveError::kNameNotAllowed, EINVAL}},
      {std::string("a\0b", 3), {SaveError::kNameNotAllowed, EINVAL}},
      {".qvpart-abc", {SaveError::kNameNotAllowed, EINVAL}},
      {std::string(NAME_MAX + 1, 'x'), {SaveError::kNameNotAllowed, ENAMETOOLONG}},
  };
  for (const auto& c : cases) {
    // The byte count tells apart cases that print alike, such as the NAME_MAX and NAME_MAX + 1
    // runs of 'x' or the name with an embedded NUL.
    SCOPED_TRACE("name '" + c.name + "' (" + std::to_string(c.name.size()) + " bytes)");
    EXPECT_EQ(CheckEntryName(c.name), c.want);
  }
}

// Only names starting with exactly ".qvpart-", case and dash included, count; the prefix alone is
// enough.
TEST(SaveNameTest, TemporaryNamesAreTheHiddenPrefixOnly) {
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {".qvpart-", true},   {".qvpart-x", true}, {".qvpart-abcdefghijkl", true},
      {".qvpart", false},   {"qvpart-x", false}, {"a.qvpart-x", false},
      {".QVPART-x", false}, {"", false},         {".qvpar-x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    EXPECT_EQ(IsTemporaryName(c.name), c.want);
  }
}

// Zero and negative values also map to kIoError with EIO, so a status never carries a non-positive
// errno.
TEST(SaveNameTest, ErrnoBecomesItsReason) {
  struct Case {
    int err;
    SaveStatus want;
  } cases[] = {
      {EACCES, {SaveError::kNotWritable, EACCES}},
      {EPERM, {SaveError::kNotWritable, EPERM}},
      {EROFS, {SaveError::kNotWritable, EROFS}},
      {ENOSPC, {SaveError::kDiskFull, ENOSPC}},
      {EDQUOT, {SaveError::kDiskFull, EDQUOT}},
      {EIO, {SaveError::kIoError, EIO}},
      {EXDEV, {SaveError::kIoError, EXDEV}},
      {0, {SaveError::kIoError, EIO}},
      {-5, {SaveError::kIoError, EIO}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.err));
    EXPECT_EQ(SaveStatusFromErrno(c.err), c.want);
  }
}

// With create set, each missing name is made and then opened on the next attempt in OpenChild's
// loop.
TEST_F(SafeFolderTest, MakesTheMissingFoldersAndFindsThemAgain) {
  SafeFolder folder;
  ASSERT_EQ(SafeFolder::Open(base_, {"imgs", kProduct, kZhutu}, true, &folder), kSaveOk);
  EXPECT_TRUE(folder.is_open());
  EXPECT_TRUE(IsDirectory(base_ + "/imgs/" + kProduct + "/" + kZhutu));
  ASSERT_TRUE(Save(folder, "a.jpg", "one"));
  EXPECT_EQ(ReadWholeFile(base_ + "/imgs/" + kProduct + "/" + kZhutu + "/a.jpg"), "one");

  // Existing folders open without create, and lead to the same place.
  SafeFolder again;
  ASSERT_EQ(SafeFolder::Open(base_, {"imgs", kProduct, kZhutu}, false, &again), kSaveOk);
  ASSERT_TRUE(Save(again, "b.jpg", "two"));
  EXPECT_EQ(NamesOnDisk(base_ + "/imgs/" + kProduct + "/" + kZhutu),
            (std::vector<std::string>{"a.jpg", "b.jpg"}));

  // No names: the base itself.
  SafeFolder top;
  ASSERT_EQ(SafeFolder::Open(base_, {}, false, &top), kSaveOk);
  ASSERT_TRUE(Save(top, "c.jpg", "three"));
  EXPECT_EQ(ReadWholeFile(base_ + "/c.jpg"), "three");
}

// Only a regular file with bytes in it counts as one the folder holds.
TEST_F(SafeFolderTest, FindsOnlyNonEmptyRegularFiles) {
  SafeFolder folder;
  ASSERT_EQ(SafeFolder::Open(base_, {"imgs"}, true, &folder), kSaveOk);
  ASSERT_TRUE(Save(folder, "full.jpg", "x"));
  ASSERT_TRUE(WriteWholeFile(base_ + "/imgs/empty.jpg", ""));
  ASSERT_EQ(::mkdir((base_ + "/imgs/folder.jpg").c_str(), 0777), 0);
  // fstatat with AT_SYMLINK_NOFOLLOW sees the link itself, so link.jpg is not found even though
  // its target is full.jpg.
  ASSERT_EQ(::symlink((base_ + "/imgs/full.jpg").c_str(), (base_ + "/imgs/link.jpg").c_str()), 0);
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"full.jpg", true},
               {"empty.jpg", false},
               {"folder.jpg", false},
               {"link.jpg", false},
               {"missing.jpg", false}};
  for (const Case& c : cases) EXPECT_EQ(folder.HasNonEmptyFile(c.name), c.found) << c.name;
}

// With create false, OpenChild returns the ENOENT from opening "imgs" as it is, and never calls
// MakeFolder.
TEST_F(SafeFolderTest, MissingFolderWithoutCreateFailsAndMakesNothing) {
  SafeFolder folder;
  EXPECT_EQ(SafeFolder::Open(base_, {"imgs", kProduct}, false, &folder),
            (SaveStatus{SaveError::kIoError, ENOENT}));
  EXPECT_FALSE(folder.is_open());
  EXPECT_TRUE(NamesOnDisk(base_).empty());
}

// Open checks every name before OpenChecked opens anything; for {"imgs", "", kZhutu} the empty
// name fails first, so "imgs" is never made even with create true.
TEST_F(SafeFolderTest, BadNameAnywhereOnTheWayMakesNothing) {
  const std::vector<std::string> bad[] = {
      {"imgs", "", kZhutu},
      {"imgs", "..", kZhutu},
      {"imgs", "a/b"},
      {".", "imgs"},
      {"imgs", std::string(NAME_MAX + 1, 'p')},
  };
  for (const auto& names : bad) {
    // The second name is the bad one in all cases but {".", "imgs"}, where it is the first.
    SCOPED_TRACE("second name '" + names[1] + "'");
    SafeFolder folder;
    EXPECT_EQ(SafeFolder::Open(base_, names, true, &folder).error, SaveError::kNameNotAllowed);
    EXPECT_FALSE(folder.is_open());
    EXPECT_TRUE(NamesOnDisk(base_).empty());
  }
}

// Each link sits where Open expects a folder; opening it with O_NOFOLLOW fails, fstatat then shows
// a link, and the result is kSymbolicLink with ELOOP whether the target is a folder, a file,
// inside, outside or missing, and whether or not create is set.
TEST_F(SafeFolderTest, SymbolicLinkOnTheWayIsRefusedAndNothingLandsOutside) {
  ASSERT_TRUE(WriteWholeFile(outside_.Native("keep.jpg"), "outside"));
  ASSERT_EQ(::mkdir(outside_.Native(kZhutu).c_str(), 0777), 0);
  const std::vector<std::string> outsideBefore = NamesOnDisk(outside_.native());

  struct Case {
    const char* what;
    std::string linkAt;  // below the base; its parents are made as folders
    std::string target;  // relative ones start at the link's folder
  } cases[] = {
      {"product folder to a folder outside", "imgs/" + kProduct, outside_.native()},
      {"product folder dangling", "imgs/" + kProduct, outside_.Native("nowhere")},
      {"product folder to a folder inside", "imgs/" + kProduct, "../elsewhere"},
      {"picture folder to a folder outside", "imgs/" + kProduct + "/" + kZhutu,
       outside_.Native(kZhutu)},
      {"picture folder dangling", "imgs/" + kProduct + "/" + kZhutu, outside_.Native("none")},
      {"picture folder to a file outside", "imgs/" + kProduct + "/" + kZhutu,
       outside_.Native("keep.jpg")},
      {"imgs relative to the base", "imgs", "."},
  };
  for (const auto& c : cases) {
    for (bool create : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (create ? ", create" : ", no create"));
      // A new base per run, so the link left by one case cannot get in the way of the next.
      TempFolder fresh;
      ASSERT_TRUE(fresh.ok());
      const std::string base = fresh.native();
      ASSERT_EQ(::mkdir((base + "/elsewhere").c_str(), 0777), 0);
      // Make the link's parent folders, then the link.
      for (size_t pos = 0, next; (next = c.linkAt.find('/', pos)) != std::string::npos;
           pos = next + 1) {
        ASSERT_EQ(::mkdir((base + "/" + c.linkAt.substr(0, next)).c_str(), 0777), 0);
      }
      ASSERT_EQ(::symlink(c.target.c_str(), (base + "/" + c.linkAt).c_str()), 0);

      SafeFolder folder;
      EXPECT_EQ(SafeFolder::Open(base, {"imgs", kProduct, kZhutu}, create, &folder),
                (SaveStatus{SaveError::kSymbolicLink, ELOOP}));
      EXPECT_FALSE(folder.is_open());
      // Nothing was made or changed through the link: outside keeps its names, its subfolder and
      // elsewhere stay empty, and keep.jpg keeps its content.
      EXPECT_EQ(NamesOnDisk(outside_.native()), outsideBefore);
      EXPECT_TRUE(NamesOnDisk(outside_.Native(kZhutu)).empty());
      EXPECT_TRUE(NamesOnDisk(base + "/elsewhere").empty());
      EXPECT_EQ(ReadWholeFile(outside_.Native("keep.jpg")), "outside");
    }
  }
}

// OpenChecked opens the base without O_NOFOLLOW, so a link naming the base is followed and the
// save lands in the real folder.
TEST_F(SafeFolderTest, BaseReachedThroughALinkIsTheUsersChoice) {
  const std::string link = tmp_.Native("base-link");
  ASSERT_EQ(::symlink(base_.c_str(), link.c_str()), 0);
  SafeFolder folder;
  ASSERT_EQ(SafeFolder::Open(link, {"imgs"}, true, &folder), kSaveOk);
  ASSERT_TRUE(Save(folder, "a.jpg", "x"));
  EXPECT_EQ(ReadWholeFile(base_ + "/imgs/a.jpg"), "x");
}

// A file in the walk gives kNotAFolder; a path below a file fails with ENOTDIR on opening and maps
// to kNotAFolder too; a missing base stays kIoError with ENOENT.
TEST_F(SafeFolderTest, FileWhereAFolderMustBeIsNotAFolder) {
  ASSERT_EQ(::mkdir((base_ + "/imgs").c_str(), 0777), 0);
  ASSERT_TRUE(WriteWholeFile(base_ + "/imgs/" + kProduct, "file"));
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("plain"), "file"));

  struct Case {
    const char* what;
    std::string base;
    std::vector<std::string> names;
    SaveStatus want;
  } cases[] = {
      {"file among the names",
       base_,
       {"imgs", kProduct, kZhutu},
       {SaveError::kNotAFolder, ENOTDIR}},
      {"base is a file", tmp_.Native("plain"), {"imgs"}, {SaveError::kNotAFolder, ENOTDIR}},
      {"base below a file", tmp_.Native("plain/x"), {}, {SaveError::kNotAFolder, ENOTDIR}},
      {"base missing", tmp_.Native("missing"), {"imgs"}, {SaveError::kIoError, ENOENT}},
  };
  for (const auto& c : cases) {
    for (bool create : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (create ? ", create" : ", no create"));
      SafeFolder folder;
      EXPECT_EQ(SafeFolder::Open(c.base, c.names, create, &folder), c.want);
      EXPECT_FALSE(folder.is_open());
    }
  }
  // A failed Open leaves the file in the way untouched and never makes a missing base, even when
  // create is set.
  EXPECT_EQ(ReadWholeFile(base_ + "/imgs/" + kProduct), "file");
  EXPECT_FALSE(EntryExists(tmp_.Native("missing")));
}

TEST_F(SafeFolderTest, FailedMkdirGivesItsReason) {
  struct Case {
    int err;
    SaveStatus want;
  } cases[] = {
      {EACCES, {SaveError::kNotWritable, EACCES}},
      {ENOSPC, {SaveError::kDiskFull, ENOSPC}},
      {EIO, {SaveError::kIoError, EIO}},
  };
  // "imgs" exists beforehand, so the injected mkdir failure hits kProduct, and Open returns
  // MakeFolder's status unchanged.
  ASSERT_EQ(::mkdir((base_ + "/imgs").c_str(), 0777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.err));
    const testing::FaultySaveCalls calls({.mkdirErrno = c.err});
    SafeFolder folder;
    EXPECT_EQ(SafeFolder::Open(base_, {"imgs", kProduct}, true, &folder, calls), c.want);
    EXPECT_FALSE(folder.is_open());
    EXPECT_EQ(NamesOnDisk(base_ + "/imgs"), std::vector<std::string>{});
    // Folders that are there already need no mkdir.
    SafeFolder existing;
    // With "imgs" already there, the first open in OpenChild succeeds and MakeFolder is never
    // called, so the faulty calls do no harm.
    EXPECT_EQ(SafeFolder::Open(base_, {"imgs"}, true, &existing, calls), kSaveOk);
  }
}

// A new top folder each round makes the threads race to create the same three folders again; a
// folder another thread just made sends OpenChild back to open it instead of failing.
TEST_F(SafeFolderTest, WritersMakingTheSameFoldersAtOnceAllSucceed) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string top = "r" + std::to_string(round);
    std::latch start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Start together, so that the mkdirs race.
        start.arrive_and_wait();
        SafeFolder folder;
        if (!SafeFolder::Open(base_, {top, kProduct, kZhutu}, true, &folder).ok() ||
            !Save(folder, "t" + std::to_string(t), "x")) {
          failures.fetch_add(1);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread saves its own name, so exactly kThreads names must be left, with no temporaries
    // among them.
    EXPECT_EQ(NamesOnDisk(base_ + "/" + top + "/" + kProduct + "/" + kZhutu).size(),
              static_cast<size_t>(kThreads));
  }
}

TEST_F(SafeFolderTest, StaysOnTheOpenedFolderWhenItsPathChanges) {
  SafeFolder folder;
  ASSERT_EQ(SafeFolder::Open(base_, {"imgs", kProduct}, true, &folder), kSaveOk);
  // The path now leads to a link outside; the held folder is where it was.
  ASSERT_EQ(::rename((base_ + "/imgs").c_str(), (base_ + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink(outside_.native().c_str(), (base_ + "/imgs").c_str()), 0);
  ASSERT_TRUE(Save(folder, "a.jpg", "kept inside"));
  EXPECT_EQ(ReadWholeFile(base_ + "/moved/" + kProduct + "/a.jpg"), "kept inside");
  EXPECT_TRUE(NamesOnDisk(outside_.native()).empty());
}

TEST_F(SafeFolderTest, MovingHandsTheFolderOver) {
  SafeFolder first;
  ASSERT_EQ(SafeFolder::Open(base_, {"one"}, true, &first), kSaveOk);
  // The move constructor assigns into a default object, whose Close does nothing, and leaves first
  // holding -1.
  SafeFolder second(std::move(first));
  EXPECT_FALSE(first.is_open());
  ASSERT_TRUE(second.is_open());
  ASSERT_TRUE(Save(second, "a.jpg", "1"));

  SafeFolder third;
  ASSERT_EQ(SafeFolder::Open(base_, {"two"}, true, &third), kSaveOk);
  const int thirdFd = third.fd();
  // Move assignment closes the descriptor third held before taking over second's, so that
  // descriptor no longer exists afterwards.
  third = std::move(second);
  EXPECT_FALSE(second.is_open());
  // The folder third held before is closed.
  EXPECT_EQ(::fcntl(thirdFd, F_GETFD), -1);
  ASSERT_TRUE(Save(third, "b.jpg", "2"));
  // third now holds the folder "one" that came from first, so b.jpg lands there beside a.jpg.
  EXPECT_EQ(NamesOnDisk(base_ + "/one"), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  third.Close();
  EXPECT_FALSE(third.is_open());
  AtomicFile file;
  // After Close the descriptor is -1, and a save into the folder fails with EBADF.
  EXPECT_EQ(file.Begin(third, "c.jpg"), (SaveStatus{SaveError::kIoError, EBADF}));
}

}  // namespace
}  // namespace qv
