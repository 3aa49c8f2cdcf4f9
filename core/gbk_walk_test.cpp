#include "core/gbk_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text_ops.h"

namespace qv {
namespace {

// The plain walk: every character boundary from the first byte, compared in
// full. The fast search must agree with it on any input.
size_t ReferenceFind(std::string_view hay, std::string_view needle) {
  for (size_t i = 0; i < hay.size(); i += gbk::CharLength(hay, i)) {
    if (hay.size() - i >= needle.size() && hay.substr(i, needle.size()) == needle) return i;
  }
  return std::string_view::npos;
}

TEST(GbkWalkTest, AgreesWithPlainWalkOnRandomText) {
  std::mt19937 rng(1234);
  // Few distinct bytes, so matches and near-matches are frequent.
  const char alphabet[] = {'a', '\\', ':', '\x81', '\xD6', '\xA1', '\x5C', 'b', '\x80'};
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> hayLen(0, 40);
  std::uniform_int_distribution<int> needleLen(1, 3);
  for (int round = 0; round < 20000; ++round) {
    std::string hay, needle;
    for (int i = hayLen(rng); i > 0; --i) hay += alphabet[pick(rng)];
    for (int i = needleLen(rng); i > 0; --i) needle += alphabet[pick(rng)];
    ASSERT_EQ(gbk::FindAtBoundary(hay, 0, needle, false), ReferenceFind(hay, needle))
        << "round " << round;
  }
}

// 0x80 is a character of its own in code page 936 (the euro sign): the
// byte after it starts the next character. As a second byte it ends its
// pair like any other.
TEST(GbkWalkTest, EuroSignIsOneByte) {
  struct Row {
    std::string hay, needle;
    int found;  // FindText's 1-based position, -1 for none
  };
  const Row rows[] = {
      {"5\x80'x", "'", 3},             // the quote right after the euro sign
      {"\x80\x80,", ",", 3},           // two euro signs, then a comma
      {"\x81\x80'", "'", 3},           // 0x80 as the second byte of a pair
      {"\x81\x80\x80'", "\x80", 3},    // the second 0x80 is a character
      {"\xD6\x80'\x80", "\x80'", -1},  // a second byte, not a character
  };
  for (const Row& row : rows) EXPECT_EQ(FindText(row.hay, row.needle), row.found) << row.hay;
  EXPECT_EQ(gbk::CharLength("\x80"
                            "a",
                            0),
            1u);
  EXPECT_EQ(gbk::CharLength("\x81"
                            "a",
                            0),
            2u);
}

TEST(GbkWalkTest, LongRunsOfTwoByteCharactersStayCorrect) {
  // 100,000 characters whose second byte is 'a': a search for "a" must not
  // match any of them, and must find the real one at the end.
  std::string hay;
  for (int i = 0; i < 100000; ++i)
    hay +=
        "\x81"
        "a";
  EXPECT_EQ(FindText(hay, "a"), -1);
  hay += "a";
  EXPECT_EQ(FindText(hay, "a"), static_cast<int>(hay.size()));
  EXPECT_EQ(FindText(hay, "A", std::nullopt, true), static_cast<int>(hay.size()));
}

}  // namespace
}  // namespace qv
