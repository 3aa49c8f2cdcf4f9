/*
 * Keeps the three remembered choices in a QSettings INI file, reading each with a default and
 * writing each change straight to disk with sync. The base folder crosses between std::string and
 * QString through QFile's file-name encoding in both directions.
 */
#include "app/window/qt/qt_settings_store.h"

#include <QByteArray>
#include <QFile>

namespace qv {
namespace {

const QString kBaseFolderKey = QStringLiteral("baseFolder");
const QString kSkipExistingKey = QStringLiteral("skipExisting");
const QString kSkipCertificateChecksKey = QStringLiteral("skipCertificateChecks");

}  // namespace

// An empty file name selects the per-user INI named by organization and application; otherwise the
// given path is used.
QtSettingsStore::QtSettingsStore(const QString& file)
    : settings_(file.isEmpty() ? std::make_unique<QSettings>(
                                     QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("qvpics"), QStringLiteral("qvpics"))
                               : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

std::string QtSettingsStore::BaseFolder() const {
  // A missing key yields an empty QString, so an empty std::string.
  return QFile::encodeName(settings_->value(kBaseFolderKey).toString()).toStdString();
}

bool QtSettingsStore::SkipExisting() const {
  return settings_->value(kSkipExistingKey, false).toBool();
}

bool QtSettingsStore::SkipCertificateChecks() const {
  return settings_->value(kSkipCertificateChecksKey, false).toBool();
}

void QtSettingsStore::SaveBaseFolder(const std::string& folder) {
  settings_->setValue(kBaseFolderKey, QFile::decodeName(QByteArray::fromStdString(folder)));
  // sync writes the file now rather than when the QSettings object is destroyed.
  settings_->sync();
}

void QtSettingsStore::SaveSkipExisting(bool skip) {
  settings_->setValue(kSkipExistingKey, skip);
  settings_->sync();
}

void QtSettingsStore::SaveSkipCertificateChecks(bool skip) {
  settings_->setValue(kSkipCertificateChecksKey, skip);
  settings_->sync();
}

}  // namespace qv
