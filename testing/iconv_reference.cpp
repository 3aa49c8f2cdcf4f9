#include "testing/iconv_reference.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace qv::testing {
namespace {

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::kGbk: return "CP936";
    case Encoding::kUtf8: return "UTF-8";
    case Encoding::kUtf16Le: return "UTF-16LE";
  }
  return "UTF-8";
}

std::string_view Replacement(Encoding to) {
  switch (to) {
    case Encoding::kGbk: return "?";
    case Encoding::kUtf8: return "\xEF\xBF\xBD";
    case Encoding::kUtf16Le: return std::string_view("\xFD\xFF", 2);
  }
  return "?";
}

// How many input bytes one replacement stands for at in[i]: the whole
// character when it is valid but has no place in the target, else one byte
// (one unit for UTF-16).
size_t SkipAt(std::string_view in, size_t i, Encoding from) {
  const size_t left = in.size() - i;
  switch (from) {
    case Encoding::kUtf8: {
      const size_t n = Utf8SequenceLength(in, i);
      return n ? n : 1;
    }
    case Encoding::kUtf16Le: {
      if (left < 2) return left;
      const auto unit = [&](size_t k) {
        return static_cast<uint16_t>(static_cast<unsigned char>(in[k]) |
                                     static_cast<unsigned char>(in[k + 1]) << 8);
      };
      const uint16_t u = unit(i);
      const bool pair =
          u >= 0xD800 && u <= 0xDBFF && left >= 4 && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF;
      return pair ? 4 : 2;
    }
    case Encoding::kGbk: return 1;
  }
  return 1;
}

// One descriptor per direction and thread, reset before each use.
class Descriptors {
 public:
  ~Descriptors() {
    for (auto& row : cd_)
      for (iconv_t cd : row)
        if (cd != kNone) iconv_close(cd);
  }
  iconv_t Get(Encoding from, Encoding to) {
    iconv_t& cd = cd_[static_cast<int>(from)][static_cast<int>(to)];
    if (cd == kNone) cd = iconv_open(IconvName(to), IconvName(from));
    if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  std::array<std::array<iconv_t, 3>, 3> cd_{
      {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}}};
};

// Room enough for n bytes converted: GBK never takes more bytes than the
// UTF-8 or UTF-16 form it comes from, UTF-16 at most twice the bytes, and
// UTF-8 from UTF-16 at most one and a half times. Replacements are appended
// on their own; the converter asks for more room should it need it.
size_t OutputBound(size_t n, Encoding to) {
  switch (to) {
    case Encoding::kGbk: return n + 8;
    case Encoding::kUtf16Le: return n * 2 + 8;
    case Encoding::kUtf8: return n + n / 2 + 8;
  }
  return n * 4 + 8;
}

// Converts a run that holds no ASCII shortcut, appending to out.
void ConvertRun(iconv_t cd, std::string_view in, Encoding from, Encoding to, std::string* out) {
  size_t pos = 0;
  while (pos < in.size()) {
    // At most 64 KB more at a time: after each invalid character the rest
    // is tried again, and room for all of it each time would make a page
    // full of them cost quadratic time.
    const size_t base = out->size();
    out->resize(base + std::min<size_t>(OutputBound(in.size() - pos, to), 64 * 1024));
    char* src = const_cast<char*>(in.data() + pos);
    size_t srcLeft = in.size() - pos;
    char* dst = out->data() + base;
    size_t dstLeft = out->size() - base;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out->resize(static_cast<size_t>(dst - out->data()));
    pos = in.size() - srcLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    // EILSEQ or EINVAL: an invalid or unrepresentable character, or one cut
    // off at the end.
    out->append(Replacement(to));
    pos += SkipAt(in, pos, from);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

thread_local Descriptors t_descriptors;

}  // namespace

std::string IconvConvert(std::string_view in, Encoding from, Encoding to) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = t_descriptors.Get(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.reserve(OutputBound(in.size(), to));
  // The whole input in one run: iconv alone decides where each character
  // starts.
  ConvertRun(cd, in, from, to, &out);
  return out;
}

}  // namespace qv::testing
