/*
 * Builds a modeless progress dialog and later takes it down, handing activation back to the
 * owner's window where that is due.
 */
#include "platform/ui/ProgressWindow.h"

#include <QApplication>
#include <QWidget>

#include "platform/AppName.h"
#include "platform/qt/NarrowText.h"

QProgressDialog* MakeProgressWindow(QWidget* owner, const QString& cancel) {
    auto* progress = new QProgressDialog(owner);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setWindowModality(Qt::NonModal);
    progress->setWindowTitle(FromNarrow(ApplicationName()));
    progress->setCancelButtonText(cancel);
    // Left on, these two would reset and hide the dialog once its value reached the maximum.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    return progress;
}

void CloseProgressWindow(QPointer<QProgressDialog>& progress, bool tookKeyboard, QWidget* owner) {
    if (!progress) return;
    // Read before hide(), which can itself change the active window.
    const QWidget* active = QApplication::activeWindow();
    const bool giveBack =
        tookKeyboard && owner != nullptr && (active == nullptr || active == progress);
    progress->hide();
    if (giveBack) owner->window()->activateWindow();
    progress->deleteLater();
    progress.clear();
}
