/*
 * Tests path.h with gtest tables. It covers GBK-to-UTF-8 conversion with separator swapping,
 * conversion back to GBK, refusal of characters and lengths, code-point wildcard matching, Windows
 * reserved names and the same-file key. Each table loop sets SCOPED_TRACE or streams the case into
 * the assertion, so a failing row names itself. The byte constants at the top give the GBK and
 * UTF-8 spellings that several tests share.
 */
#include "fileio/path.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "fileio/name_limits.h"
#include "text/codepage.h"

namespace qv {
namespace {

// "主图" in GBK and UTF-8.
constexpr char kZhutuGbk[] = "\xD6\xF7\xCD\xBC";
constexpr char kZhutuUtf8[] = "\xE4\xB8\xBB\xE5\x9B\xBE";
// "昞": its second GBK byte is a backslash.
constexpr char kBackslashTrailGbk[] = "\x95\x5C";
constexpr char kBackslashTrailUtf8[] = "\xE6\x98\x9E";
// "亅": its second GBK byte is '|', a refused character on its own.
constexpr char kBarTrailGbk[] = "\x81\x7C";
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// The backslash-trail row shows separators are swapped only after conversion, so the 0x5C byte
// stays inside its character. An invalid lead byte and a lead byte cut off at the end both become
// U+FFFD.
TEST(PathToUtf8Test, ConvertsTextThenSeparators) {
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  } cases[] = {
      {"relative", "a\\b.jpg", "a/b.jpg"},
      {"absolute", "\\tmp\\x", "/tmp/x"},
      {"both separators", "a/b\\c", "a/b/c"},
      {"doubled separator kept", "a\\\\b", "a//b"},
      {"chinese folder", std::string("x\\") + kZhutuGbk + "\\a.jpg",
       std::string("x/") + kZhutuUtf8 + "/a.jpg"},
      {"backslash trail byte stays inside its character",
       std::string("x\\") + kBackslashTrailGbk + ".jpg",
       std::string("x/") + kBackslashTrailUtf8 + ".jpg"},
      {"invalid lead byte", "a\xFF.jpg", std::string("a") + kReplacementUtf8 + ".jpg"},
      {"lead byte cut off at the end", "a\\\x81", std::string("a/") + kReplacementUtf8},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Expectations compare whole strings, so a doubled separator must survive as "//" rather than
    // be collapsed.
    EXPECT_EQ(PathToUtf8(c.in), c.want);
  }
}

TEST(PathFromUtf8Test, RoundTripsWhatGbkHolds) {
  const std::string native = std::string("/tmp/") + kZhutuUtf8 + "/" + kBackslashTrailUtf8;
  // For characters GBK holds, UTF-8 to GBK and back again gives the original text, with separators
  // swapped each way.
  const Text text = PathFromUtf8(native);
  EXPECT_EQ(text, std::string("\\tmp\\") + kZhutuGbk + "\\" + kBackslashTrailGbk);
  EXPECT_EQ(PathToUtf8(text), native);
  // U+1F600 has no place in GBK.
  EXPECT_EQ(PathFromUtf8("/a/\xF0\x9F\x98\x80.jpg"), "\\a\\?.jpg");
}

TEST(ToNativePathTest, RefusesWhatWindowsRefuses) {
  std::string tooLong;  // short names, so only the whole length is at fault
  while (tooLong.size() < kPathMax) tooLong += "abcdefgh\\";
  tooLong.resize(kPathMax);
  // kNameMax+1 bytes in one name fails and exactly kNameMax passes, which pins the name check as
  // "more than", not "at least".
  const std::string longName = "d\\" + std::string(kNameMax + 1, 'n');
  const std::string longestName = "d\\" + std::string(kNameMax, 'n');
  // A character that GBK cannot hold has already turned into '?'.
  const Text emoji = Utf8ToGbk("d\\\xF0\x9F\x98\x80.jpg");
  const SaveStatus kEmpty{SaveError::kNameNotAllowed, ENOENT};
  const SaveStatus kInvalid{SaveError::kNameNotAllowed, EINVAL};
  const SaveStatus kTooLong{SaveError::kNameNotAllowed, ENAMETOOLONG};
  struct Case {
    const char* what;
    std::string in;
    Wildcards wildcards;
    SaveStatus want;
  } cases[] = {
      {"plain", "a\\b.jpg", Wildcards::kRefused, kSaveOk},
      {"empty", "", Wildcards::kRefused, kEmpty},
      {"question mark", "a\\b.jpg?x=1", Wildcards::kRefused, kInvalid},
      {"star", "a\\*.jpg", Wildcards::kRefused, kInvalid},
      {"char GBK lacks", emoji, Wildcards::kRefused, kInvalid},
      {"bar", "a|b", Wildcards::kRefused, kInvalid},
      {"quote", "a\"b", Wildcards::kRefused, kInvalid},
      {"less", "a<b", Wildcards::kRefused, kInvalid},
      {"greater", "a>b", Wildcards::kRefused, kInvalid},
      {"control byte",
       "a\x01"
       "b",
       Wildcards::kRefused, kInvalid},
      {"zero byte", std::string("a\0b", 3), Wildcards::kRefused, kInvalid},
      {"bar as a trail byte is no bar", std::string("a\\") + kBarTrailGbk, Wildcards::kRefused,
       kSaveOk},
      {"PATH_MAX bytes", tooLong, Wildcards::kRefused, kTooLong},
      {"one byte under PATH_MAX", tooLong.substr(1), Wildcards::kRefused, kSaveOk},
      {"name over NAME_MAX", longName, Wildcards::kRefused, kTooLong},
      {"name of NAME_MAX", longestName, Wildcards::kRefused, kSaveOk},
      {"wildcards in last name", "a\\*.j?g", Wildcards::kAllowedInLastName, kSaveOk},
      {"wildcard in a folder name", "a*\\b.jpg", Wildcards::kAllowedInLastName, kInvalid},
      {"bar still refused", "a\\*|", Wildcards::kAllowedInLastName, kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // native starts as "untouched" so a failed conversion can be shown to leave it as it was.
    std::string native = "untouched";
    const SaveStatus got = ToNativePath(c.in, &native, c.wildcards);
    EXPECT_EQ(got, c.want);
    if (!got.ok()) {
      EXPECT_EQ(native, "untouched");
    }
  }
}

TEST(ToNativePathTest, NameLengthCountsUtf8Bytes) {
  // 85 two-byte GBK characters are 170 bytes, but 255 in UTF-8; one more
  // goes past NAME_MAX only after conversion.
  std::string name;
  // 85 characters of two GBK bytes each are 170 bytes, which become 85 x 3 = 255 UTF-8 bytes and
  // pass. An 86th character makes 258 and fails, though GBK would count only 172.
  for (int i = 0; i < 85; ++i) name += "\xCD\xBC";  // 图
  std::string native;
  EXPECT_EQ(ToNativePath(name, &native), kSaveOk);
  EXPECT_EQ(native.size(), 255u);
  EXPECT_EQ(ToNativePath(name + "\xCD\xBC", &native),
            (SaveStatus{SaveError::kNameNotAllowed, ENAMETOOLONG}));
}

// '?' matches one code point, so a three-byte character needs exactly one '?'. Invalid or overlong
// sequences split into one character per byte. The 60-'a' row with several stars checks that
// backtracking only to the last '*' still ends, with false.
TEST(MatchesWildcardTest, Table) {
  const std::string tu = "\xE5\x9B\xBE";  // 图 in UTF-8
  struct Case {
    std::string pattern;
    std::string name;
    bool want;
  } cases[] = {
      {"*", "abc", true},
      {"*", "", true},
      {"*.jpg", "a.jpg", true},
      {"*.jpg", "a.png", false},
      {"*.jpg", "a.jpg.png", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*", "a", true},
      {"a*b", "a", false},
      {"?.jpg", tu + ".jpg", true},  // one character, three bytes
      {"??.jpg", tu + ".jpg", false},
      {"???.jpg", tu + ".jpg", false},
      {"?", "", false},
      {"a?c", "abc", true},
      {"A.jpg", "a.jpg", false},  // names compare case and all
      {"[a].jpg", "[a].jpg", true},
      {"[a].jpg", "a.jpg", false},  // no character classes
      {"*" + tu, "x" + tu, true},
      {"**a**", "bab", true},
      {"*a*a*a*a*b", std::string(60, 'a'), false},
      {"a\xFF", "a\xFF", true},  // an invalid byte matches itself
      {"?", "\xFF", true},
      // An overlong form, a surrogate or a value above U+10FFFF is one
      // invalid byte per byte, not one character, and never another name.
      {"?", "\xE0\x80\x80", false},
      {"???", "\xE0\x80\x80", true},
      {"???", "\xED\xA0\x80", true},  // a surrogate
      {"\xF4\x90\x82\x80", "\x80", false},
      {"\xF4\x90\x82\x80", "\xF4\x90\x82\x80", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' name '" + c.name + "'");
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.want);
  }
}

// Device names are reserved with any extension and even with a space before the dot, but numbered
// ports only for 1 to 9. Names holding ':' or ending in '.' or a space are reserved too, while a
// dot-led name or a non-ASCII name is not.
TEST(WindowsReservedNameTest, Table) {
  struct Case {
    const char* name;
    bool reserved;
  } cases[] = {
      {"a.jpg", false},
      {"nul", true},
      {"NUL", true},
      {"nul.jpg", true},
      {"Con.tar.gz", true},
      {"aux", true},
      {"prn.png", true},
      {"com1", true},
      {"COM9.jpg", true},
      {"lpt3", true},
      {"com0", false},
      {"com10", false},
      {"lpt", false},
      {"conin$", true},
      {"CONOUT$.x", true},
      {"nul .jpg", true},
      {"nullable.jpg", false},
      {"console.jpg", false},
      {"a:b.jpg", true},
      {"a.jpg:stream", true},
      {"a.", true},
      {"a.jpg ", true},
      {"a .jpg", false},
      {".hidden", false},
      {"\xE5\x9B\xBE.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWindowsReservedName(c.name), c.reserved) << c.name;
    // The Windows build refuses them as entry names; POSIX keeps them.
#ifdef _WIN32
    EXPECT_EQ(CheckEntryName(c.name).ok(), !c.reserved) << c.name;
#else
    EXPECT_TRUE(CheckEntryName(c.name).ok()) << c.name;
#endif
  }
}

// Equal names always give equal keys and different names different keys. Case folding, including
// non-ASCII letters, happens only in the Windows build.
TEST(SameFileKeyTest, CaseDecidesOnlyWhereTheFileSystemCares) {
  const std::string tu = "\xE5\x9B\xBE";  // 图 in UTF-8
  EXPECT_EQ(SameFileKey(tu + ".jpg"), SameFileKey(tu + ".jpg"));
  EXPECT_NE(SameFileKey("a.jpg"), SameFileKey("b.jpg"));
#ifdef _WIN32
  EXPECT_EQ(SameFileKey("Photo.JPG"), SameFileKey("photo.jpg"));
  EXPECT_EQ(SameFileKey("\xC3\x89t\xC3\xA9.png"), SameFileKey("\xC3\xA9T\xC3\x89.PNG"));  // Été
#else
  EXPECT_NE(SameFileKey("Photo.JPG"), SameFileKey("photo.jpg"));
#endif
}

}  // namespace
}  // namespace qv
