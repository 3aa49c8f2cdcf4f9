#include "app/window/win32/win32_settings_store.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "text/wide_text_win.h"

namespace qv {
namespace {

constexpr wchar_t kSection[] = L"General";

// %APPDATA%\qvpics\qvpics.ini, its folder made when missing; empty when
// Windows names no such folder.
std::wstring DefaultSettingsFile() {
  PWSTR roaming = nullptr;
  std::wstring file;
  if (SUCCEEDED(
          ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
    const std::wstring folder = std::wstring(roaming) + L"\\qvpics";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    file = folder + L"\\qvpics.ini";
  }
  ::CoTaskMemFree(roaming);
  return file;
}

}  // namespace

Win32SettingsStore::Win32SettingsStore(const std::string& file)
    : file_(file.empty() ? DefaultSettingsFile() : Wide(file)) {}

std::wstring Win32SettingsStore::Read(const wchar_t* key) const {
  if (file_.empty()) return {};
  std::vector<wchar_t> value(32768, L'\0');
  const DWORD length = ::GetPrivateProfileStringW(kSection, key, L"", value.data(),
                                                  static_cast<DWORD>(value.size()), file_.c_str());
  return std::wstring(value.data(), length);
}

void Win32SettingsStore::Write(const wchar_t* key, const std::wstring& value) {
  if (file_.empty()) return;
  // A new file starts with the UTF-16 byte order mark: Windows then keeps
  // it in UTF-16, so a folder of any name survives; without one it would
  // be written in the ANSI code page.
  const HANDLE fresh = ::CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fresh != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(fresh, "\xFF\xFE", 2, &written, nullptr);
    ::CloseHandle(fresh);
  }
  ::WritePrivateProfileStringW(kSection, key, value.c_str(), file_.c_str());
}

std::string Win32SettingsStore::BaseFolder() const { return Utf8(Read(L"baseFolder")); }

bool Win32SettingsStore::SkipExisting() const { return Read(L"skipExisting") == L"true"; }

bool Win32SettingsStore::SkipCertificateChecks() const {
  return Read(L"skipCertificateChecks") == L"true";
}

void Win32SettingsStore::SaveBaseFolder(const std::string& folder) {
  Write(L"baseFolder", Wide(folder));
}

void Win32SettingsStore::SaveSkipExisting(bool skip) {
  Write(L"skipExisting", skip ? L"true" : L"false");
}

void Win32SettingsStore::SaveSkipCertificateChecks(bool skip) {
  Write(L"skipCertificateChecks", skip ? L"true" : L"false");
}

}  // namespace qv
