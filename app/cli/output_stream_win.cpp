#include "app/cli/output_stream.h"

#include <io.h>

#include <cerrno>

#include "app/cli/console_win.h"

namespace qv {

int WriteOutput(std::FILE* out, std::string_view text) {
  errno = 0;
  if (std::ferror(out) != 0) return EIO;
  // Whatever the stream holds goes first; then the text in one piece, past
  // the C runtime, whose unbuffered streams write a byte at a time.
  if (std::fflush(out) != 0) return errno != 0 ? errno : EIO;
  return win::WriteMessage(win::SystemConsole(), ::_fileno(out), text);
}

}  // namespace qv
