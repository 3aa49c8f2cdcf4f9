#include "app/cli/base_folder.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace qv
