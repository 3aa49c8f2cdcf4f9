// The window's remembered choices in an INI file through QSettings: the
// keys baseFolder (a folder as Qt names it), skipExisting and
// skipCertificateChecks.
#ifndef QV_APP_WINDOW_QT_QT_SETTINGS_STORE_H_
#define QV_APP_WINDOW_QT_QT_SETTINGS_STORE_H_

#include <QSettings>
#include <QString>
#include <memory>
#include <string>

#include "app/window/controller/settings_store.h"

namespace qv {

class QtSettingsStore : public SettingsStore {
 public:
  // file: the INI file; empty: qvpics/qvpics.ini in the user's
  // configuration folder ($XDG_CONFIG_HOME, else ~/.config).
  explicit QtSettingsStore(const QString& file = QString());

  std::string BaseFolder() const override;
  bool SkipExisting() const override;
  bool SkipCertificateChecks() const override;
  void SaveBaseFolder(const std::string& folder) override;
  void SaveSkipExisting(bool skip) override;
  void SaveSkipCertificateChecks(bool skip) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_QT_SETTINGS_STORE_H_
