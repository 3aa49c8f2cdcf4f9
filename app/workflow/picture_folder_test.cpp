/*
 * Tests the picture-folder choice in two ways. The XDG rules and ChooseBaseFolder run against fake
 * environments built by EnvOf. The writable check and the default folder run against real
 * temporary folders and the test program's own folder. The XDG test writes three user-dirs.dirs
 * files: the default one under home, one in a separate config folder and one holding a relative
 * value. Each row's environment then picks which file, if any, is read.
 */
#include "app/workflow/picture_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>
#include <string>

#include "fileio/file_ops.h"
#include "fileio/path.h"
#include "testing/test_folder.h"

namespace qv {
namespace {

using testing::TempFolder;
using testing::WriteWholeFile;

// An environment of the given variables only.
EnvLookup EnvOf(const std::map<std::string, std::string>& vars) {
  // The map is captured by value, so the c_str() pointers handed out stay valid as long as the
  // returned function lives. An absent name gives null, which reads as unset.
  return [vars](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(PictureFolderTest, UserPicturesFolderFollowsTheXdgRules) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  const std::string home = tmp.native() + "/home";
  const std::string config = tmp.native() + "/cfg";
  ASSERT_TRUE(testing::MakeFolder(home));
  ASSERT_TRUE(testing::MakeFolder(home + "/.config"));
  ASSERT_TRUE(testing::MakeFolder(config));
  // A comment line and another key come before the pictures line, so the reader must skip lines
  // until it reaches XDG_PICTURES_DIR.
  ASSERT_TRUE(WriteWholeFile(home + "/.config/user-dirs.dirs",
                             "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/图片\"\n"));
  // Blanks around the line and a trailing slash inside the quotes must all go, giving "/srv/pics".
  ASSERT_TRUE(WriteWholeFile(config + "/user-dirs.dirs", "  XDG_PICTURES_DIR=\"/srv/pics/\"  \n"));
  const std::string relativeConfig = tmp.native() + "/rel";
  ASSERT_TRUE(testing::MakeFolder(relativeConfig));
  ASSERT_TRUE(WriteWholeFile(relativeConfig + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"pics\"\n"));

  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // An empty XDG_PICTURES_DIR falls through to the default file under HOME/.config. In the last
  // row HOME ends in '/', yet the result has a single slash before "Pictures"; "/nonexistent"
  // makes sure no file is found.
  const Row rows[] = {
      {"variable wins", {{"HOME", home}, {"XDG_PICTURES_DIR", "/data/p/"}}, "/data/p"},
      {"variable with $HOME", {{"HOME", home}, {"XDG_PICTURES_DIR", "$HOME/P"}}, home + "/P"},
      {"empty variable is unset", {{"HOME", home}, {"XDG_PICTURES_DIR", ""}}, home + "/图片"},
      {"default config file", {{"HOME", home}}, home + "/图片"},
      {"XDG_CONFIG_HOME", {{"HOME", home}, {"XDG_CONFIG_HOME", config}}, "/srv/pics"},
      {"relative value ignored",
       {{"HOME", home}, {"XDG_CONFIG_HOME", relativeConfig}},
       home + "/Pictures"},
      {"no config file",
       {{"HOME", home}, {"XDG_CONFIG_HOME", tmp.native() + "/none"}},
       home + "/Pictures"},
      {"trailing slash of HOME",
       {{"HOME", home + "/"}, {"XDG_CONFIG_HOME", "/nonexistent"}},
       home + "/Pictures"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UserPicturesFolder(EnvOf(row.env)), row.want);
  }
}

TEST(PictureFolderTest, ChoosesTheRunFolderOnlyWhenWritable) {
  const EnvLookup env = EnvOf({{"HOME", "/home/u"}, {"XDG_PICTURES_DIR", "/home/u/图片"}});
  EXPECT_EQ(ChooseBaseFolder("/opt/qv", true, env), "/opt/qv");
  EXPECT_EQ(ChooseBaseFolder("/opt/qv", false, env), "/home/u/图片");
  // With no HOME and XDG_PICTURES_DIR set to "/", trailing-slash trimming still leaves "/".
  EXPECT_EQ(ChooseBaseFolder("/opt/qv", false, EnvOf({{"XDG_PICTURES_DIR", "/"}})), "/");
  // An installed program saves into the pictures folder even when root
  // could write beside it.
  for (const char* installed : {"/usr/bin", "/usr/local/bin", "/usr", "/bin", "/sbin"}) {
    EXPECT_EQ(ChooseBaseFolder(installed, true, env), "/home/u/图片") << installed;
  }
  // These names only start with the same letters as /usr or /bin, or hold "bin" deeper down, so
  // they count as portable folders.
  for (const char* portable : {"/usrdata/qv", "/home/u/bin", "/binaries"}) {
    EXPECT_EQ(ChooseBaseFolder(portable, true, env), portable) << portable;
  }
  // Names GBK cannot hold stay as they are.
  EXPECT_EQ(ChooseBaseFolder("/opt/qv", false, EnvOf({{"XDG_PICTURES_DIR", "/home/사진😀"}})),
            "/home/사진😀");
}

TEST(PictureFolderTest, WritableFolder) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  EXPECT_TRUE(IsWritableFolder(tmp.native()));
#ifndef _WIN32
  const std::string locked = tmp.Native("locked");
  // Mode 0500 lets the owner read and search the folder but not write to it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  // Root ignores the mode bits; the answer is then true, which is right.
  EXPECT_EQ(IsWritableFolder(locked), ::geteuid() == 0);
#endif
  // A folder that does not exist is not writable.
  EXPECT_FALSE(IsWritableFolder(tmp.Native("missing")));
}

TEST(PictureFolderTest, DefaultIsTheWritableRunFolder) {
  // The test program's folder is the build folder, which is writable.
  ASSERT_TRUE(IsWritableFolder(ProgramFolder()));
  // Checks that ProgramFolder's UTF-8 path names the run directory before comparing the default
  // against it.
  EXPECT_EQ(PathFromUtf8(ProgramFolder()), RunDirectory());
  EXPECT_EQ(DefaultBaseFolder(), ProgramFolder());
}

}  // namespace
}  // namespace qv
