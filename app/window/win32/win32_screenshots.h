// Pictures of the Win32 window for the documentation, made by the program
// itself from what the screen shows.
#ifndef QV_APP_WINDOW_WIN32_WIN32_SCREENSHOTS_H_
#define QV_APP_WINDOW_WIN32_WIN32_SCREENSHOTS_H_

#include <windows.h>

#include <functional>
#include <string>

namespace qv {

class Win32Window;

// Saves the screen's pixels under the window (its frame included) as a PNG
// file at path (UTF-8); false when they cannot be had or written.
bool SaveWindowPicture(HWND window, const std::string& path);

// Saves into folder window-win32-start.png once the window is shown,
// window-win32-downloading.png while a picture of the first product is
// being fetched (after a click on 下载, which this makes), and
// window-win32-done.png of the box at the end, which this then answers;
// then closes the window. At another DPI than 96 the names hold it:
// window-win32-192dpi-start.png and so on. done(false) when a picture could not be saved
// or a step did not come within a minute. Runs on a timer of the window's
// thread; window must outlive the steps.
void TakeScreenshots(Win32Window* window, const std::string& folder,
                     std::function<void(bool)> done);

}  // namespace qv

#endif  // QV_APP_WINDOW_WIN32_WIN32_SCREENSHOTS_H_
