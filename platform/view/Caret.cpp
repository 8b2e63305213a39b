#include "platform/view/Caret.h"

#include <QTextLayout>
#include <algorithm>
#include <string>

#include "platform/view/RowLayout.h"

namespace {

// The CRs at a row's start or end that the caret steps over at once.
constexpr std::uint64_t kCrRun = 64;

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

}  // namespace

void Caret::moveTo(std::uint64_t position, bool keepAnchor) {
    m_position = position;
    if (!keepAnchor) m_anchor = m_position;
    m_aimedX = -1;
}

void Caret::clampTo(std::uint64_t size) {
    m_position = std::min(m_position, size);
    m_anchor = std::min(m_anchor, size);
}

CaretSteps::CaretSteps(const ScreenRows& rows, const PieceTable& text)
    : m_rows(rows), m_text(text) {}

std::uint64_t CaretSteps::rowFirst(const ScreenRows::Row& row) const {
    // Past the CRs a row may start with, never shown.
    const std::string head = m_text.Text(row.start, std::min(row.end, row.start + kCrRun));
    const std::size_t first = head.find_first_not_of('\r');
    return first == std::string::npos ? row.start + head.size() : row.start + first;
}

std::uint64_t CaretSteps::rowEnd(const ScreenRows::Row& row) const {
    // Before the CRs a row may end with, never shown.
    const std::uint64_t from = row.end - std::min(row.end - row.start, kCrRun);
    const std::string tail = m_text.Text(from, row.end);
    const std::size_t last = tail.find_last_not_of('\r');
    return last == std::string::npos ? from : from + last + 1;
}

std::uint64_t CaretSteps::next(std::uint64_t position) const {
    const ScreenRows::Row row = m_rows.rowAt(position);
    if (position < rowEnd(row)) {
        return m_rows.placeAround(row, position).layout->nextCharacter(position);
    }
    if (row.last) return position;
    const ScreenRows::Row next = m_rows.nextRow(row);
    // A row cut only for now (its end not known yet) goes on in the next one.
    if (next.start == position)
        return m_rows.placeAround(next, position).layout->nextCharacter(position);
    return rowFirst(next);
}

std::uint64_t CaretSteps::previous(std::uint64_t position) const {
    const ScreenRows::Row row = m_rows.rowAt(position);
    if (position > rowFirst(row)) {
        return m_rows.placeAround(row, position).layout->previousCharacter(position);
    }
    if (row.start == 0) return position;
    const ScreenRows::Row previous = m_rows.previousRow(row);
    if (previous.end == row.start) {
        return m_rows.placeAround(previous, position).layout->previousCharacter(position);
    }
    return rowEnd(previous);
}

// As the old box did: to the start of the next word, past the spaces after this one.
std::uint64_t CaretSteps::nextWord(std::uint64_t position) const {
    const ScreenRows::Placed placed = m_rows.placeAround(m_rows.rowAt(position), position);
    const RowLayout& shown = *placed.layout;
    const QString& text = shown.text();
    int i = shown.indexOf(position);
    if (i >= text.size()) return next(position);
    while (i < text.size() && isWordCharacter(text.at(i))) ++i;
    while (i < text.size() && !isWordCharacter(text.at(i))) ++i;
    if (i < text.size() && !shown.layout().isValidCursorPosition(i)) {
        i = shown.layout().nextCursorPosition(i);
    }
    return shown.positionOf(i);
}

// To the start of this word, or of the one before if already there.
std::uint64_t CaretSteps::previousWord(std::uint64_t position) const {
    const ScreenRows::Placed placed = m_rows.placeAround(m_rows.rowAt(position), position);
    const RowLayout& shown = *placed.layout;
    const QString& text = shown.text();
    int i = shown.indexOf(position);
    if (i == 0) return previous(position);
    while (i > 0 && !isWordCharacter(text.at(i - 1))) --i;
    while (i > 0 && isWordCharacter(text.at(i - 1))) --i;
    if (!shown.layout().isValidCursorPosition(i)) i = shown.layout().previousCursorPosition(i);
    return shown.positionOf(i);
}

// The word a position is in, as a double click selects it: none on a space or a sign.
std::optional<std::pair<std::uint64_t, std::uint64_t>> CaretSteps::wordAt(
    std::uint64_t position) const {
    const ScreenRows::Placed placed = m_rows.placeAround(m_rows.rowAt(position), position);
    const RowLayout& shown = *placed.layout;
    const QString& text = shown.text();
    int first = shown.indexOf(position);
    int last = first;
    if (first >= text.size() || !isWordCharacter(text.at(first))) return std::nullopt;
    while (first > 0 && isWordCharacter(text.at(first - 1))) --first;
    while (last < text.size() && isWordCharacter(text.at(last))) ++last;
    if (!shown.layout().isValidCursorPosition(first)) {
        first = shown.layout().previousCursorPosition(first);
    }
    if (last < text.size() && !shown.layout().isValidCursorPosition(last)) {
        last = shown.layout().nextCursorPosition(last);
    }
    return std::pair{shown.positionOf(first), shown.positionOf(last)};
}
