// The window's modal message boxes, with a seam for tests.
//
// The boxes run on the window's thread and return when they have been
// closed. Their buttons read in Chinese whether or not Qt's own
// translations are loaded. A test installs a hook to answer in place of a
// person: while it is set, no box appears and the hook gets the text and
// caption instead; the box counts as closed with 确定 when the hook returns.
#ifndef QV_APP_WINDOW_QT_MESSAGE_BOXES_H_
#define QV_APP_WINDOW_QT_MESSAGE_BOXES_H_

#include <QString>
#include <functional>

namespace qv {

class MessageBoxes {
 public:
  using Hook = std::function<void(const QString& text, const QString& caption)>;

  // An empty hook brings the real boxes back.
  static void SetHook(Hook hook);

  // text under caption, one 确定 button, no icon, no owner
  // (application-modal).
  static void Show(const QString& text, const QString& caption);

  // As Show, with the error icon.
  static void ShowError(const QString& text, const QString& caption);

  // The box at the end of a download: as Show, with the warning icon when
  // problem is set, and an 打开文件夹 button before 确定 when canOpenFolder.
  // Returns true when 打开文件夹 was chosen.
  static bool ShowCompletion(const QString& text, const QString& caption, bool problem,
                             bool canOpenFolder);
};

}  // namespace qv

#endif  // QV_APP_WINDOW_QT_MESSAGE_BOXES_H_
