// The program's paths and the file system's.
//
// A path inside the program is GBK text whose folders are joined with
// backslashes (RunDirectory() + "\\imgs\\" + name). The file system takes
// UTF-8 with '/' between folders. The text is converted to UTF-8 first and
// the separators are swapped after, so a backslash that is the second byte
// of a two-byte GBK character (0x95 0x5C is one character) stays inside it.
// Both '\' and '/' separate folders; a name holding a backslash of its own
// cannot be expressed. Invalid GBK bytes become U+FFFD in the name, as every
// conversion in the program does; a character that GBK could not hold has
// already become '?' and is refused below.
//
// Names are refused as the Windows file functions refuse them, so that the
// downloader skips the same files it always skipped (a picture address with
// a query string, for one): the characters " * < > ? | and the control
// bytes 1 to 31. '*' and '?' are also FileExists's wildcards.
#ifndef QV_FILEIO_PATH_H_
#define QV_FILEIO_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "core/types.h"
#include "fileio/save_error.h"

namespace qv {

// Whether a name may not hold c, as the Windows file functions refuse it:
// the control bytes 1 to 31 and " * < > ? | (separators are not counted).
bool IsRefusedNameCharacter(unsigned char c);

// `path` in UTF-8 with every separator made '/'. Nothing is checked.
std::string PathToUtf8(std::string_view path);

// A file-system path as the program's text: GBK with '\' separators. A
// character GBK lacks, or an invalid UTF-8 byte, becomes '?'.
Text PathFromUtf8(std::string_view native);

enum class Wildcards {
  kRefused,            // every name must be a plain name
  kAllowedInLastName,  // '*' and '?' may stand in the last name
};

// kSaveOk when `native` may go to the file system, else kNameNotAllowed
// with the errno that says why:
//   ENOENT        it is empty;
//   ENAMETOOLONG  it has PATH_MAX bytes or more, or a name over NAME_MAX;
//   EINVAL        it holds a zero byte or a refused character.
SaveStatus CheckNativePath(std::string_view native, Wildcards wildcards);

// PathToUtf8 and CheckNativePath in one: stores the file-system path in
// *native and returns kSaveOk, or returns the check's failure and leaves
// *native alone.
SaveStatus ToNativePath(std::string_view path, std::string* native,
                        Wildcards wildcards = Wildcards::kRefused);

// `native` (UTF-8) as a std::filesystem path. A path built from a plain
// std::string is read in the ANSI code page on Windows, byte by byte; this
// one is read as UTF-8 everywhere.
std::filesystem::path FileSystemPath(std::string_view native);

// The UTF-8 text of a std::filesystem path, with '/' separators.
std::string FileSystemText(const std::filesystem::path& path);

// What decides whether two file-system names are one file: the name itself
// on POSIX; on Windows, whose file systems ignore letter case, the name in
// capitals, so "A.jpg" and "a.JPG" give one key.
std::string SameFileKey(std::string_view native);

// Whether the UTF-8 name matches the pattern as a directory search matches:
// '*' stands for any run of characters, '?' for exactly one character (not
// one byte); every other character only for itself, case included, as the
// file system compares names. An invalid UTF-8 byte counts as one character.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace qv

#endif  // QV_FILEIO_PATH_H_
