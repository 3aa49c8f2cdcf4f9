// Where the window keeps the user's choices between runs. Each toolkit
// stores them its own way (an INI file through QSettings; a UTF-16 INI file
// on Windows). Paths are UTF-8 with '/'.
#ifndef QV_APP_WINDOW_CONTROLLER_SETTINGS_STORE_H_
#define QV_APP_WINDOW_CONTROLLER_SETTINGS_STORE_H_

#include <string>

namespace qv {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The folder chosen with 更改…; "" when none was.
  virtual std::string BaseFolder() const = 0;
  // The "跳过已存在的图片" box; false when never ticked.
  virtual bool SkipExisting() const = 0;
  // The "不检查证书（不安全）" box; false when never ticked.
  virtual bool SkipCertificateChecks() const = 0;

  // Each saves its own choice only, at once.
  virtual void SaveBaseFolder(const std::string& folder) = 0;
  virtual void SaveSkipExisting(bool skip) = 0;
  virtual void SaveSkipCertificateChecks(bool skip) = 0;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_CONTROLLER_SETTINGS_STORE_H_
