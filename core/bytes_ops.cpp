/*
 * Implements the byte-buffer helpers over std::span views: comparing, joining, 1-based slicing
 * that clamps its arguments, zero-filled buffers, and conversions to text that stop at the first
 * zero byte. ToText builds its string from TextView, so both keep the same cut-off rule.
 */
#include "core/bytes_ops.h"

#include <algorithm>
#include <cstring>

namespace qv {

bool CompareBytes(ByteView a, ByteView b) { return std::ranges::equal(a, b); }

Bytes ConcatBytes(std::initializer_list<ByteView> parts) {
  // Summing the sizes first lets reserve allocate once before the inserts.
  size_t total = 0;
  for (ByteView p : parts) total += p.size();
  Bytes out;
  out.reserve(total);
  for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes BytesLeft(ByteView b, int n) {
  if (n <= 0) return {};
  const size_t k = std::min(b.size(), static_cast<size_t>(n));
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
}

Bytes BytesMid(ByteView b, int start, int n) {
  // Example: start 0 or 1 both give from 0; start 3 on a 5-byte buffer with n 10 gives from 2 and
  // k = min(3, 10) = 3, so bytes 3 to 5.
  const size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= b.size() || n <= 0) return {};
  const size_t k = std::min(b.size() - from, static_cast<size_t>(n));
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + k));
}

Bytes BlankBytes(int n) { return n <= 0 ? Bytes() : Bytes(static_cast<size_t>(n), 0); }

Bytes ToBytes(std::string_view t) { return Bytes(t.begin(), t.end()); }

Text ToText(ByteView b) { return Text(TextView(b)); }

std::string_view TextView(ByteView b) {
  // When there is no zero byte, find returns end, so the view spans the whole buffer.
  const auto zero = std::ranges::find(b, std::uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(b.data()),
                          static_cast<size_t>(zero - b.begin()));
}

}  // namespace qv
