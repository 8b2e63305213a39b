/*
 * Turns a byte range of one row into UTF-16 text laid out by QTextLayout, and translates between
 * document positions, text indexes and x. The constructor does the heavy work: it moves cut ends
 * to character starts, decodes, inserts what an input method composes and breaks the lines; the
 * queries then only read. They enter the layout through indexOf and leave through positionOf, both
 * resting on m_starts and the preedit fields.
 */
#include "platform/view/RowLayout.h"

#include <QTextOption>
#include <algorithm>
#include <string>

#include "platform/text/TextDecoder.h"

namespace {

constexpr qreal kTabStopDistance = 80;  // the old box's default tab stop distance
constexpr qreal kNoWrapWidth = 1e9;

}  // namespace

RowLayout::RowLayout(const PieceTable& text, const RowRule::Row& row, std::uint64_t from,
                     std::uint64_t to, const QFont& font, qreal wrapWidth, const Preedit* preedit)
    : m_row(row), m_from(std::max(from, row.start)), m_to(std::min(to, row.end)) {
    m_to = std::max(m_to, m_from);
    // A stretch starts and ends on whole characters: a character belongs to the stretch it
    // starts in.
    std::string bytes = text.Text(m_from, std::min(m_to + 3, row.end));
    // A UTF-8 character takes at most four bytes, so up to three here may belong to one begun
    // earlier. With é in bytes 10 and 11, a stretch from 11 starts at 12, and one ending at 11
    // runs on to 12.
    std::size_t head = 0;
    if (m_from > row.start) {
        while (head < 3 && head < bytes.size() &&
               !text_decoder::StartsCharacter(static_cast<unsigned char>(bytes[head])))
            ++head;
    }
    std::size_t tail = std::min(bytes.size(), static_cast<std::size_t>(m_to - m_from));
    while (tail < bytes.size() && tail < static_cast<std::size_t>(m_to - m_from) + 3 &&
           !text_decoder::StartsCharacter(static_cast<unsigned char>(bytes[tail])))
        ++tail;
    tail = std::max(tail, head);
    m_from += head;
    m_to = m_from + (tail - head);
    // Settled before the CRs are dropped below, so it stays true when m_to steps back: a row from
    // 100 to 103 holding ab and a CR gives m_to 102.
    m_holdsEnd = m_to == row.end;
    const std::string_view body(bytes.data() + head, tail - head);
    // A row reads as UTF-8 when it is valid UTF-8; a long row is judged by what is shown of it.
    const bool utf8 = text_decoder::IsValidUtf8(body);
    text_decoder::Decoded decoded;
    text_decoder::AppendShown(body, m_from, utf8, decoded);
    m_starts = std::move(decoded.starts);
    m_text = QString::fromUtf16(decoded.units.data(), static_cast<qsizetype>(decoded.units.size()));
    if (m_holdsEnd) {
        // The row's end stands after its last character, before any CR there.
        while (m_to > m_from && bytes[head + static_cast<std::size_t>(m_to - m_from) - 1] == '\r')
            --m_to;
    }
    if (preedit != nullptr && !preedit->text.isEmpty() && preedit->at >= m_from &&
        preedit->at <= m_to) {
        // Taken while m_preeditIndex is still -1, so this is the index in the bare text. m_starts
        // gets no entries for the composed units, which is why indexOf and positionOf shift by
        // m_preeditLength.
        m_preeditIndex = indexOf(preedit->at);
        m_preeditAt = preedit->at;
        m_preeditLength = static_cast<int>(preedit->text.size());
        m_text.insert(m_preeditIndex, preedit->text);
    }

    m_layout.setText(m_text);
    // Letters before the combining marks need no shaping, which would only kern them: most of a
    // log is laid out much faster without it.
    const bool letters =
        std::all_of(m_text.cbegin(), m_text.cend(), [](QChar c) { return c.unicode() < 0x300; });
    m_layout.setFont(letters ? unshaped(font) : font);
    m_layout.setTextOption(optionFor(wrapWidth));
    // Has to come before endLayout, which otherwise drops most of the shaping data that later
    // drawing would need again.
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(wrapWidth > 0 ? wrapWidth : kNoWrapWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
}

QFont RowLayout::unshaped(const QFont& font) {
    QFont plain = font;
    plain.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return plain;
}

QTextOption RowLayout::optionFor(qreal wrapWidth) {
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setTabStopDistance(kTabStopDistance);
    return option;
}

int RowLayout::indexOf(std::uint64_t position) const {
    int index = static_cast<int>(m_starts.size());
    if (position < m_to) {
        // The first unit whose character starts at or after position: with starts 10, 11 and 13,
        // position 12, inside the second character, gives index 2.
        index = static_cast<int>(std::lower_bound(m_starts.begin(), m_starts.end(), position) -
                                 m_starts.begin());
    }
    // From where an input method composes on, past what it composes.
    if (m_preeditIndex >= 0 && position >= m_preeditAt) index += m_preeditLength;
    return index;
}

std::uint64_t RowLayout::positionOf(int index) const {
    if (m_preeditIndex >= 0 && index > m_preeditIndex) {
        // Indexes inside the composed text fall back to where it was inserted. With three units
        // composed at index 2, indexes 3 to 5 give 2 and index 6 gives 3.
        index = std::max(m_preeditIndex, index - m_preeditLength);
    }
    return index >= 0 && static_cast<std::size_t>(index) < m_starts.size()
               ? m_starts[static_cast<std::size_t>(index)]
               : m_to;
}

std::uint64_t RowLayout::nextCharacter(std::uint64_t position) const {
    const int index = indexOf(position);
    if (index >= static_cast<int>(m_starts.size())) return m_to;
    // The layout steps over a whole cluster, a base with its marks; an index past the last unit
    // becomes m_to in positionOf.
    return positionOf(m_layout.nextCursorPosition(index));
}

std::uint64_t RowLayout::previousCharacter(std::uint64_t position) const {
    const int index = indexOf(position);
    if (index <= 0) return m_from;
    return positionOf(m_layout.previousCursorPosition(index));
}

int RowLayout::lineOf(std::uint64_t position) const {
    // A position where a line wraps counts to the later line, so xOf puts its caret at that line's
    // left.
    const QTextLine line = m_layout.lineForTextPosition(indexOf(position));
    return line.isValid() ? line.lineNumber() : std::max(0, m_layout.lineCount() - 1);
}

qreal RowLayout::xOf(std::uint64_t position) const {
    const int index = indexOf(position);
    const QTextLine line = m_layout.lineAt(lineOf(position));
    return line.isValid() ? line.cursorToX(index) : 0;
}

std::uint64_t RowLayout::positionAtX(qreal x, int lineNumber) const {
    const QTextLine line = m_layout.lineAt(std::clamp(lineNumber, 0, m_layout.lineCount() - 1));
    if (!line.isValid()) return m_from;
    int index = line.xToCursor(x);
    // Only between characters a person sees.
    if (!m_layout.isValidCursorPosition(index)) index = m_layout.previousCursorPosition(index);
    return positionOf(index);
}

qreal RowLayout::width() const {
    qreal widest = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        // The natural width, since an unwrapped line is set to kNoWrapWidth whatever text it
        // holds.
        widest = std::max(widest, m_layout.lineAt(i).naturalTextWidth());
    }
    return widest;
}
