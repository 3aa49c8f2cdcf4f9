/*
 * Implements the helpers both request routines share: clamping a method to the verb table,
 * appending default header lines whose label is absent, pulling cookie pairs out of Set-Cookie
 * lines, and reading a status code. Each is a standalone function over text, with no shared state.
 */
#include "web/request_common.h"

#include "core/text_ops.h"
#include "text/text_between.h"
#include "web/headers.h"

namespace qv {

RequestMethod ClampMethod(RequestMethod method) {
  const int index = static_cast<int>(method);
  // Both -1 and 8 become kGet, so MethodVerb never indexes outside the eight-entry table.
  return index < 0 || index > 7 ? RequestMethod::kGet : method;
}

void AppendDefaultHeaders(Text* headers, std::initializer_list<DefaultHeaderLine> defaults,
                          RequestMethod method) {
  const auto appendMissing = [headers](const DefaultHeaderLine& d) {
    // The search covers lines added by earlier defaults, so a label given twice in defaults is
    // appended once.
    if (FindText(*headers, d.label, std::nullopt, true) == -1) *headers += Text(kCrlf) + d.line;
  };
  for (const DefaultHeaderLine& d : defaults) appendMissing(d);
  // The form Content-Type comes after the caller's defaults, so a Content-Type default or caller
  // line keeps precedence.
  if (method == RequestMethod::kPost) {
    appendMissing({"Content-Type:", "Content-Type: application/x-www-form-urlencoded"});
  }
}

Text CollectResponseCookies(std::string_view headerBlock) {
  Text cookies;
  for (const Text& line : SplitText(headerBlock, kCrlf)) {
    if (CompareText(TextBefore(line, ": "), "Set-Cookie") != 0) continue;
    // Attributes after the first ";" (path, expiry) are dropped.
    const Text item = FindText(line, ";") != -1
                          ? TrimBothEnds(TextBetween(line, "Set-Cookie:", ";"))
                          : TrimBothEnds(ReplaceSubtext(line, "Set-Cookie:", "", std::nullopt,
                                                        std::nullopt, false));
    // "Set-Cookie: a=1; Path=/" gives "a=1" and "Set-Cookie: b=2" gives "b=2"; each is followed by
    // "; ", building "a=1; b=2; ".
    cookies += item;
    cookies += "; ";
  }
  // Cuts that final separator; with no cookie lines the result stays empty.
  if (TextRight(cookies, 2) == "; ")
    cookies = TextLeft(cookies, static_cast<int>(cookies.size()) - 2);
  return cookies;
}

int StatusOfStatusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  int status = 0;
  // Reads at most three digits after the first blank and stops at a non-digit: "HTTP/1.1 404 Not
  // Found" gives 404, "HTTP/2 20x" gives 20.
  for (std::size_t i = blank + 1; i < line.size() && i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') break;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

}  // namespace qv
