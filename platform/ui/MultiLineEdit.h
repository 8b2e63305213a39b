#pragma once

#include <QPlainTextEdit>

class QKeyEvent;

// A multi-line edit box as a dialog template describes it: without "want return" Enter is left
// to the dialog, Tab always moves the focus, and the vertical scroll bar may stand at the left.
class MultiLineEdit : public QPlainTextEdit {
public:
    MultiLineEdit(bool wantReturn, bool leftScrollBar, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_wantReturn;
};
