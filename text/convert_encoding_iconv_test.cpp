// The shared code page 936 table and the converters on it against glibc's
// iconv, from which tools/cp936/make_table.py makes the table: every byte
// pair, every character of the Basic Multilingual Plane, and random mixtures
// of valid and invalid input in every direction must come out the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "testing/iconv_reference.h"
#include "text/convert_encoding.h"

namespace qv {
namespace {

using testing::IconvConvert;

std::string Hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

TEST(ConvertEncodingIconvTest, EveryGbkByteAndPairDecodesAsIconvDoes) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      // The 'x' after shows how many bytes a replacement swallowed.
      const std::string in = {static_cast<char>(lead), static_cast<char>(trail), 'x'};
      for (Encoding to : {Encoding::kUtf8, Encoding::kUtf16Le}) {
        ASSERT_EQ(Hex(ConvertEncoding(in, Encoding::kGbk, to)),
                  Hex(IconvConvert(in, Encoding::kGbk, to)))
            << "bytes " << Hex(in) << "to " << static_cast<int>(to);
      }
    }
    const std::string alone = {static_cast<char>(lead)};
    ASSERT_EQ(ConvertEncoding(alone, Encoding::kGbk, Encoding::kUtf16Le),
              IconvConvert(alone, Encoding::kGbk, Encoding::kUtf16Le))
        << "lone byte " << Hex(alone);
  }
}

TEST(ConvertEncodingIconvTest, EveryCharacterEncodesAsIconvDoes) {
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x1F3) {
    // Units, lone surrogates included.
    std::string wide;
    if (cp < 0x10000) {
      wide = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
    } else {
      const char32_t hi = 0xD800 + ((cp - 0x10000) >> 10), lo = 0xDC00 + ((cp - 0x10000) & 0x3FF);
      wide = {static_cast<char>(hi & 0xFF), static_cast<char>(hi >> 8),
              static_cast<char>(lo & 0xFF), static_cast<char>(lo >> 8)};
    }
    wide += std::string("x\0", 2);
    for (Encoding to : {Encoding::kGbk, Encoding::kUtf8}) {
      ASSERT_EQ(Hex(ConvertEncoding(wide, Encoding::kUtf16Le, to)),
                Hex(IconvConvert(wide, Encoding::kUtf16Le, to)))
          << "U+" << std::hex << static_cast<unsigned>(cp) << " to " << static_cast<int>(to);
    }
    const std::string utf8 = ConvertEncoding(wide, Encoding::kUtf16Le, Encoding::kUtf8);
    ASSERT_EQ(Hex(ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kGbk)),
              Hex(IconvConvert(utf8, Encoding::kUtf8, Encoding::kGbk)))
        << "U+" << std::hex << static_cast<unsigned>(cp) << " from UTF-8";
  }
}

TEST(ConvertEncodingIconvTest, RandomMixturesAgreeInEveryDirection) {
  std::mt19937 rng(936);
  // Bytes that make valid and invalid GBK, UTF-8 and UTF-16 alike: ASCII,
  // lead and trail bytes, UTF-8 leads, continuation bytes and surrogates.
  const unsigned char pool[] = {'a',  '\\', '/',  0x00, 0x40, 0x7F, 0x80, 0x81, 0xA1, 0xB0,
                                0xC2, 0xD6, 0xD8, 0xDC, 0xDF, 0xE4, 0xED, 0xEF, 0xF0, 0xF4,
                                0xF8, 0xFE, 0xFF, 0xB8, 0xAD, 0x9F, 0xBF, 0x4E, 0x3D, 0x20};
  std::uniform_int_distribution<size_t> pick(0, sizeof pool - 1);
  std::uniform_int_distribution<int> any(0, 255);
  const Encoding all[] = {Encoding::kGbk, Encoding::kUtf8, Encoding::kUtf16Le};
  for (int round = 0; round < 20000; ++round) {
    std::string in(static_cast<size_t>(round % 23), ' ');
    for (char& c : in) c = static_cast<char>(round % 3 == 0 ? any(rng) : pool[pick(rng)]);
    for (Encoding from : all) {
      for (Encoding to : all) {
        if (from == to) continue;
        ASSERT_EQ(Hex(ConvertEncoding(in, from, to)), Hex(IconvConvert(in, from, to)))
            << "round " << round << ": " << Hex(in) << "from " << static_cast<int>(from) << " to "
            << static_cast<int>(to);
      }
    }
  }
}

TEST(ConvertEncodingIconvTest, AsciiRunsOfEveryLengthAgree) {
  // ASCII runs of 0 to 17 bytes between random characters and invalid
  // bytes, so that the ASCII copy ends at every place in a word and at the
  // end of the text.
  std::mt19937 rng(0x80);
  std::uniform_int_distribution<int> high(0x80, 0xFF), any(0, 255), run(0, 17);
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    const int pieces = 1 + round % 4;
    for (int p = 0; p < pieces; ++p) {
      const int n = run(rng);
      for (int k = 0; k < n; ++k) in += static_cast<char>('a' + k);
      in += static_cast<char>(high(rng));
      if (round % 2 == 0) in += static_cast<char>(any(rng));
    }
    if (round % 3 == 0) in += std::string(static_cast<size_t>(run(rng)), 'z');
    for (auto [from, to] :
         {std::pair(Encoding::kGbk, Encoding::kUtf8), std::pair(Encoding::kUtf8, Encoding::kGbk)}) {
      ASSERT_EQ(Hex(ConvertEncoding(in, from, to)), Hex(IconvConvert(in, from, to)))
          << "round " << round << ": " << Hex(in) << "from " << static_cast<int>(from);
    }
    // The same text as UTF-8, so the encoder meets valid characters too.
    const std::string utf8 = IconvConvert(in, Encoding::kGbk, Encoding::kUtf8);
    ASSERT_EQ(Hex(ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kGbk)),
              Hex(IconvConvert(utf8, Encoding::kUtf8, Encoding::kGbk)))
        << "round " << round << ": " << Hex(utf8);
  }
}

TEST(ConvertEncodingIconvTest, Utf16UnitCountMatchesTheConversion) {
  for (const char* in : {"", "abc", "\xD6\xD0\xCE\xC4", "\x81", "\xFF\x81\x40", "\x80z"}) {
    EXPECT_EQ(GbkUtf16Units(in), IconvConvert(in, Encoding::kGbk, Encoding::kUtf16Le).size() / 2)
        << Hex(in);
  }
}

}  // namespace
}  // namespace qv
