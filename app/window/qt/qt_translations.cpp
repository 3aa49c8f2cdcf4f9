/*
 * Installs Qt's Chinese translations once per application, remembering the translator through a
 * guarded pointer.
 */
#include "app/window/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace qv {

bool InstallQtTranslations() {
  // Owned by the application: gone with it.
  static QPointer<QTranslator> installed;
  // The QPointer turns null when the application deletes its child translator, so a later
  // application loads again.
  if (installed) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

}  // namespace qv
