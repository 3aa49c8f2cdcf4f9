/*
 * Finds the window's DPI and scales frames and the message font to it. The per-DPI user32
 * functions are looked up by name at run time, once each, into function-local statics. When a
 * function is missing or its call fails, each caller falls back to the classic call, which works
 * at the system DPI, and rescales where needed.
 */
#include "app/window/win32/win32_dpi.h"

namespace qv {
namespace {

// A function of user32 by name, or null where this Windows has none.
template <typename Function>
Function User32(const char* name) {
  // user32 is only looked up here, not loaded. The cast through void* turns the FARPROC into the
  // requested function-pointer type.
  const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

UINT SystemDpi() {
  const HDC screen = ::GetDC(nullptr);
  // The screen's vertical pixels per inch. 96 is used when the device reports nothing usable.
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT DpiOfWindow(HWND window) {
  using Call = UINT(WINAPI*)(HWND);
  // A static, so the lookup runs once, and its initialisation is thread-safe under C++11.
  static const Call call = User32<Call>("GetDpiForWindow");
  const UINT dpi = call != nullptr ? call(window) : 0;
  // GetDpiForWindow returns 0 for a window it cannot use, and that case also falls back to the
  // system DPI.
  return dpi != 0 ? dpi : SystemDpi();
}

void AdjustFrameForDpi(RECT* client, DWORD style, DWORD extendedStyle, UINT dpi) {
  using Call = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const Call call = User32<Call>("AdjustWindowRectExForDpi");
  // The classic call sizes the frame at the system DPI.
  if (call == nullptr || !call(client, style, FALSE, extendedStyle, dpi)) {
    ::AdjustWindowRectEx(client, style, FALSE, extendedStyle);
  }
}

LOGFONTW MessageFontAt(UINT dpi) {
  using Call = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  static const Call call = User32<Call>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  // cbSize must be set before either call, or both fail.
  metrics.cbSize = sizeof metrics;
  if (call != nullptr && call(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return metrics.lfMessageFont;
  }
  // Given at the system DPI: scaled to dpi.
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW font = metrics.lfMessageFont;
    // For example, a height of -12 at a system DPI of 96 becomes MulDiv(-12, 144, 96) = -18 at 144
    // DPI.
    font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    return font;
  }
  LOGFONTW font{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  // The last resort is the stock GUI font, scaled as if it were given at 96 DPI.
  font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), 96);
  return font;
}

}  // namespace qv
