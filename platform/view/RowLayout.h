#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <cstdint>
#include <vector>

#include "platform/text/PieceTable.h"
#include "platform/text/RowRule.h"

// A stretch [from, to) of one row, decoded and laid out as the box shows it: for a short row the
// whole row, for a long one what lies around the spot on screen, so that no layout holds more
// than a screenful. The caret moves over it by what a person sees as a character (grapheme
// clusters), never between a base and its marks, in a surrogate pair or an emoji sequence.
// With a wrap width, the stretch breaks into lines at that width.
class RowLayout {
public:
    // Text an input method composes at a position: shown there, not part of the text.
    struct Preedit {
        QString text;
        std::uint64_t at = 0;
    };

    RowLayout(const PieceTable& text, const RowRule::Row& row, std::uint64_t from, std::uint64_t to,
              const QFont& font, qreal wrapWidth = -1, const Preedit* preedit = nullptr);
    RowLayout(const RowLayout&) = delete;
    RowLayout& operator=(const RowLayout&) = delete;

    // The font a row of letters alone is laid out in, and how a row is laid out.
    static QFont unshaped(const QFont& font);
    static QTextOption optionFor(qreal wrapWidth);

    const RowRule::Row& row() const { return m_row; }
    std::uint64_t from() const { return m_from; }
    // After the last character of the stretch; at a row's end, before any CR there.
    std::uint64_t to() const { return m_to; }
    const QString& text() const { return m_text; }
    const QTextLayout& layout() const { return m_layout; }
    // Where the row's last character ends (a row's end, before any CR it keeps).
    bool holdsRowEnd() const { return m_holdsEnd; }

    // The index in text() of a position, and back.
    int indexOf(std::uint64_t position) const;
    std::uint64_t positionOf(int index) const;
    // The position of the character a person sees after, or before, position within the
    // stretch: position itself at its edge.
    std::uint64_t nextCharacter(std::uint64_t position) const;
    std::uint64_t previousCharacter(std::uint64_t position) const;
    // x of the caret at position, from the stretch's left; and the position nearest x on the
    // stretch's line number line.
    qreal xOf(std::uint64_t position) const;
    std::uint64_t positionAtX(qreal x, int line = 0) const;
    // The line of the layout that shows position.
    int lineOf(std::uint64_t position) const;
    qreal width() const;

private:
    RowRule::Row m_row;
    std::uint64_t m_from;
    std::uint64_t m_to;
    bool m_holdsEnd;
    QString m_text;
    std::vector<std::uint64_t> m_starts;  // for each unit of m_text, where its character starts
    int m_preeditIndex = -1;
    std::uint64_t m_preeditAt = 0;
    int m_preeditLength = 0;
    QTextLayout m_layout;
};
