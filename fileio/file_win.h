// What the Windows file layer shares inside fileio: long wide paths made
// from UTF-8, Windows error codes as errno values, and the C runtime's
// descriptors that carry the layer's handles through the int-based
// interfaces (file_system.h, SafeFolder::fd()).
#ifndef QV_FILEIO_FILE_WIN_H_
#define QV_FILEIO_FILE_WIN_H_

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

#include "fileio/save_error.h"
#include "text/wide_text_win.h"

namespace qv::win {

// `utf8` (a file-system path, '/' or '\' between names) as an absolute
// wide path in the long form (\\?\C:\..., \\?\UNC\server\share\...), so
// that paths beyond 260 characters work; relative paths are taken from the
// current folder. Empty when the path cannot be made absolute.
std::wstring LongPath(std::string_view utf8);

// `folder` (a long path) and one name below it.
std::wstring Child(const std::wstring& folder, std::string_view name);

// The errno value a Windows error code stands for (EIO when none fits).
int ErrnoFrom(DWORD error);
// The failure of the call that just failed (GetLastError).
SaveStatus LastFailure();

// A descriptor that owns `handle` (closed with it), or -1 (and the handle
// closed) when the C runtime has none left.
int DescriptorFor(HANDLE handle);
// The handle of a descriptor of DescriptorFor, or INVALID_HANDLE_VALUE.
HANDLE HandleOf(int fd);
// Closes the descriptor and its handle.
void CloseDescriptor(int fd);

}  // namespace qv::win

#endif  // _WIN32
#endif  // QV_FILEIO_FILE_WIN_H_
