#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/text/Document.h"
#include "platform/text/PieceTable.h"
#include "platform/view/ScreenRows.h"

// The caret and the other end of the selection (the anchor), byte positions into the text as
// edited, and the x a move up or down aims at, kept from one such move to the next.
class Caret {
public:
    std::uint64_t position() const { return m_position; }
    std::uint64_t anchor() const { return m_anchor; }
    std::uint64_t start() const { return std::min(m_anchor, m_position); }
    std::uint64_t end() const { return std::max(m_anchor, m_position); }
    bool hasSelection() const { return m_anchor != m_position; }
    Document::Selection selection() const { return {m_anchor, m_position}; }

    // Moves the caret, the anchor with it unless keepAnchor; forgets the x aimed at.
    void moveTo(std::uint64_t position, bool keepAnchor);
    void setPosition(std::uint64_t position) { m_position = position; }
    void setAnchor(std::uint64_t anchor) { m_anchor = anchor; }
    // Caret and anchor at one position, as an edit leaves them.
    void collapseTo(std::uint64_t position) { m_position = m_anchor = position; }
    void clampTo(std::uint64_t size);

    // The x a move up or down aims at; negative for none.
    qreal aimedX() const { return m_aimedX; }
    void aimAt(qreal x) { m_aimedX = x; }
    void forgetAim() { m_aimedX = -1; }

private:
    std::uint64_t m_position = 0;
    std::uint64_t m_anchor = 0;
    qreal m_aimedX = -1;
};

// Where the caret steps to over the rows on screen: by what a person sees as a character, by
// word as the old box did, and to a row's ends, past the CRs it never shows.
class CaretSteps {
public:
    CaretSteps(const ScreenRows& rows, const PieceTable& text);

    std::uint64_t next(std::uint64_t position) const;
    std::uint64_t previous(std::uint64_t position) const;
    std::uint64_t nextWord(std::uint64_t position) const;
    std::uint64_t previousWord(std::uint64_t position) const;
    std::uint64_t rowFirst(const ScreenRows::Row& row) const;
    std::uint64_t rowEnd(const ScreenRows::Row& row) const;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> wordAt(std::uint64_t position) const;

private:
    const ScreenRows& m_rows;
    const PieceTable& m_text;
};
