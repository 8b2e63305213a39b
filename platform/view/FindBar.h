#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/text/SearchPattern.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The find bar along the bottom of a content box: a field, next and previous, whether case
// matters and whether the field is a regular expression, a close button, and what the last
// search said. Every key that reaches it stays in it, so Enter and Escape never reach the
// dialog: Enter asks for the next match, Shift+Enter the previous one, Escape asks to close.
class FindBar : public QWidget {
    Q_OBJECT

public:
    // The program's texts for the bar.
    struct Texts {
        QString field;  // what a screen reader calls the field
        QString next;
        QString previous;
        QString matchCase;
        QString regex;
        QString close;
    };

    explicit FindBar(const Texts& texts, QWidget* parent = nullptr);

    // What the field asks for, in UTF-8.
    SearchQuery Query() const;
    // Puts the focus in the field, its text selected.
    void FocusField();
    // What the last search said, or how far it has got; empty for nothing.
    void SetStatus(const QString& text);
    // Where the caret is, as the box's owner words it.
    void SetPosition(const QString& text);

    // One row where the box is wide enough for it, two where it is not.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void findRequested(bool backward);
    void closeRequested();
    void goToLineRequested();
    // The field's text or an option changed.
    void queryEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int oneRowWidth() const;

    QHBoxLayout* m_top = nullptr;  // owned by the bar's layout
    QPointer<QWidget> m_details;
    QPointer<QToolButton> m_close;
    QPointer<QLineEdit> m_field;
    QPointer<QCheckBox> m_matchCase;
    QPointer<QCheckBox> m_regex;
    QPointer<QLabel> m_status;
    QPointer<QLabel> m_position;
};
