/*
 * Shows the shell's folder picker. ChooseFolderWithShellDialog enters COM for the thread, and Show
 * does the rest. Show creates an IFileOpenDialog in folder mode and opens it at the nearest
 * existing ancestor of the current path. It listens with the given events only while the dialog is
 * shown, and turns the picked item back into a UTF-8 path with '/'. Releasing frees each COM
 * object on every return path.
 */
#include "app/window/win32/win32_folder_picker.h"

#include <objbase.h>

#include <algorithm>

#include "text/wide_text_win.h"

namespace qv {
namespace {

// Releases a COM object when it goes out of scope.
template <typename T>
struct Releasing {
  // Filled through IID_PPV_ARGS(&x.p). When it stays null, nothing is released.
  T* p = nullptr;
  ~Releasing() {
    if (p != nullptr) p->Release();
  }
};

// The shell item of folder, or of the nearest folder above it that exists.
IShellItem* ExistingFolderItem(std::wstring folder) {
  while (!folder.empty()) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    // For example, "C:\pics\new", which does not exist, is cut to "C:\pics". If that is a folder,
    // it is used.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      IShellItem* item = nullptr;
      if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&item))))
        return item;
      // A folder that exists but cannot become a shell item gives null rather than a folder
      // further up.
      return nullptr;
    }
    const size_t cut = folder.find_last_of(L'\\');
    // Once no backslash is left to cut at, there is no folder to open at.
    if (cut == std::wstring::npos) break;
    folder.resize(cut);
  }
  return nullptr;
}

std::string Show(HWND owner, const std::string& current, IFileDialogEvents* events) {
  Releasing<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // Keeps the dialog's default options and adds the folder-picking ones.
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog.p->SetTitle(L"选择保存图片的文件夹");
  std::string native = current;
  std::replace(native.begin(), native.end(), '/', '\\');
  Releasing<IShellItem> start{ExistingFolderItem(Wide(native))};
  if (start.p != nullptr) dialog.p->SetFolder(start.p);
  DWORD cookie = 0;
  // If Advise fails, the events are dropped, so Unadvise is never called with a cookie that was
  // not issued.
  if (events != nullptr && FAILED(dialog.p->Advise(events, &cookie))) events = nullptr;
  const HRESULT shown = dialog.p->Show(owner);
  // Show is modal, so the events are unadvised only after the dialog has closed.
  if (events != nullptr) dialog.p->Unadvise(cookie);
  // On cancel, Show returns a failing HRESULT, so cancelling also gives an empty string.
  if (FAILED(shown)) return {};  // cancelled too
  Releasing<IShellItem> picked;
  if (FAILED(dialog.p->GetResult(&picked.p))) return {};
  wchar_t* path = nullptr;
  // SIGDN_FILESYSPATH needs a file-system item, and FOS_FORCEFILESYSTEM limits the picks to those.
  if (FAILED(picked.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string folder = Utf8(path);
  ::CoTaskMemFree(path);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

}  // namespace

std::string ChooseFolderWithShellDialog(HWND owner, const std::string& current,
                                        IFileDialogEvents* events) {
  // The picker needs COM on this thread; the program has it already.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Show is a separate function so that its Releasing objects are gone before CoUninitialize runs.
  std::string folder = Show(owner, current, events);
  // When COM was already set up in this apartment, CoInitializeEx returns S_FALSE, which counts as
  // success and still needs balancing. A different threading model fails, and then there is
  // nothing to undo.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return folder;
}

}  // namespace qv
