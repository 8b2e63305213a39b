#pragma once

#include <QAccessible>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class ContentViewPrivate;

// The content box as a screen reader reads it: an editable text whose offsets count Qt's
// characters (UTF-16 units of the text as copied), as Qt's accessibility contract says.
// Installs the factory that gives each box its interface; once is enough.
void InstallContentViewAccessible();

// The offset a screen reader knows a byte position by.
int AccessibleOffset(const ContentViewPrivate& view, std::uint64_t position);

// Offsets of positions in UTF-16 units of the text as it is read out (copied), counted from
// the start. Marks after line breaks, about a MiB apart, keep what has been counted: the first
// look far in reads the text once up to there, later ones from the nearest mark. An edit keeps
// the marks before it; any other change of the text drops them all. Within a line, units are
// counted up to a MiB in; past that a byte counts as one, so that no look reads a whole very
// long line.
class ShownOffsets {
public:
    std::uint64_t unitsBefore(const ContentViewPrivate& view, std::uint64_t position);
    // The first position whose offset is at least units.
    std::uint64_t positionOf(const ContentViewPrivate& view, std::uint64_t units);
    // One edit changed the text from `from` on.
    void edited(const ContentViewPrivate& view, std::uint64_t from);

private:
    void sync(const ContentViewPrivate& view);
    // Units before target, counted on from the last mark before it; target is a line start
    // when lineStart says so, else the line it is in is read out up to it.
    std::uint64_t countTo(const ContentViewPrivate& view, std::uint64_t target, bool lineStart);

    std::map<std::uint64_t, std::uint64_t> m_marks{{0, 0}};  // line start -> units before it
    std::optional<std::uint64_t> m_revision;
};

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
