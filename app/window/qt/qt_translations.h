// Qt's own texts (standard buttons, file dialogs, the address box's menu)
// in Chinese, as the rest of the window.
#ifndef QV_APP_WINDOW_QT_QT_TRANSLATIONS_H_
#define QV_APP_WINDOW_QT_QT_TRANSLATIONS_H_

namespace qv {

// Loads qtbase_zh_CN from Qt's translations folder into the running
// application, once. False when it could not be loaded (the package with
// Qt's translations is missing); Qt's texts then stay in English.
// REQUIRES: a QCoreApplication exists.
bool InstallQtTranslations();

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_QT_TRANSLATIONS_H_
