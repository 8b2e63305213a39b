#include "platform/ui/MultiLineEdit.h"

#include <QKeyEvent>
#include <QScrollBar>

MultiLineEdit::MultiLineEdit(bool wantReturn, bool leftScrollBar, QWidget* parent)
    : QPlainTextEdit(parent), m_wantReturn(wantReturn) {
    setTabChangesFocus(true);
    if (leftScrollBar) {
        // The scroll area puts its vertical bar on the left for right-to-left widgets; the
        // text itself stays left-to-right.
        setLayoutDirection(Qt::RightToLeft);
        viewport()->setLayoutDirection(Qt::LeftToRight);
        verticalScrollBar()->setLayoutDirection(Qt::LeftToRight);
        horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        document()->setDefaultTextOption(option);
    }
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !m_wantReturn) {
        event->ignore();  // the dialog issues its OK command
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
