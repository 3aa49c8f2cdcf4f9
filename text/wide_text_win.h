// UTF-8 and the wide strings of the Windows API (UTF-16, one unit per
// wchar_t there), through the program's own converter: an invalid sequence
// becomes U+FFFD, never an exception. Windows only.
#ifndef QV_TEXT_WIDE_TEXT_WIN_H_
#define QV_TEXT_WIDE_TEXT_WIN_H_

#ifdef _WIN32

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The program's arguments after its name, in UTF-8. Read from the wide
// command line: argv holds them in the ANSI code page, which loses every
// character outside it.
std::vector<std::string> Utf8Arguments();

}  // namespace qv

#endif  // _WIN32
#endif  // QV_TEXT_WIDE_TEXT_WIN_H_
