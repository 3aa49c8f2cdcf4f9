#include "text/convert_encoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/cp936.h"
#include "text/utf8.h"

namespace qv {
namespace {

// One character read from the source: its code point, or none when the
// bytes read are not valid there.
struct Character {
  char32_t cp = 0;
  bool valid = false;
  size_t used = 1;  // bytes taken from the source
};

Character ReadGbk(std::string_view in, size_t i) {
  const auto lead = static_cast<unsigned char>(in[i]);
  if (lead < 0x80) return {lead, true, 1};
  if (const char16_t u = cp936::DecodeSingle(lead)) return {u, true, 1};
  if (i + 1 < in.size()) {
    if (const char16_t u = cp936::DecodePair(lead, static_cast<unsigned char>(in[i + 1]))) {
      return {u, true, 2};
    }
  }
  return {0, false, 1};  // one replacement per invalid byte
}

Character ReadUtf8(std::string_view in, size_t i) {
  const size_t n = Utf8SequenceLength(in, i);
  if (n == 0) return {0, false, 1};
  return {static_cast<char32_t>(Utf8CodePoint(in, i, n)), true, n};
}

Character ReadUtf16(std::string_view in, size_t i) {
  const size_t left = in.size() - i;
  if (left < 2) return {0, false, left};  // an odd byte at the end
  const auto unit = [&](size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(in[k]) |
                                 static_cast<unsigned char>(in[k + 1]) << 8);
  };
  const char32_t u = unit(i);
  if (u < 0xD800 || u > 0xDFFF) return {u, true, 2};
  if (u <= 0xDBFF && left >= 4) {
    const char32_t low = unit(i + 2);
    if (low >= 0xDC00 && low <= 0xDFFF)
      return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), true, 4};
  }
  return {0, false, 2};  // a lone surrogate
}

void WriteUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6);
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12);
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18);
    *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void WriteUtf16Unit(char32_t u, std::string* out) {
  *out += static_cast<char>(u & 0xFF);
  *out += static_cast<char>(u >> 8);
}

// How a valid character that GBK cannot hold is written into GBK.
enum class Unmappable { kQuestionMark, kPercentEncoded };

void WritePercentEncoded(char32_t cp, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  WriteUtf8(cp, &utf8);
  for (unsigned char b : utf8) {
    *out += '%';
    *out += kHex[b >> 4];
    *out += kHex[b & 15];
  }
}

void Write(Character c, Encoding to, std::string* out,
           Unmappable unmappable = Unmappable::kQuestionMark, bool* escaped = nullptr) {
  switch (to) {
    case Encoding::kGbk: {
      char bytes[2];
      const size_t n = !c.valid ? 0 : c.cp < 0x80 ? 1 : cp936::Encode(c.cp, bytes);
      if (n == 0 && c.valid && unmappable == Unmappable::kPercentEncoded) {
        WritePercentEncoded(c.cp, out);
        *escaped = true;
      } else if (n == 0) {
        *out += '?';
      } else if (c.cp < 0x80) {
        *out += static_cast<char>(c.cp);
      } else {
        out->append(bytes, n);
      }
      return;
    }
    case Encoding::kUtf8: WriteUtf8(c.valid ? c.cp : 0xFFFD, out); return;
    case Encoding::kUtf16Le: {
      const char32_t cp = c.valid ? c.cp : 0xFFFD;
      if (cp < 0x10000) {
        WriteUtf16Unit(cp, out);
      } else {
        WriteUtf16Unit(0xD800 + ((cp - 0x10000) >> 10), out);
        WriteUtf16Unit(0xDC00 + ((cp - 0x10000) & 0x3FF), out);
      }
      return;
    }
  }
}

// Room enough for n bytes converted: GBK never takes more bytes than the
// UTF-8 or UTF-16 form it comes from, UTF-16 at most twice the bytes, and
// UTF-8 from UTF-16 at most one and a half times.
size_t OutputBound(size_t n, Encoding to) {
  switch (to) {
    case Encoding::kGbk: return n + 8;
    case Encoding::kUtf16Le: return n * 2 + 8;
    case Encoding::kUtf8: return n + n / 2 + 8;
  }
  return n * 4 + 8;
}

// High bits of the eight bytes of a word: zero when all eight are ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at p as one word, in memory order.
std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// How many bytes of a loaded word come before its first byte with the high
// bit set. REQUIRES: high is the word & kHighBits and not zero.
size_t AsciiBytesBefore(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(high)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(high)) / 8;
  }
}

// The end of the run of ASCII bytes that starts at in[i]: the offset of the
// first byte from i on with the high bit set, or in.size().
size_t AsciiRunEnd(std::string_view in, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  for (; i + 8 <= n; i += 8) {
    if (const std::uint64_t high = LoadWord(p + i) & kHighBits) return i + AsciiBytesBefore(high);
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// GBK to UTF-8 is the hot direction (every page the patterns run over), so it
// goes through a table of the UTF-8 form of every two-byte character and of
// the one high single byte (0x80, the euro sign), made once.
class GbkDecodeTable {
 public:
  static const GbkDecodeTable& Get() {
    static const GbkDecodeTable table;
    return table;
  }

  // Decodes in from offset i, a character boundary, into out until it
  // reaches offset limit or a little past it (at most 7 bytes, to finish a
  // word or a character). Returns the offset it stopped at and adds the
  // bytes written to *written. Writes whole words and table entries: out
  // needs room for 3 * (limit - i + 8) bytes.
  size_t Walk(std::string_view in, size_t i, size_t limit, char* out, size_t* written) const {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t o = 0;
    while (i < limit) {
      // ASCII eight bytes at a time: the word is stored as it is, and only
      // its bytes before the first high one count.
      while (i + 8 <= n && i < limit) {
        const std::uint64_t word = LoadWord(p + i);
        std::memcpy(out + o, &word, 8);
        const std::uint64_t high = word & kHighBits;
        if (high == 0) {
          i += 8;
          o += 8;
          continue;
        }
        const size_t ascii = AsciiBytesBefore(high);
        i += ascii;
        o += ascii;
        break;
      }
      if (i + 8 > n) {
        // The last few bytes: ASCII one by one.
        while (i < n && p[i] < 0x80) out[o++] = static_cast<char>(p[i++]);
      }
      // A run of high bytes, a character at a time through the table.
      while (i < limit && p[i] >= 0x80) {
        const Entry* e = &single_[p[i]];
        size_t used = 1;
        if (e->length == 0 && i + 1 < n) {
          e = &pair_[static_cast<size_t>(p[i]) << 8 | p[i + 1]];
          used = 2;
        }
        if (e->length == 0) {
          e = &kInvalid;  // one replacement per invalid byte
          used = 1;
        }
        std::memcpy(out + o, e, sizeof(Entry));
        i += used;
        o += e->length;
      }
    }
    *written += o;
    return i;
  }

 private:
  // The UTF-8 form first, so that one four-byte copy of the entry writes it.
  struct Entry {
    char utf8[3] = {};
    std::uint8_t length = 0;  // 0: not a character
  };
  static_assert(sizeof(Entry) == 4);
  static constexpr Entry kInvalid = {{'\xEF', '\xBF', '\xBD'}, 3};

  GbkDecodeTable() : pair_(65536) {
    const auto fill = [](char16_t u, Entry* e) {
      if (u == 0) return;
      std::string utf8;
      WriteUtf8(u, &utf8);
      e->length = static_cast<std::uint8_t>(utf8.size());
      std::memcpy(e->utf8, utf8.data(), utf8.size());
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
      fill(cp936::DecodeSingle(static_cast<unsigned char>(b)), &single_[b]);
      if (single_[b].length != 0) continue;
      for (int t = 0; t <= 0xFF; ++t) {
        fill(cp936::DecodePair(static_cast<unsigned char>(b), static_cast<unsigned char>(t)),
             &pair_[b << 8 | t]);
      }
    }
  }

  Entry single_[256];
  std::vector<Entry> pair_;
};

std::string DecodeGbk(std::string_view in) {
  // ASCII is the same in both; most addresses and names are nothing else,
  // and they need not build the table. The ASCII head is copied as it is.
  const size_t head = AsciiRunEnd(in, 0);
  if (head == in.size()) return std::string(in);
  const GbkDecodeTable& table = GbkDecodeTable::Get();
  // Valid GBK grows by half at most (two bytes to three); only invalid
  // bytes grow more, and then the string grows as it must. Reserved room
  // that is not written is not touched, so a page is held once in each
  // form.
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  out.append(in.data(), head);
  // Decoded a block at a time into a buffer that has room for the worst
  // case (three bytes for every byte), then appended: one pass over the
  // text, and no writes past the string's end.
  constexpr size_t kBlock = 16 * 1024;
  const std::unique_ptr<char[]> block(new char[3 * (kBlock + 8)]);
  for (size_t i = head; i < in.size();) {
    size_t written = 0;
    i = table.Walk(in, i, std::min(in.size(), i + kBlock), block.get(), &written);
    out.append(block.get(), written);
  }
  return out;
}

}  // namespace

size_t GbkToUtf8Into(std::string_view in, char* out) {
  const size_t head = AsciiRunEnd(in, 0);
  std::memcpy(out, in.data(), head);
  size_t written = head;
  if (head < in.size()) GbkDecodeTable::Get().Walk(in, head, in.size(), out + head, &written);
  return written;
}

namespace {

// ConvertEncoding, with the choice of how characters that GBK lacks are
// written; *escaped tells whether any was percent-encoded.
std::string Convert(std::string_view in, Encoding from, Encoding to, Unmappable unmappable,
                    bool* escaped) {
  if (from == Encoding::kGbk && to == Encoding::kUtf8) return DecodeGbk(in);

  const bool asciiBoth = from != Encoding::kUtf16Le && to != Encoding::kUtf16Le;
  // All ASCII (an address, a name): the same bytes, one copy.
  if (asciiBoth && AsciiRunEnd(in, 0) == in.size()) return std::string(in);

  std::string out;
  out.reserve(OutputBound(in.size(), to));
  size_t i = 0;
  while (i < in.size()) {
    // Runs of ASCII are the same on both sides of most conversions.
    if (asciiBoth) {
      const size_t j = AsciiRunEnd(in, i);
      out.append(in.substr(i, j - i));
      i = j;
      if (i >= in.size()) break;
    }
    const Character c = from == Encoding::kGbk    ? ReadGbk(in, i)
                        : from == Encoding::kUtf8 ? ReadUtf8(in, i)
                                                  : ReadUtf16(in, i);
    Write(c, to, &out, unmappable, escaped);
    i += c.used;
  }
  return out;
}

}  // namespace

std::string ConvertEncoding(std::string_view in, Encoding from, Encoding to) {
  return Convert(in, from, to, Unmappable::kQuestionMark, nullptr);
}

std::string Utf8ToGbkPercentEncoding(std::string_view in, bool* escaped) {
  bool any = false;
  std::string out = Convert(in, Encoding::kUtf8, Encoding::kGbk, Unmappable::kPercentEncoded, &any);
  if (escaped != nullptr) *escaped = any;
  return out;
}

size_t GbkUtf16Units(std::string_view in) {
  size_t units = 0;
  for (size_t i = 0; i < in.size();) {
    const Character c = ReadGbk(in, i);
    units += c.valid && c.cp > 0xFFFF ? 2 : 1;
    i += c.used;
  }
  return units;
}

}  // namespace qv
