// The window's DPI and what follows from it: sizes scaled from 96 DPI, the
// frame around a client area and the system's message font. The calls that
// take a DPI (Windows 10 1607 and later) are looked up at run time; older
// systems get the system DPI.
#ifndef QV_APP_WINDOW_WIN32_WIN32_DPI_H_
#define QV_APP_WINDOW_WIN32_WIN32_DPI_H_

#include <windows.h>

namespace qv {

// The DPI window is shown at.
UINT DpiOfWindow(HWND window);

// value, in pixels at 96 DPI, at dpi.
inline int Scaled(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), 96); }

// Grows client to the window's outer rectangle at dpi.
void AdjustFrameForDpi(RECT* client, DWORD style, DWORD extendedStyle, UINT dpi);

// The system's message font (NONCLIENTMETRICS lfMessageFont) at dpi.
LOGFONTW MessageFontAt(UINT dpi);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_DPI_H_
