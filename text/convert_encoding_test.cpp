// ASCII runs of every length around characters that are not ASCII: the
// conversions copy ASCII eight bytes at a time, so each run length lands the
// character at another place in a word, at the end of the text, or between
// two words.
#include "text/convert_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::string Hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// n ASCII bytes, all different within a word, so a misplaced one shows.
std::string Ascii(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>('A' + i % 26);
  return out;
}

constexpr size_t kMaxRun = 17;

// One piece of the source text and what it becomes.
struct Piece {
  const char* what;
  std::string_view from;
  std::string_view to;
};

// GBK pieces and their UTF-8 form.
constexpr Piece kGbkPieces[] = {
    {"three-byte character", "\xD6\xD0", "\xE4\xB8\xAD"},
    {"two-byte character", "\xA1\xA4", "\xC2\xB7"},
    {"second byte is ASCII '@'", "\x81\x40", "\xE4\xB8\x82"},
    {"second byte is ASCII 'a'", "\x81\x61", "\xE4\xB9\xA4"},
    {"lead byte before a byte that is no second byte", "\x81\x20", "\xEF\xBF\xBD "},
    {"two characters", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"0xFF is no character", "\xFF", "\xEF\xBF\xBD"},
};

// UTF-8 pieces and their GBK form.
constexpr Piece kUtf8Pieces[] = {
    {"three-byte character", "\xE4\xB8\xAD", "\xD6\xD0"},
    {"two-byte character", "\xC2\xB7", "\xA1\xA4"},
    {"second GBK byte is ASCII '@'", "\xE4\xB8\x82", "\x81\x40"},
    {"two characters", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
    {"no GBK form (Korean)", "\xEA\xB0\x80", "?"},
    {"invalid byte", "\xFF", "?"},
};

// in converted, and GBK also decoded straight into room of just the
// promised size (a write past it shows under AddressSanitizer).
std::string Converted(const std::string& in, Encoding from, Encoding to) {
  const std::string out = ConvertEncoding(in, from, to);
  if (from == Encoding::kGbk && to == Encoding::kUtf8) {
    std::vector<char> room(GbkToUtf8Room(in.size()));
    const size_t written = GbkToUtf8Into(in, room.data());
    EXPECT_EQ(Hex(std::string_view(room.data(), written)), Hex(out)) << "written straight";
  }
  return out;
}

// Every run length before and after the piece, and between two of it.
void CheckRunsAround(const Piece& piece, Encoding from, Encoding to) {
  for (size_t before = 0; before <= kMaxRun; ++before) {
    for (size_t after = 0; after <= kMaxRun; ++after) {
      const std::string in = Ascii(before) + std::string(piece.from) + Ascii(after);
      const std::string want = Ascii(before) + std::string(piece.to) + Ascii(after);
      ASSERT_EQ(Hex(Converted(in, from, to)), Hex(want))
          << piece.what << ", " << before << " ASCII bytes before, " << after << " after";
    }
    const std::string in = std::string(piece.from) + Ascii(before) + std::string(piece.from);
    const std::string want = std::string(piece.to) + Ascii(before) + std::string(piece.to);
    ASSERT_EQ(Hex(Converted(in, from, to)), Hex(want))
        << piece.what << " twice, " << before << " ASCII bytes between";
  }
}

TEST(ConvertEncodingAsciiRunsTest, GbkToUtf8) {
  for (const Piece& piece : kGbkPieces) CheckRunsAround(piece, Encoding::kGbk, Encoding::kUtf8);
}

TEST(ConvertEncodingAsciiRunsTest, Utf8ToGbk) {
  for (const Piece& piece : kUtf8Pieces) CheckRunsAround(piece, Encoding::kUtf8, Encoding::kGbk);
}

TEST(ConvertEncodingAsciiRunsTest, CutOffAtTheEnd) {
  // A lead byte, or the start of a UTF-8 sequence, as the last byte after
  // every run length: one replacement each, nothing read past the end.
  for (size_t before = 0; before <= kMaxRun; ++before) {
    const std::string ascii = Ascii(before);
    EXPECT_EQ(Hex(Converted(ascii + "\xD6", Encoding::kGbk, Encoding::kUtf8)),
              Hex(ascii + "\xEF\xBF\xBD"))
        << before;
    EXPECT_EQ(Hex(ConvertEncoding(ascii + "\xE4\xB8", Encoding::kUtf8, Encoding::kGbk)),
              Hex(ascii + "??"))
        << before;
  }
}

TEST(ConvertEncodingAsciiRunsTest, AsciiAloneIsCopied) {
  for (size_t n = 0; n <= 3 * kMaxRun; ++n) {
    const std::string ascii = Ascii(n);
    EXPECT_EQ(Converted(ascii, Encoding::kGbk, Encoding::kUtf8), ascii) << n;
    EXPECT_EQ(ConvertEncoding(ascii, Encoding::kUtf8, Encoding::kGbk), ascii) << n;
  }
  // Control characters and DEL are ASCII too.
  const std::string controls("\x01\t\n\r\x1F\x7F\x7F\x7F\x01", 9);
  EXPECT_EQ(ConvertEncoding(controls, Encoding::kGbk, Encoding::kUtf8), controls);
  EXPECT_EQ(ConvertEncoding(controls, Encoding::kUtf8, Encoding::kGbk), controls);
}

TEST(ConvertEncodingAsciiRunsTest, AgreesWithTheWayThroughUtf16) {
  // The UTF-16 conversions go a character at a time with no ASCII copy; a
  // long mixed text must come out the same both ways, in both directions.
  std::string gbk;
  for (size_t run = 0; run <= kMaxRun; ++run) {
    for (const Piece& piece : kGbkPieces) gbk += Ascii(run) + std::string(piece.from);
  }
  const std::string utf8 = ConvertEncoding(gbk, Encoding::kGbk, Encoding::kUtf8);
  const std::string wide = ConvertEncoding(gbk, Encoding::kGbk, Encoding::kUtf16Le);
  EXPECT_EQ(Hex(utf8), Hex(ConvertEncoding(wide, Encoding::kUtf16Le, Encoding::kUtf8)));
  EXPECT_EQ(Hex(ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kGbk)),
            Hex(ConvertEncoding(ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kUtf16Le),
                                Encoding::kUtf16Le, Encoding::kGbk)));
}

}  // namespace
}  // namespace qv
