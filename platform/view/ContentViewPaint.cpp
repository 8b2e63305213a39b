// The content box's painting: the rows on screen, with the selection, the found texts and the
// caret; it only reads.
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "platform/view/ContentViewPrivate.h"
#include "platform/view/RowLayout.h"

namespace {

// Where a found text stands, under the selection.
constexpr QColor kHighlightColour(255, 230, 120);

}  // namespace

void ContentViewPrivate::paintEvent(QPaintEvent*) {
    takeInContentEnd();
    QPainter painter(q->viewport());
    const int height = m_screen->lineHeight();
    ScreenRow row = m_screen->top();
    bool showedEnd = false;
    for (int y = kMargin; y < q->viewport()->height(); y += height) {
        paintRow(painter, row, y);
        const ScreenRow next = m_screen->nextScreenRow(row);
        showedEnd = next == row;
        if (showedEnd) break;
        row = next;
    }
    // A row in a taller fallback font makes every row taller: the screen is laid out again. A
    // screen scrolled to show the end, as a followed log's is, goes on showing it.
    if (m_screen->lineHeight() != height) {
        // Only on these rows: another content shown meanwhile has its own place.
        const ScreenRows* keepEnd =
            showedEnd && m_screen->topPosition() > 0 ? m_screen.get() : nullptr;
        QMetaObject::invokeMethod(
            q,
            [this, keepEnd] {
                if (keepEnd != nullptr && keepEnd == m_screen.get())
                    m_screen->bringOnScreen(size(), false);
                updateScrollBars();
                q->viewport()->update();
            },
            Qt::QueuedConnection);
    }
    if (m_indexPending) {
        QMetaObject::invokeMethod(
            q, [this] { startIndex(); }, Qt::QueuedConnection);
    }
}

void ContentViewPrivate::warmInk() {
    // The printable ASCII letters, on a row's baseline, at each quarter of a pixel.
    QString letters;
    for (char16_t c = 0x21; c < 0x7f; ++c) letters += QChar(c);
    QTextLayout layout(letters, RowLayout::unshaped(q->font()));
    layout.setTextOption(RowLayout::optionFor(-1));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    // The hints a painter starts with, as the box's own does.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QPainter::RenderHints hints = QPainter(&probe).renderHints();
    const qreal y = m_screen->baseline() - line.ascent() - line.y();
    for (int quarter = 0; quarter < 4; ++quarter)
        m_ink.prepare(line, QPointF(quarter / 4.0, y), hints);
}

void ContentViewPrivate::paintRow(QPainter& painter, const ScreenRow& screenRow, int y) {
    const Row& row = screenRow.row;
    const bool caretInRow =
        m_caret.position() >= row.start && (m_caret.position() < row.next || row.last);
    const RowLayout::Preedit preedit{m_preedit, m_caret.position()};
    const Placed placed =
        m_screen->place(screenRow, caretInRow && !m_preedit.isEmpty() ? &preedit : nullptr);
    const RowLayout& shown = *placed.layout;
    const QTextLine line = shown.layout().lineAt(screenRow.line);
    if (!line.isValid()) return;
    // Every row's baseline at the same depth, that of the tallest font met.
    const QPointF origin(kMargin + placed.x - m_screen->left(),
                         y + m_screen->baseline() - line.ascent() - line.y());
    const std::uint64_t from = shown.from();
    const std::uint64_t to = shown.to();
    // A range reaching past the row's end covers its line break too.
    const std::uint64_t through = shown.holdsRowEnd() && !row.last ? to + 1 : to;
    QList<QTextLayout::FormatRange> formats;
    const auto mark = [&](std::uint64_t start, std::uint64_t end, const QBrush& background,
                          const QBrush* foreground) {
        if (start >= end || start >= through || end <= from) return;
        QTextLayout::FormatRange range;
        range.start = shown.indexOf(std::max(start, from));
        range.length = shown.indexOf(std::min(end, to)) - range.start;
        range.format.setBackground(background);
        if (foreground != nullptr) range.format.setForeground(*foreground);
        formats.append(range);
    };
    for (const auto& [start, end] : m_highlights.within(from, through)) {
        mark(start, end, QBrush(kHighlightColour), nullptr);
    }
    const QBrush highlighted = q->palette().brush(QPalette::HighlightedText);
    mark(selectionStart(), selectionEnd(), q->palette().brush(QPalette::Highlight), &highlighted);
    if (!m_preedit.isEmpty() && caretInRow && m_caret.position() >= from &&
        m_caret.position() <= to) {
        QTextLayout::FormatRange range;
        range.start = shown.indexOf(m_caret.position()) - static_cast<int>(m_preedit.size());
        range.length = static_cast<int>(m_preedit.size());
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    painter.save();
    const QRect rowRect(0, y, q->viewport()->width(), m_screen->lineHeight());
    painter.setClipRect(rowRect);
    const QColor ink = q->palette().color(QPalette::Text);
    painter.setPen(ink);
    // Plain text in one colour takes the quick way; marks, decorations and what it cannot draw
    // as the engine would go the engine's. Only the layout's line on this row: a wrapped stretch
    // holds many, each with its glyphs.
    const QFont& font = q->font();
    const bool plain =
        formats.isEmpty() && !font.underline() && !font.overline() && !font.strikeOut();
    if (!plain || !m_ink.draw(painter, line, origin, rowRect, ink))
        shown.layout().draw(&painter, origin, formats, rowRect);
    if (q->hasFocus() && m_caretOn && caretInRow && m_caret.position() >= from &&
        m_caret.position() <= to && shown.lineOf(m_caret.position()) == screenRow.line) {
        int index = shown.indexOf(m_caret.position());
        if (!m_preedit.isEmpty()) index += m_preeditCaret - static_cast<int>(m_preedit.size());
        shown.layout().drawCursor(&painter, origin, index);
    }
    painter.restore();
}
