// The folder picker of 更改…: the shell's modern one (IFileOpenDialog
// picking folders), opening at the folder in use.
#ifndef QV_APP_WINDOW_WIN32_WIN32_FOLDER_PICKER_H_
#define QV_APP_WINDOW_WIN32_WIN32_FOLDER_PICKER_H_

#include <windows.h>
// After windows.h, whose types it uses.
#include <shobjidl.h>

#include <string>

namespace qv {

// Shows the picker over owner, at current (UTF-8, '/' or '\'), or at the
// nearest folder above it that exists. Returns the folder picked (UTF-8,
// '/'), or empty when cancelled or when there is no such picker. events,
// when given, is told what the picker does (IFileDialog::Advise).
std::string ChooseFolderWithShellDialog(HWND owner, const std::string& current,
                                        IFileDialogEvents* events = nullptr);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_FOLDER_PICKER_H_
