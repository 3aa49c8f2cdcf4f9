/*
 * Bridges UTF-8 and Windows wide strings through ConvertEncoding's UTF-16LE bytes, copied straight
 * into wchar_t units. It also reads the arguments from the wide command line.
 */
#include "text/wide_text_win.h"

#ifdef _WIN32

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstring>

#include "text/convert_encoding.h"

namespace qv {

std::wstring Wide(std::string_view utf8) {
  const std::string units = ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kUtf16Le);
  std::wstring wide(units.size() / 2, L'\0');
  // The copy relies on wchar_t being one little-endian 16-bit unit on Windows, matching UTF-16LE
  // byte for byte.
  std::memcpy(wide.data(), units.data(), wide.size() * 2);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  return ConvertEncoding(
      std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * 2),
      Encoding::kUtf16Le, Encoding::kUtf8);
}

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Starts at 1 to skip the program name. A null result from CommandLineToArgvW yields no
  // arguments.
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace qv

#endif  // _WIN32
