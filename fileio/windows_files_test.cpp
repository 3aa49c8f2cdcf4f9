// The Windows file layer under the save path: atomic saves through a
// temporary file and MoveFileExW, the Windows name rules, names that differ
// only in case, long paths, reparse points, the exclusive hold of the
// file helpers and the sweep of temporary files.
#include <errno.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes_ops.h"
#include "fileio/atomic_file.h"
#include "fileio/file_ops.h"
#include "fileio/file_output.h"
#include "fileio/path.h"
#include "fileio/safe_folder.h"
#include "testing/faulty_save_calls.h"
#include "testing/net.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::EntryExists;
using testing::MakeFolder;
using testing::NamesOnDisk;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WidePath;
using testing::WriteWholeFile;

// A non-ASCII folder name, used as the innermost folder in ChineseNamesLandAsTheirCharacters.
const std::string kZhutu = "\xE4\xB8\xBB\xE5\x9B\xBE";  // 主图

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    // With an empty list of names the temporary folder itself is opened.
    ASSERT_EQ(SafeFolder::Open(tmp_.native(), {}, false, &folder_), kSaveOk);
  }

  // Saves bytes under name in folder; the outcome of the first failing step.
  static SaveStatus Save(const SafeFolder& folder, const std::string& name,
                         const std::string& bytes) {
    AtomicFile file;
    SaveStatus status = file.Begin(folder, name);
    if (status.ok()) status = file.Write(AsBytes(bytes));
    // Commit is called without a SyncGroup here.
    if (status.ok()) status = file.Commit();
    return status;
  }

  TempFolder tmp_;
  SafeFolder folder_;
};

TEST_F(WindowsFilesTest, SaveReplacesTheFileWholeAndLeavesNoTemporary) {
  // The old content is longer than the new, so a tail left by writing in place would show in the
  // check below.
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("a.jpg"), "old content, longer than the new"));
  ASSERT_EQ(Save(folder_, "a.jpg", "new"), kSaveOk);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "new");
  EXPECT_EQ(NamesOnDisk(tmp_.native()), std::vector<std::string>{"a.jpg"});
}

TEST_F(WindowsFilesTest, FailedSaveKeepsTheOldFileAndRemovesItsTemporary) {
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("a.jpg"), "old"));
  struct Case {
    const char* what;
    testing::FileFaults faults;
    SaveError want;
  } cases[] = {
      {"disk full while writing",
       {.failWriteAfterBytes = 3, .writeErrno = ENOSPC},
       SaveError::kDiskFull},
      {"flush fails", {.syncErrno = EIO}, SaveError::kIoError},
      {"rename fails", {.renameErrno = EACCES}, SaveError::kNotWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens its own SafeFolder over the same folder with FaultySaveCalls, so the
    // failures are confined to that case and folder_ keeps the system calls.
    const testing::FaultySaveCalls calls(c.faults);
    SafeFolder faulty;
    ASSERT_EQ(SafeFolder::Open(tmp_.native(), {}, false, &faulty, calls), kSaveOk);
    EXPECT_EQ(Save(faulty, "a.jpg", "new bytes").error, c.want);
    // After every case the old content and the single name must remain, so the next case starts
    // from the same state.
    EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "old");
    EXPECT_EQ(NamesOnDisk(tmp_.native()), std::vector<std::string>{"a.jpg"});
  }
}

// Under wine such a name "succeeds" and nothing lands on disk; on Windows
// it opens a device or a stream. Either way it is refused before any file
// is made.
TEST_F(WindowsFilesTest, NamesWindowsGivesAMeaningAreRefused) {
  // Device names in any case and with an extension, a colon, a trailing dot or blank, and a
  // backslash are all refused by the Windows branch of CheckEntryName.
  for (const char* name : {"nul", "NUL.jpg", "con.png", "aux.jpg", "com1.jpg", "LPT9",
                           "a.jpg:stream", "a:b", "a.jpg.", "a.jpg ", "a\\b.jpg"}) {
    SCOPED_TRACE(name);
    AtomicFile file;
    EXPECT_EQ(file.Begin(folder_, name).error, SaveError::kNameNotAllowed);
    SafeFolder sub;
    // The same names are refused as folders to create.
    EXPECT_EQ(SafeFolder::Open(tmp_.native(), {name}, true, &sub).error,
              SaveError::kNameNotAllowed);
  }
  // No refused name may leave an entry behind.
  EXPECT_TRUE(NamesOnDisk(tmp_.native()).empty());
}

TEST_F(WindowsFilesTest, NamesDifferingInCaseAreOneFile) {
  ASSERT_EQ(Save(folder_, "Photo.JPG", "first"), kSaveOk);
  // The second save under the other case replaces the first: one entry holding "second".
  ASSERT_EQ(Save(folder_, "photo.jpg", "second"), kSaveOk);
  const std::vector<std::string> names = NamesOnDisk(tmp_.native());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadWholeFile(tmp_.Native(names[0])), "second");
  EXPECT_EQ(SameFileKey("Photo.JPG"), SameFileKey("photo.jpg"));
}

TEST_F(WindowsFilesTest, ChineseNamesLandAsTheirCharacters) {
  const std::string product = "\xE5\x8F\xB0\xE7\x81\xAF";  // 台灯
  SafeFolder target;
  // Creates imgs, then product, then kZhutu, each inside the one before.
  ASSERT_EQ(SafeFolder::Open(tmp_.native(), {"imgs", product, kZhutu}, true, &target), kSaveOk);
  const std::string name =
      "\xE5\x9B\xBE"
      "1.jpg";  // 图1.jpg
  ASSERT_EQ(Save(target, name, "picture"), kSaveOk);
  // The listing must give back the same UTF-8 bytes that were used to make the folder.
  EXPECT_EQ(NamesOnDisk(tmp_.Native("imgs")), std::vector<std::string>{product});
  EXPECT_EQ(ReadWholeFile(tmp_.Native("imgs/" + product + "/" + kZhutu + "/" + name)), "picture");
}

TEST_F(WindowsFilesTest, PathsBeyond260CharactersWork) {
  std::vector<std::string> names;
  size_t length = tmp_.native().size();
  // Each name is 60 'd's plus its index, and each adds its size plus one separator, until the path
  // passes 400; the first name, for example, adds 62.
  while (length < 400) {
    names.push_back(std::string(60, 'd') + std::to_string(names.size()));
    length += names.back().size() + 1;
  }
  SafeFolder deep;
  ASSERT_EQ(SafeFolder::Open(tmp_.native(), names, true, &deep), kSaveOk);
  // A 204-character name on top makes the full path exceed the 260-character limit.
  const std::string name = std::string(200, 'p') + ".jpg";
  ASSERT_EQ(Save(deep, name, "deep"), kSaveOk);
  std::string path = tmp_.native();
  for (const std::string& n : names) path += "/" + n;
  EXPECT_GT(path.size() + name.size(), 500u);
  EXPECT_EQ(ReadWholeFile(path + "/" + name), "deep");
  // The older helpers take such paths too.
  const Text program = PathFromUtf8(path) + "\\h.jpg";
  EXPECT_EQ(CreateSizedFile(program, 4), kCreateSizedFileOk);
  EXPECT_TRUE(FileExists(program));
}

TEST_F(WindowsFilesTest, NothingIsWrittenThroughALink) {
  ASSERT_TRUE(MakeFolder(tmp_.Native("elsewhere")));
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("elsewhere/target.jpg"), "outside"));
  // imgs is made a folder link to elsewhere.
  ASSERT_TRUE(testing::MakeLink(tmp_.Native("imgs"), tmp_.Native("elsewhere"), /*folder=*/true));
  SafeFolder through;
  // Opening through the link is refused before p is created, so nothing appears under elsewhere.
  EXPECT_EQ(SafeFolder::Open(tmp_.native(), {"imgs", "p"}, true, &through).error,
            SaveError::kSymbolicLink);
  EXPECT_EQ(NamesOnDisk(tmp_.Native("elsewhere")), std::vector<std::string>{"target.jpg"});
}

TEST_F(WindowsFilesTest, ALinkAsThePicturesNameLeavesItsTargetAlone) {
  ASSERT_TRUE(MakeFolder(tmp_.Native("elsewhere")));
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("elsewhere/target.jpg"), "outside"));
  const bool made =
      testing::MakeLink(tmp_.Native("a.jpg"), tmp_.Native("elsewhere/target.jpg"), false);
  if (testing::RunningUnderWine()) {
    // Wine shows a Unix link to a file as a plain file: the save goes on,
    // and the rename replaces the link, not what it leads to.
    ASSERT_TRUE(made);
    EXPECT_EQ(Save(folder_, "a.jpg", "new"), kSaveOk);
    EXPECT_EQ(ReadWholeFile(tmp_.Native("a.jpg")), "new");
  } else {
    ASSERT_TRUE(made);
    AtomicFile file;
    // On Windows a link at the final name is refused by Begin itself.
    EXPECT_EQ(file.Begin(folder_, "a.jpg").error, SaveError::kSymbolicLink);
  }
  // In both branches the file the link leads to keeps its content.
  EXPECT_EQ(ReadWholeFile(tmp_.Native("elsewhere/target.jpg")), "outside");
}

TEST_F(WindowsFilesTest, FileHelpersHoldTheirFileExclusively) {
  const Text path = tmp_.Path("held.jpg");
  ASSERT_EQ(CreateSizedFile(path, 8), kCreateSizedFileOk);
  const FileHandle handle = OpenFileForWrite(path);
  ASSERT_TRUE(handle.IsValid());
  // A second open fails while the first handle is held.
  EXPECT_FALSE(OpenFileForWrite(path).IsValid());
  // The older helper reports the refusal as a negated errno.
  EXPECT_EQ(CreateSizedFile(path, 8), -EWOULDBLOCK);
  EXPECT_FALSE(RemoveFile(path));
  EXPECT_TRUE(WriteBytesToHandle(handle, AsBytes("abcdefgh")));
  EXPECT_TRUE(CloseFileHandle(handle));
  EXPECT_EQ(ReadWholeFile(tmp_.Native("held.jpg")), "abcdefgh");
  EXPECT_TRUE(RemoveFile(path));
  EXPECT_FALSE(EntryExists(tmp_.Native("held.jpg")));
  // A folder is no file to hold.
  ASSERT_TRUE(MakeFolder(tmp_.Native("d")));
  // A folder at the path gives -EISDIR instead of a file.
  EXPECT_EQ(CreateSizedFile(tmp_.Path("d"), 1), -EISDIR);
}

TEST_F(WindowsFilesTest, SweepTakesOnlyTemporariesNoWriterHolds) {
  AtomicFile live;
  // The live save has begun, so its temporary file is on disk and held by its writer.
  ASSERT_EQ(live.Begin(folder_, "live.jpg"), kSaveOk);
  // The name carries kTemporaryNamePrefix but no writer holds it, like one left by a killed
  // process.
  ASSERT_TRUE(WriteWholeFile(tmp_.Native(".qvpart-leftover0000"), "killed writer's"));
  ASSERT_TRUE(WriteWholeFile(tmp_.Native("picture.jpg"), "kept"));
  int removed = -1;
  ASSERT_EQ(RemoveStaleTemporaries(folder_, &removed), kSaveOk);
  // Only the leftover goes; the live temporary and the ordinary picture stay.
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(NamesOnDisk(tmp_.native()),
            (std::vector<std::string>{live.temporary_name(), "picture.jpg"}));
  // The live save still commits after the sweep.
  ASSERT_EQ(live.Write(AsBytes("whole")), kSaveOk);
  ASSERT_EQ(live.Commit(), kSaveOk);
  EXPECT_EQ(ReadWholeFile(tmp_.Native("live.jpg")), "whole");
}

TEST_F(WindowsFilesTest, AbandonedFileLeavesNothing) {
  {
    AtomicFile file;
    ASSERT_EQ(file.Begin(folder_, "a.jpg"), kSaveOk);
    ASSERT_EQ(file.Write(AsBytes("half")), kSaveOk);
  }
  EXPECT_TRUE(NamesOnDisk(tmp_.native()).empty());
}

TEST(WindowsProgramFolderTest, IsTheFolderOfTheProgramsFile) {
  wchar_t exe[MAX_PATH];
  // n is the length written, without the terminating zero.
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string want = Utf8(std::wstring_view(exe, n));
  // Cutting at the last backslash leaves the program's folder.
  want = want.substr(0, want.rfind('\\'));
  // RunDirectory and ProgramFolder must both name that folder.
  EXPECT_EQ(PathToUtf8(RunDirectory()), PathToUtf8(PathFromUtf8(want)));
  EXPECT_EQ(PathFromUtf8(ProgramFolder()), PathFromUtf8(want));
}

}  // namespace
}  // namespace qv
