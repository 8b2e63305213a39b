#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include "platform/qt/NarrowText.h"
#include "platform/ui/ElideText.h"

void ShowQtMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                      BoxModality modality) {
    QMessageBox box(QMessageBox::Warning, FromNarrow(caption), QString(), QMessageBox::Ok, owner);
    // A long name would push the box past the screen: it is shortened, the sentence wraps.
    box.setText(ElideLongWords(FromNarrow(text), box.font(), WidestLineOnScreen(box)));
    // The text may carry a typed name: never read it as markup.
    box.setTextFormat(Qt::PlainText);
    // A busy cursor belongs to the work, not to the question it asks.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    if (modality == BoxModality::application) {
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        // exec() would make it modal, and a modal box keeps a close request from the window
        // below it: this loop waits for the answer instead.
        box.setWindowModality(Qt::NonModal);
        QEventLoop answered;
        QObject::connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
        box.show();
        answered.exec(QEventLoop::DialogExec);
    }
    QApplication::restoreOverrideCursor();
}
