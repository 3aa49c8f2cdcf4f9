// What the two request routines share: the method table, the default agent,
// the default header lines and the reading of response cookies.
#ifndef QV_WEB_REQUEST_COMMON_H_
#define QV_WEB_REQUEST_COMMON_H_

#include <initializer_list>
#include <string_view>

#include "core/types.h"

namespace qv {

// A request's method, by its index in kHttpMethods. It may hold any int:
// a value outside the table stands for GET.
enum class RequestMethod : int { kGet, kPost, kHead, kPut, kOptions, kDelete, kTrace, kConnect };

// Request verbs by method index.
inline constexpr std::string_view kHttpMethods[] = {"GET",     "POST",   "HEAD",  "PUT",
                                                    "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// The agent both request routines announce unless the caller names one.
inline constexpr std::string_view kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

inline constexpr std::string_view kCrlf = "\r\n";

// method, or kGet when it is outside the table.
RequestMethod ClampMethod(RequestMethod method);

// The verb of a method inside the table (ClampMethod's result).
inline std::string_view MethodVerb(RequestMethod method) {
  return kHttpMethods[static_cast<int>(method)];
}

// A header line added when its label is missing.
struct DefaultHeaderLine {
  std::string_view label;
  Text line;
};

// Appends CRLF and the line of every default whose label occurs nowhere in
// *headers (letter case ignored), in order, each test seeing the lines
// appended before it. A POST also gets the form Content-Type line.
void AppendDefaultHeaders(Text* headers, std::initializer_list<DefaultHeaderLine> defaults,
                          RequestMethod method);

// The status of a response's status line ("HTTP/1.1 404 Not Found", or a
// header block that starts with one): the digits, at most three, after the
// first blank; 0 when the text does not start with "HTTP/".
int StatusOfStatusLine(std::string_view line);

// The cookies set by the "Set-Cookie: " lines of a CRLF-separated header
// block, each as the trimmed text up to its first ";", joined by "; ". Lines
// whose label differs in letter case or lacks the blank after the colon
// are ignored.
Text CollectResponseCookies(std::string_view headerBlock);

}  // namespace qv

#endif  // QV_WEB_REQUEST_COMMON_H_
