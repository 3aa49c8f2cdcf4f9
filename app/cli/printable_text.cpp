/*
 * Makes text from outside safe to print and measures it in terminal columns. PrintableText walks
 * the text one UTF-8 sequence at a time, where Utf8SequenceLength gives 0 for a byte that starts
 * no valid sequence, and escapes whatever could steer a terminal. PrintablePath and ShownPath
 * apply it name by name between separators. DisplayWidth and FitToColumns expect PrintableText
 * output and count one or two columns per character through IsWide.
 */
#include "app/cli/printable_text.h"

#include <cstdio>

#include "app/cli/platform.h"
#include "text/utf8.h"

namespace qv {
namespace {

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// These code-point ranges are drawn two columns wide; every other character counts as one.
bool IsWide(unsigned cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The width of the character at text[at] of length n.
int CharWidth(std::string_view text, size_t at, size_t n) {
  return IsWide(Utf8CodePoint(text, at, n)) ? 2 : 1;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = Byte(text, i);
    const size_t n = Utf8SequenceLength(text, i);
    // A two-byte sequence always encodes U+0080 or above, so a value below 0xA0 is a C1 control:
    // "\xC2\x9B" comes out as two byte escapes.
    const bool c1Control = n == 2 && Utf8CodePoint(text, i, n) < 0xA0;
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (n == 0 || c < 0x20 || c == 0x7F || c1Control) {
      // An invalid byte is escaped on its own, so the byte after it is judged afresh; a control
      // character has its whole sequence escaped.
      const size_t count = n == 0 ? 1 : n;
      for (size_t k = 0; k < count; ++k) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", Byte(text, i + k));
        out += buf;
      }
      i += count;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string PrintablePath(std::string_view path, char separator) {
  std::string out;
  std::size_t start = 0;
  // The loop runs one past the end so that the last name is emitted. An empty path gives one empty
  // name, and so "".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && !(separator == '\\' && path[i] == '\\')) continue;
    out += PrintableText(path.substr(start, i - start));
    if (i < path.size()) out += separator;
    start = i + 1;
  }
  return out;
}

std::string ShownPath(std::string_view path) { return PrintablePath(path, ShownPathSeparator()); }

std::string ShownPicture(std::string_view folder, std::string_view name) {
  return std::string(folder) + ShownPathSeparator() + PrintableText(name);
}

int DisplayWidth(std::string_view printable) {
  int width = 0;
  for (size_t i = 0; i < printable.size();) {
    const size_t n = Utf8SequenceLength(printable, i);
    if (n == 0) {  // not a PrintableText result; count the byte
      ++width;
      ++i;
      continue;
    }
    width += CharWidth(printable, i, n);
    i += n;
  }
  return width;
}

std::string_view FitToColumns(std::string_view printable, int columns) {
  int width = 0;
  size_t i = 0;
  while (i < printable.size()) {
    const size_t n = Utf8SequenceLength(printable, i);
    const size_t step = n == 0 ? 1 : n;
    const int w = n == 0 ? 1 : CharWidth(printable, i, n);
    // A character that does not fit ends the cut whole: "主图abc" in 3 columns takes 主 (2 columns),
    // then 图 would reach 4, so only "主" is returned.
    if (width + w > columns) break;
    width += w;
    i += step;
  }
  return printable.substr(0, i);
}

}  // namespace qv
