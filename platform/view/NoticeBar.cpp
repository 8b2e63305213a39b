/*
 * Shows one line of plain text beside a close button, in the tooltip colours. The button only
 * emits closeRequested; hiding the bar is left to whoever receives it.
 */
#include "platform/view/NoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("noticeText"));
    m_label->setForegroundRole(QPalette::ToolTipText);
    // Markup characters in a message appear as typed rather than being read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("noticeClose"));
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // A click on the button leaves the keyboard focus where it was.
    close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_label, 1);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, &NoticeBar::closeRequested);
}

void NoticeBar::Show(const QString& text) {
    m_label->setText(text);
    m_label->setAccessibleName(text);
    show();
}

// isHidden() asks about the bar itself, so a bar shown inside a window not yet on screen still
// gives its text.
QString NoticeBar::Text() const { return isHidden() ? QString() : m_label->text(); }
