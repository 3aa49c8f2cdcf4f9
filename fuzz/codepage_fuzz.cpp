// libFuzzer target for the GBK and UTF-8 conversions every page goes
// through (text/codepage.h).
//
// The input is taken both as GBK and as UTF-8. Each conversion must give
// exactly what converting it one character at a time gives, with a table of
// every GBK character made by iconv at start-up: a character becomes its
// counterpart, and what the target lacks or the source does not hold becomes
// one replacement per invalid byte or character ("?" in GBK, U+FFFD in
// UTF-8). Round trips through valid text give the text back.
#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes_ops.h"
#include "fuzz_checks.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct GbkTable {
  std::string single[256];         // UTF-8 of a one-byte character >= 0x80
  std::vector<std::string> pair;   // UTF-8 of lead << 8 | trail
  std::vector<std::string> bytes;  // GBK of a BMP code point; empty: none
};

// The UTF-8 iconv makes of in alone, or empty when it takes it as no
// character.
std::string DecodeOne(iconv_t cd, std::string_view in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char out[16];
  char* dst = out;
  std::size_t dstLeft = sizeof out;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0) {
    return {};
  }
  return std::string(out, static_cast<std::size_t>(dst - out));
}

GbkTable MakeTable() {
  GbkTable t;
  t.pair.resize(65536);
  t.bytes.resize(65536);
  iconv_t cd = iconv_open("UTF-8", "CP936");
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
  const auto add = [&](std::string_view gbk, std::string* slot) {
    *slot = DecodeOne(cd, gbk);
    if (slot->empty()) return;
    const std::size_t n = qv::Utf8SequenceLength(*slot, 0);
    FUZZ_CHECK(n == slot->size() && n <= 3);
    const unsigned cp = qv::Utf8CodePoint(*slot, 0, n);
    FUZZ_CHECK(cp >= 0x80 && t.bytes[cp].empty());  // one GBK form per character
    t.bytes[cp] = std::string(gbk);
  };
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    const char one[] = {static_cast<char>(lead)};
    add(std::string_view(one, 1), &t.single[lead]);
    if (!t.single[lead].empty()) continue;
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const char two[] = {static_cast<char>(lead), static_cast<char>(trail)};
      add(std::string_view(two, 2), &t.pair[lead << 8 | trail]);
    }
  }
  iconv_close(cd);
  return t;
}

const GbkTable* g_table = nullptr;

// s read as GBK, one character at a time; *valid tells whether every byte
// belonged to a character.
std::string ExpectedUtf8(std::string_view s, bool* valid) {
  std::string out;
  *valid = true;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out += s[i++];
    } else if (!g_table->single[lead].empty()) {
      out += g_table->single[lead];
      ++i;
    } else if (i + 1 < s.size() &&
               !g_table->pair[lead << 8 | static_cast<unsigned char>(s[i + 1])].empty()) {
      out += g_table->pair[lead << 8 | static_cast<unsigned char>(s[i + 1])];
      i += 2;
    } else {
      out += kReplacementUtf8;
      *valid = false;
      ++i;
    }
  }
  return out;
}

// s read as UTF-8, one character at a time; *valid tells whether every byte
// belonged to a character that GBK holds.
std::string ExpectedGbk(std::string_view s, bool* valid) {
  std::string out;
  *valid = true;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = qv::Utf8SequenceLength(s, i);
    const unsigned cp = n == 0 ? 0xFFFFFFFF : qv::Utf8CodePoint(s, i, n);
    if (cp < 0x80) {
      out += s[i];
    } else if (cp < 0x10000 && !g_table->bytes[cp].empty()) {
      out += g_table->bytes[cp];
    } else {
      out += '?';
      *valid = false;
    }
    i += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const GbkTable table = MakeTable();
  g_table = &table;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  bool validGbk = false;
  const std::string utf8 = qv::GbkToUtf8(s);
  FUZZ_CHECK(utf8 == ExpectedUtf8(s, &validGbk));
  FUZZ_CHECK(qv::fuzz::IsValidUtf8(utf8));
  if (validGbk) FUZZ_CHECK(qv::Utf8ToGbk(utf8) == s);

  bool heldByGbk = false;
  const qv::Text gbk = qv::Utf8ToGbk(s);
  const std::string expected = ExpectedGbk(s, &heldByGbk);
  FUZZ_CHECK(gbk == expected);
  if (heldByGbk) FUZZ_CHECK(qv::GbkToUtf8(gbk) == s);

  // The page's conversion is the one through UTF-16 without the UTF-16 in
  // between (up to the first zero byte, where the UTF-16 form ends).
  const std::string_view text = qv::TextView(qv::AsBytes(s));
  const qv::Bytes wide = qv::Utf8ToWide(text);
  FUZZ_CHECK(wide.size() % 2 == 0 && wide.empty() == text.empty());
  FUZZ_CHECK(qv::WideToAnsi(wide) == qv::Utf8ToAnsi(text));
  return 0;
}
