// Writing what a script reads (the summaries, the dry run's list, the
// JSON Lines) so that a lost line is noticed: a full disk, a closed pipe;
// and the messages of the error stream, each in one piece.
#ifndef QV_APP_CLI_OUTPUT_STREAM_H_
#define QV_APP_CLI_OUTPUT_STREAM_H_

#include <cstdio>
#include <string_view>

namespace qv {

// Writes text to out and flushes it. Returns 0, or the errno of the
// failure (EIO when the system gave none); a stream whose error flag is set
// already fails again. On Windows the text goes out in one call: one
// WriteConsoleW on a console, one write of its bytes elsewhere
// (output_stream_win.cpp).
int WriteOutput(std::FILE* out, std::string_view text);

}  // namespace qv

#endif  // QV_APP_CLI_OUTPUT_STREAM_H_
