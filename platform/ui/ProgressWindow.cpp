#include "platform/ui/ProgressWindow.h"

#include <QApplication>
#include <QWidget>

void CloseProgressWindow(QPointer<QProgressDialog>& progress, bool tookKeyboard, QWidget* owner) {
    if (!progress) return;
    const QWidget* active = QApplication::activeWindow();
    const bool giveBack =
        tookKeyboard && owner != nullptr && (active == nullptr || active == progress);
    progress->hide();
    if (giveBack) owner->window()->activateWindow();
    progress->deleteLater();
    progress.clear();
}
