// The program's icon (dist/icons/qvpics.svg, compiled into the program).
#ifndef QV_APP_WINDOW_QT_WINDOW_ICON_H_
#define QV_APP_WINDOW_QT_WINDOW_ICON_H_

#include <QIcon>

namespace qv {

// The icon; a null icon when Qt's SVG plugins are missing.
QIcon WindowIcon();

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_WINDOW_ICON_H_
