#include "app/window/qt/window_icon.h"

#include <QPixmap>

// The resource lives in a static library: registering it here keeps the
// linker from dropping it. Q_INIT_RESOURCE works only in the global
// namespace.
static void RegisterIconResource() { Q_INIT_RESOURCE(window_icon); }

namespace qv {

QIcon WindowIcon() {
  static const bool registered = (RegisterIconResource(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/icons/qvpics.svg"));
}

}  // namespace qv
