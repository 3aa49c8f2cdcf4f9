/*
 * Shows the window's modal message boxes as plain text with one relabelled Ok button and, for
 * completion, an optional extra action button. All three public calls go through ShowBox, which
 * first offers the text to a process-wide hook held in a function-local static. While a hook is
 * set, it receives the text and no box appears; SetHook replaces or clears it.
 */
#include "app/window/qt/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace qv {
namespace {

// The static is built on first use, so SetHook works even before any box has been shown.
MessageBoxes::Hook& CurrentHook() {
  static MessageBoxes::Hook hook;
  return hook;
}

// Whether a hook answered in place of the box.
bool Answered(const QString& text, const QString& caption) {
  if (MessageBoxes::Hook hook = CurrentHook()) {  // a copy: the hook may replace itself
    hook(text, caption);
    return true;
  }
  return false;
}

// Returns true when the extra button (if any) was chosen.
bool ShowBox(QMessageBox::Icon icon, const QString& text, const QString& caption,
             const QString& extraButton = QString()) {
  // Under a hook the extra button never counts as chosen, so ShowCompletion then returns false.
  if (Answered(text, caption)) return false;
  QMessageBox box(icon, caption, text, QMessageBox::NoButton);
  // Plain text keeps characters such as < or & in paths shown literally instead of read as markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* extra =
      extraButton.isEmpty() ? nullptr : box.addButton(extraButton, QMessageBox::ActionRole);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  ok->setText(QStringLiteral("确定"));
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  // The null check matters: without an extra button, a box closed with no clicked button would
  // otherwise compare equal.
  return extra != nullptr && box.clickedButton() == extra;
}

}  // namespace

void MessageBoxes::SetHook(Hook hook) { CurrentHook() = std::move(hook); }

void MessageBoxes::Show(const QString& text, const QString& caption) {
  ShowBox(QMessageBox::NoIcon, text, caption);
}

void MessageBoxes::ShowError(const QString& text, const QString& caption) {
  ShowBox(QMessageBox::Critical, text, caption);
}

bool MessageBoxes::ShowCompletion(const QString& text, const QString& caption, bool problem,
                                  bool canOpenFolder) {
  return ShowBox(problem ? QMessageBox::Warning : QMessageBox::NoIcon, text, caption,
                 canOpenFolder ? QStringLiteral("打开文件夹") : QString());
}

}  // namespace qv
