#include "app/cli/base_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/shop_routes.h"
#include "testing/shown_path.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::TempFolder;

TEST(BaseFolderTest, AbsoluteNormalisedPathOfAnyName) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const std::string cwd = tmp.native();
  ASSERT_TRUE(testing::WriteWholeFile(tmp.Native("file"), "x"));
  struct Row {
    std::string folder;
    std::string want;
  };
  const Row rows[] = {
      {"", cwd},
      {".", cwd},
      {"out", cwd + "/out"},
      {"out/", cwd + "/out"},
      {"./a/../out//sub/", cwd + "/out/sub"},
#ifdef _WIN32
      {"C:/qv-none/x/", "C:/qv-none/x"},
      {"C:\\qv-none\\y", "C:/qv-none/y"},
      {"C:/", "C:/"},
#else
      {"/qv-none/x/", "/qv-none/x"},
      {"/", "/"},
#endif
      {"图片/主", cwd + "/图片/主"},
      // Names GBK cannot hold are used as the bytes they are.
      {"사진", cwd + "/사진"},
      {"Søren", cwd + "/Søren"},
      {"emoji-😀", cwd + "/emoji-😀"},
#ifdef _WIN32
      // A backslash separates names; an invalid byte becomes U+FFFD.
      {"a\\b", cwd + "/a/b"},
      {"bad-\xff", cwd + "/bad-\xEF\xBF\xBD"},
#else
      {"a\\b", cwd + "/a\\b"},
      {"bad-\xff", cwd + "/bad-\xff"},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    std::string base;
    std::string error;
    ASSERT_TRUE(OutputBaseFolder(row.folder, cwd, &base, &error)) << error;
    EXPECT_EQ(base, row.want);
  }
}

TEST(BaseFolderTest, RefusesAFileInThePlaceOfTheFolder) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  ASSERT_TRUE(testing::WriteWholeFile(tmp.Native("file"), "x"));
  for (const char* folder : {"file", "file/"}) {
    SCOPED_TRACE(folder);
    std::string base = "untouched";
    std::string error;
    EXPECT_FALSE(OutputBaseFolder(folder, tmp.native(), &base, &error));
    EXPECT_TRUE(error.starts_with("not a folder: '")) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(base, "untouched");
  }
}

// Names Windows refuses for a folder are reported as a folder that cannot
// be written, before anything is made; elsewhere they are plain names.
TEST(BaseFolderTest, NamesTheSystemRefusesAreAFolderThatCannotBeWritten) {
  struct Row {
    std::string folder;
    std::string refused;  // on Windows, below the current folder; "" when none
  };
  const Row rows[] = {
      {"CON", "CON"},     {"out/con.txt/sub", "out/con.txt"},
      {"name.", "name."}, {"a/trailing blank /b", "a/trailing blank "},
      {"lpt9", "lpt9"},   {"CONSOLE", ""},
      {"a.b/c", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    const std::string cwd = tmp.native();
    std::string base;
    std::string error;
    ASSERT_TRUE(OutputBaseFolder(row.folder, cwd, &base, &error)) << error;
#ifdef _WIN32
    const std::string refused = row.refused.empty() ? "" : cwd + "/" + row.refused;
#else
    const std::string refused;
#endif
    EXPECT_EQ(RefusedFolder(base), refused);
    error.clear();
    EXPECT_EQ(CheckOutputFolderNames(base, &error), refused.empty()) << error;
    EXPECT_EQ(PrepareOutputFolder(base, &error), refused.empty()) << error;
    if (refused.empty()) continue;
    EXPECT_EQ(error, "cannot write to " + testing::Shown(refused) + ": file name not allowed");
    // Nothing was made on the way.
    EXPECT_TRUE(testing::TreeOnDisk(cwd).empty());
  }
  // The drive of a path, and a root's own, are no refused names.
#ifdef _WIN32
  EXPECT_EQ(RefusedFolder("C:/x/y"), "");
  EXPECT_EQ(RefusedFolder("//?/C:/x"), "");
  EXPECT_EQ(RefusedFolder("//?/C:/x/aux"), "//?/C:/x/aux");
  EXPECT_EQ(RefusedFolder("//server/share/x."), "//server/share/x.");
#endif
}

}  // namespace
}  // namespace qv
