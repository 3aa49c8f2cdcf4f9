// The name a screen reader says for a control that has no label of its
// own to give it (Microsoft Active Accessibility): the control's standard
// accessible object, with that name.
#ifndef QV_APP_WINDOW_WIN32_WIN32_ACCESSIBLE_NAME_H_
#define QV_APP_WINDOW_WIN32_WIN32_ACCESSIBLE_NAME_H_

#include <windows.h>

#include <string>

namespace qv {

// From now until control is destroyed, it is named name.
void SetAccessibleName(HWND control, const std::wstring& name);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_ACCESSIBLE_NAME_H_
