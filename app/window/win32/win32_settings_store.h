// The window's remembered choices on Windows: an INI file (section
// [General], keys baseFolder, skipExisting and skipCertificateChecks) kept
// in UTF-16, so that a folder of any name survives.
#ifndef QV_APP_WINDOW_WIN32_WIN32_SETTINGS_STORE_H_
#define QV_APP_WINDOW_WIN32_WIN32_SETTINGS_STORE_H_

#include <string>

#include "app/window/controller/settings_store.h"

namespace qv {

class Win32SettingsStore : public SettingsStore {
 public:
  // file: the INI file (UTF-8 path); empty: %APPDATA%\qvpics\qvpics.ini,
  // its folder made when missing. When there is none either, nothing is
  // read or saved.
  explicit Win32SettingsStore(const std::string& file = {});

  std::string BaseFolder() const override;
  bool SkipExisting() const override;
  bool SkipCertificateChecks() const override;
  void SaveBaseFolder(const std::string& folder) override;
  void SaveSkipExisting(bool skip) override;
  void SaveSkipCertificateChecks(bool skip) override;

 private:
  std::wstring Read(const wchar_t* key) const;
  void Write(const wchar_t* key, const std::wstring& value);

  std::wstring file_;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_SETTINGS_STORE_H_
