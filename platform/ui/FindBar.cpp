/*
 * Lays out a row of search controls and turns what is done there into signals; the search itself
 * is left to whoever listens. Typing or toggling a box emits queryEdited, while the buttons, Enter
 * and F3 emit findRequested, with true for backwards. Query reads the controls as they stand at
 * the call, and SetStatus and SetPosition fill the two labels.
 */
#include "platform/ui/FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

// The least the search field shows, in average characters.
constexpr int kFieldMinimumChars = 16;

// A button of the bar: Enter on it is the bar's, never the button's own.
QPushButton* barButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // In a dialog a push button is auto-default unless told otherwise, and would click itself on
    // Enter. With this off the key travels up to keyPressEvent, so Enter on the "previous" button
    // searches forward like Enter in the field.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

FindBar::FindBar(const Texts& texts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAccessibleName(texts.field);
    // The buttons and boxes beside it would squeeze it to a few letters in a narrow box.
    m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * kFieldMinimumChars);
    // The stretch factors, 2 here and 3 for the status, share the width the other controls leave:
    // 500 pixels become 200 and 300, as long as the field keeps its minimum.
    layout->addWidget(m_field, 2);

    QPushButton* next = barButton(texts.next, QStringLiteral("findNext"), this);
    QPushButton* previous = barButton(texts.previous, QStringLiteral("findPrevious"), this);
    layout->addWidget(next);
    layout->addWidget(previous);

    m_matchCase = new QCheckBox(texts.matchCase, this);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_regex = new QCheckBox(texts.regex, this);
    m_regex->setObjectName(QStringLiteral("findRegex"));
    layout->addWidget(m_matchCase);
    layout->addWidget(m_regex);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    // Without this the label would guess the format, and a text that looks like markup would be
    // rendered instead of shown as it is.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumWidth(0);
    layout->addWidget(m_status, 3);

    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("findPosition"));
    m_position->setTextFormat(Qt::PlainText);
    layout->addWidget(m_position);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(texts.close);
    close->setAccessibleName(texts.close);
    close->setAutoRaise(true);
    layout->addWidget(close);

    connect(next, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(previous, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);
    // textEdited fires for the user's changes only, so setting the field's text from code would
    // not emit queryEdited.
    connect(m_field, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::queryEdited);
    connect(m_regex, &QCheckBox::toggled, this, &FindBar::queryEdited);
    // Giving focus to the bar as a whole puts it in the field.
    setFocusProxy(m_field);
}

SearchQuery FindBar::Query() const {
    // toStdString gives the pattern as UTF-8.
    return {m_field->text().toStdString(), m_matchCase->isChecked(), m_regex->isChecked()};
}

void FindBar::FocusField() {
    m_field->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it at once.
    m_field->selectAll();
}

void FindBar::SetStatus(const QString& text) { m_status->setText(text); }

void FindBar::SetPosition(const QString& text) { m_position->setText(text); }

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier. Left in, Shift with that key would not equal
    // ShiftModifier below and would search forward.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Backwards needs Shift and nothing else: Ctrl+Shift+Enter compares unequal and
            // searches forward.
            emit findRequested(mods == Qt::ShiftModifier);
            break;
        case Qt::Key_Escape:
            emit closeRequested();
            break;
        case Qt::Key_F3:
            emit findRequested(mods == Qt::ShiftModifier);
            break;
        case Qt::Key_F:
            if (mods == Qt::ControlModifier) FocusField();
            break;
        case Qt::Key_G:
            if (mods == Qt::ControlModifier) emit goToLineRequested();
            break;
        case Qt::Key_F1:
            event->ignore();  // help is the dialog's
            return;
        default:
            break;
    }
    // Whatever else the bar's controls left is the bar's too: it never moves the box's caret.
    event->accept();
}
