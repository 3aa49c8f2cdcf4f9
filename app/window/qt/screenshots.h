// Pictures of the window for the documentation, made by the program itself.
#ifndef QV_APP_WINDOW_QT_SCREENSHOTS_H_
#define QV_APP_WINDOW_QT_SCREENSHOTS_H_

#include <QString>
#include <functional>

namespace qv {

class MainWindow;

// Saves into folder, as PNG files: window-start.png once the window is
// shown, window-downloading.png while a picture of the first product is
// being fetched (after a click on 下载, which this makes), and
// window-done.png of the box at the end, which this answers with 确定; then
// closes the window. done(false) when a picture could not be saved or a step
// did not come within a minute. window must outlive the steps.
void TakeScreenshots(MainWindow* window, const QString& folder, std::function<void(bool)> done);

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_SCREENSHOTS_H_
