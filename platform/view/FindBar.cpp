#include "platform/view/FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The least the search field shows, in average characters.
constexpr int kFieldMinimumChars = 16;
// Room kept for the caret's line and column, in average characters.
constexpr int kPositionChars = 24;

// A button of the bar: Enter on it is the bar's, never the button's own.
QPushButton* barButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

FindBar::FindBar(const Texts& texts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    m_top = new QHBoxLayout();
    layout->addLayout(m_top);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAccessibleName(texts.field);
    // The buttons and boxes beside it would squeeze it to a few letters in a narrow box.
    m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * kFieldMinimumChars);
    m_top->addWidget(m_field, 2);

    QPushButton* next = barButton(texts.next, QStringLiteral("findNext"), this);
    QPushButton* previous = barButton(texts.previous, QStringLiteral("findPrevious"), this);
    m_top->addWidget(next);
    m_top->addWidget(previous);

    // The options and what the bar says: beside the buttons where the box is wide enough,
    // else on a row of their own, never cut.
    m_details = new QWidget(this);
    auto* details = new QHBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_matchCase = new QCheckBox(texts.matchCase, m_details);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_regex = new QCheckBox(texts.regex, m_details);
    m_regex->setObjectName(QStringLiteral("findRegex"));
    details->addWidget(m_matchCase);
    details->addWidget(m_regex);

    m_status = new QLabel(m_details);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumWidth(0);
    details->addWidget(m_status, 3);

    m_position = new QLabel(m_details);
    m_position->setObjectName(QStringLiteral("findPosition"));
    m_position->setTextFormat(Qt::PlainText);
    // In a very narrow box the line and column give way before the options do (a least width
    // of 0 would mean none set).
    m_position->setMinimumWidth(1);
    details->addWidget(m_position);
    m_top->addWidget(m_details, 3);

    m_close = new QToolButton(this);
    QToolButton* close = m_close;
    close->setObjectName(QStringLiteral("findClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(texts.close);
    close->setAccessibleName(texts.close);
    close->setAutoRaise(true);
    m_top->addWidget(close);

    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(next, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(previous, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);
    connect(m_field, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::queryEdited);
    connect(m_regex, &QCheckBox::toggled, this, &FindBar::queryEdited);
    setFocusProxy(m_field);
}

SearchQuery FindBar::Query() const {
    return {m_field->text().toStdString(), m_matchCase->isChecked(), m_regex->isChecked()};
}

void FindBar::FocusField() {
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

// The least width that shows the whole first row with the options beside it: the field at its
// least, the buttons, the two options and room for a line and column.
int FindBar::oneRowWidth() const {
    const int spacing = m_top->spacing();
    int width = contentsMargins().left() + contentsMargins().right() + 4 + 4;
    for (int i = 0; i < m_top->count(); ++i) {
        QWidget* widget = m_top->itemAt(i)->widget();
        if (widget == nullptr || widget == m_details) continue;
        width +=
            (widget == m_field ? widget->minimumWidth() : widget->sizeHint().width()) + spacing;
    }
    return width + m_matchCase->sizeHint().width() + m_regex->sizeHint().width() +
           fontMetrics().averageCharWidth() * kPositionChars + 3 * spacing;
}

int FindBar::heightForWidth(int width) const {
    const int margins = 2 + 2;
    int top = 0;
    for (int i = 0; i < m_top->count(); ++i) {
        QWidget* widget = m_top->itemAt(i)->widget();
        if (widget != nullptr && widget != m_details)
            top = std::max(top, widget->sizeHint().height());
    }
    const int details = m_details->sizeHint().height();
    return width >= oneRowWidth() ? std::max(top, details) + margins
                                  : top + layout()->spacing() + details + margins;
}

void FindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool oneRow = width() >= oneRowWidth();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const bool inTop = m_top->indexOf(m_details) >= 0;
    if (oneRow == inTop) return;
    if (oneRow) {
        layout->removeWidget(m_details);
        m_top->insertWidget(m_top->indexOf(m_close), m_details, 3);
    } else {
        m_top->removeWidget(m_details);
        layout->addWidget(m_details);
    }
}

void FindBar::SetStatus(const QString& text) { m_status->setText(text); }

void FindBar::SetPosition(const QString& text) { m_position->setText(text); }

void FindBar::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
