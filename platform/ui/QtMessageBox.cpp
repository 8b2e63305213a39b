#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/ui/ElideText.h"
#include "platform/ui/NarrowText.h"

void ShowQtMessageBox(QWidget* owner, const std::string& caption, const std::string& text) {
    // A step running on a worker asks its question on the window's thread, and waits for it.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, &caption, &text] { ShowQtMessageBox(owner, caption, text); },
            Qt::BlockingQueuedConnection);
        return;
    }
    QMessageBox box(QMessageBox::Warning, FromNarrow(caption), QString(), QMessageBox::Ok, owner);
    // A long name would push the box past the screen: it is shortened, the sentence wraps.
    box.setText(ElideLongWords(FromNarrow(text), box.font(), WidestLineOnScreen(box)));
    // The text may carry a typed name: never read it as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A busy cursor belongs to the work, not to the question it asks.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
}
