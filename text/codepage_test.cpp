#include "text/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

Bytes B(std::string_view s) { return ToBytes(s); }

TEST(BytesToTextTest, StopsAtFirstZero) {
  EXPECT_EQ(BytesToText(Bytes{0x61, 0x62, 0x00, 0x63}), "ab");
  EXPECT_EQ(BytesToText(Bytes{0x61, 0x62}), "ab");
  EXPECT_EQ(BytesToText(Bytes{}), "");
  EXPECT_EQ(BytesToText(Bytes{0x00, 0x61}), "");
}

TEST(Utf8ToAnsiTest, Table) {
  struct Case {
    const char* what;
    const char* in;
    const char* want;
  } cases[] = {
      {"two Chinese characters", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"ASCII", "desc: '//d.example/x'", "desc: '//d.example/x'"},
      {"empty", "", ""},
      {"full-width brackets", "\xEF\xBC\x88\xEF\xBC\x89", "\xA3\xA8\xA3\xA9"},
      {"euro sign (0x80 in code page 936)", "\xE2\x82\xAC", "\x80"},
      {"no GBK form (emoji) becomes ?",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"no GBK form (Korean) becomes ?", "\xEA\xB0\x80", "?"},
      {"invalid byte becomes ?",
       "a\xFF"
       "b",
       "a?b"},
      {"GBK bytes read as UTF-8: one ? per byte", "\xD6\xD0", "??"},
      {"truncated sequence at the end", "a\xE4\xB8", "a??"},
      {"encoded surrogate", "\xED\xA0\x80", "???"},
      {"overlong slash", "\xC0\xAF", "??"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.in), c.want) << c.what;
    // The direct conversion gives what the way through UTF-16 gives.
    EXPECT_EQ(Utf8ToAnsi(c.in), WideToAnsi(Utf8ToWide(c.in), kCodePageGbk)) << c.what;
  }
}

TEST(Utf8ToWideTest, SizeComesFromTheGbkReading) {
  // 'abc' is three units in GBK too: room for four, all used.
  EXPECT_EQ(Utf8ToWide("abc"), B(std::string_view("a\0b\0c\0\0\0", 8)));
  EXPECT_EQ(Utf8ToWide(""), Bytes());
  // E4 B8 AD read as GBK is one character plus a lone lead byte: three units
  // with the terminator. Read as UTF-8 it is one, so two zero units follow.
  EXPECT_EQ(Utf8ToWide("\xE4\xB8\xAD"), B(std::string_view("\x2D\x4E\0\0\0\0", 6)));
}

TEST(Utf8ToWideTest, InvalidUtf8ThatNeedsMoreRoomIsConvertedWhole) {
  // Read as GBK, D6 D0 D6 D0 is two units; read as UTF-8 it is four
  // replacement characters. All four come back, then one zero unit.
  const Bytes wide = Utf8ToWide("\xD6\xD0\xD6\xD0");
  ASSERT_EQ(wide.size(), 10u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wide[2 * i], 0xFD);
    EXPECT_EQ(wide[2 * i + 1], 0xFF);
  }
  EXPECT_EQ(wide[8] | wide[9], 0);
}

TEST(Utf8ToWideTest, ReadsOtherCodePages) {
  EXPECT_EQ(Utf8ToWide("\xD6\xD0", kCodePageGbk), B(std::string_view("\x2D\x4E\0\0", 4)));
}

TEST(WideToAnsiTest, Table) {
  struct Case {
    const char* what;
    std::string_view wide;
    int codePage;
    const char* want;
  } cases[] = {
      {"U+4E2D to GBK", std::string_view("\x2D\x4E\0\0", 4), kCodePageGbk, "\xD6\xD0"},
      {"ANSI code page is GBK", std::string_view("\x2D\x4E\0\0", 4), kCodePageAnsi, "\xD6\xD0"},
      {"to UTF-8", std::string_view("\x2D\x4E\0\0", 4), kCodePageUtf8, "\xE4\xB8\xAD"},
      {"stops at the first zero unit", std::string_view("a\0\0\0b\0", 6), kCodePageGbk, "a"},
      {"no terminator", std::string_view("a\0b\0", 4), kCodePageGbk, "ab"},
      {"odd trailing byte ignored", std::string_view("a\0b", 3), kCodePageGbk, "a"},
      {"empty", std::string_view(), kCodePageGbk, ""},
      {"lone surrogate",
       std::string_view("\x00\xD8"
                        "a\0",
                        4),
       kCodePageGbk, "?a"},
      {"pair with no GBK form", std::string_view("\x3D\xD8\x00\xDE", 4), kCodePageGbk, "?"},
      {"lone surrogate to UTF-8", std::string_view("\x00\xDC", 2), kCodePageUtf8, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToAnsi(AsBytes(c.wide), c.codePage), c.want) << c.what;
}

TEST(GbkUtf8Test, RoundTripAndReplacement) {
  EXPECT_EQ(GbkToUtf8("\xD6\xF7\xCD\xBC"), "\xE4\xB8\xBB\xE5\x9B\xBE");  // 主图
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xBB\xE5\x9B\xBE"), "\xD6\xF7\xCD\xBC");
  // A second byte that is '\' stays with its character.
  EXPECT_EQ(GbkToUtf8("a\x81\x5C"
                      "b"),
            "a\xE4\xB9\x97"
            "b");
  EXPECT_EQ(GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");  // lone lead byte at the end
  EXPECT_EQ(GbkToUtf8("\xFF"
                      "a"),
            "\xEF\xBF\xBD"
            "a");
}

// The tag characters, like every character GBK cannot hold, become "?".
TEST(GbkUtf8Test, TagCharactersBecomeQuestionMarks) {
  for (const char* tag : {"\xF3\xA0\x80\x80", "\xF3\xA0\x80\xA0", "\xF3\xA0\x81\xBF"}) {
    EXPECT_EQ(Utf8ToGbk(std::string("a") + tag + "b"), "a?b") << tag;
    EXPECT_EQ(Utf8ToAnsi(std::string("a") + tag + "b"), "a?b") << tag;
  }
}

// In an address, a character GBK cannot hold keeps where it leads: it is
// percent-encoded as UTF-8; everything else converts as Utf8ToGbk does.
TEST(Utf8ToGbkAddressTest, PercentEncodesWhatGbkLacks) {
  struct Case {
    std::string utf8;
    std::string gbk;
    bool escaped;
  } cases[] = {
      {"https://img.quorvel.example/n12/a.jpg", "https://img.quorvel.example/n12/a.jpg", false},
      {"a%20b", "a%20b", false},
      {"\xE4\xB8\xBB\xE5\x9B\xBE.jpg", "\xD6\xF7\xCD\xBC.jpg", false},  // 主图
      {"a\xF0\x9F\x98\x80.jpg", "a%F0%9F%98%80.jpg", true},             // U+1F600
      {"\xE5\x9B\xBE\xF0\x9F\x98\x80", "\xCD\xBC%F0%9F%98%80", true},   // 图 U+1F600
      {"\xED\x95\x9C", "%ED%95%9C", true},                              // U+D55C
      {"\xF3\xA0\x80\x80", "%F3%A0%80%80", true},                       // a tag character
      // Bytes that are no UTF-8 say nothing of an address: "?", as the plain
      // conversion gives.
      {"a\xFF"
       "b",
       "a?b", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gbk);
    bool escaped = !c.escaped;
    EXPECT_EQ(Utf8ToGbkAddress(c.utf8, &escaped), c.gbk);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(Utf8ToGbkAddress(c.utf8), c.gbk);
    if (!c.escaped) {
      EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    }
  }
}

TEST(GbkUtf8Test, TableDecodingAgreesWithTheUtf16RouteOnEveryPair) {
  // GbkToUtf8 decodes through a table of UTF-8 forms; the UTF-16 route reads
  // each character on its own. Both must read every byte pair alike, invalid
  // ones included.
  for (int lead = 1; lead <= 0xFF; ++lead) {
    for (int trail = 1; trail <= 0xFF; ++trail) {
      const std::string in = {static_cast<char>(lead), static_cast<char>(trail), 'x'};
      const std::string viaWide = WideToAnsi(Utf8ToWide(in, kCodePageGbk), kCodePageUtf8);
      ASSERT_EQ(GbkToUtf8(in), viaWide) << "lead " << lead << " trail " << trail;
    }
  }
}

// The euro sign is the one high single byte; the pair after it is read as a
// pair on every route, its ASCII trail byte included.
TEST(GbkUtf8Test, PairAfterTheEuroByteIsOneCharacterOnEveryRoute) {
  const std::string in = "\x80\x81\x78";  // € and U+4E81
  EXPECT_EQ(GbkToUtf8(in), "\xE2\x82\xAC\xE4\xBA\x81");
  EXPECT_EQ(Utf8ToWide(in, kCodePageGbk), B(std::string_view("\xAC\x20\x81\x4E\0\0", 6)));
}

TEST(GbkUtf8Test, AnyBytesGiveValidUtf8) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string in(static_cast<size_t>(round % 37), ' ');
    for (char& c : in) c = static_cast<char>(byte(rng));
    const std::string utf8 = GbkToUtf8(in);
    // Valid UTF-8 survives a trip to UTF-16 and back unchanged.
    ASSERT_EQ(WideToAnsi(Utf8ToWide(utf8), kCodePageUtf8), utf8) << "round " << round;
    const Text back = Utf8ToGbk(utf8);
    ASSERT_EQ(back.find('\0'), std::string::npos);
    ASSERT_EQ(Utf8ToAnsi(in).find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace qv
