/*
 * Writes through stdio and flushes at once, so a full disk or a closed pipe fails this very call.
 */
#include "app/cli/output_stream.h"

#include <cerrno>

namespace qv {

int WriteOutput(std::FILE* out, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool flushed = std::fflush(out) == 0;
  if (written && flushed && std::ferror(out) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace qv
