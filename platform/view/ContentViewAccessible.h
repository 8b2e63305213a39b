#pragma once

#include <QAccessible>
#include <QString>
#include <cstdint>
#include <utility>

class ContentViewPrivate;

// The content box as a screen reader reads it: an editable text whose offsets count Qt's
// characters (UTF-16 units of the text as copied), as Qt's accessibility contract says.
// Installs the factory that gives each box its interface; once is enough.
void InstallContentViewAccessible();

// The offset a screen reader knows a byte position by.
int AccessibleOffset(const ContentViewPrivate& view, std::uint64_t position);

// A string as a text a screen reader reads, so that Qt's own rules for characters, words,
// sentences and lines run on a stretch of the box's text and not on the whole of it. Only the
// text is asked of it: it has no caret, selection or place on screen.
class AccessibleStringText : public QAccessibleTextInterface {
public:
    explicit AccessibleStringText(QString text) : m_text(std::move(text)) {}
    QString text(int start, int end) const override;
    int characterCount() const override;
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

private:
    QString m_text;
};
