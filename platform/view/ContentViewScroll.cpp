// The content box's scrolling: its scroll bars, and the screen following the caret.
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/text/LineIndex.h"
#include "platform/view/ContentViewPrivate.h"
#include "platform/view/RowLayout.h"

// ---- Scrolling ----------------------------------------------------------------------------

void ContentViewPrivate::scrollRows(std::int64_t count) {
    m_screen->scrollRows(count);
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::onVerticalMoved(int value) {
    if (m_settingScrollBar) return;
    const bool wrappedRows = countsWrappedRows();
    // Estimated rows may be off by a few: the bar's end is the last page itself.
    if (wrappedRows && value >= q->verticalScrollBar()->maximum()) {
        m_screen->bringOnScreen(size(), false);
        updateScrollBars();
        q->viewport()->update();
        return;
    }
    const std::int64_t delta = static_cast<std::int64_t>(value) - m_shownRowValue;
    if (m_vScale == 1 && std::abs(delta) <= 4 * static_cast<std::int64_t>(m_screen->pageRows())) {
        scrollRows(delta);
        return;
    }
    if (wrappedRows) {
        // A long way: the row about that many rows in, a long line's found by its bytes.
        const double rows = static_cast<double>(std::max(value, 0)) * static_cast<double>(m_vScale);
        m_screen->setTop(m_screen->screenRowAt(m_rowsEstimate->positionAt(rows)));
        updateScrollBars();
        q->viewport()->update();
        return;
    }
    // A long way: the line's start if the counts know it, else about as far into the text.
    // Each step of the bar may stand for several lines; its end is the last page.
    const auto page = static_cast<std::uint64_t>(m_screen->pageRows());
    const std::uint64_t rows = lineCount();
    const std::uint64_t most = rows > page ? rows - page : 0;
    const std::uint64_t line =
        value >= q->verticalScrollBar()->maximum()
            ? most
            : std::min(most, static_cast<std::uint64_t>(std::max(value, 0)) * m_vScale);
    std::uint64_t start = 0;
    if (const auto known = m_document->LineStart(line)) {
        start = *known;
    } else {
        const double share = static_cast<double>(line) / static_cast<double>(lineCount());
        start = static_cast<std::uint64_t>(share * static_cast<double>(size()));
    }
    const Row row = m_screen->rowAt(start);
    m_screen->setTop(ScreenRow{row, row.start, 0});
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::onHorizontalMoved(int value) {
    if (m_settingScrollBar) return;
    m_screen->setLeft(static_cast<qreal>(value) * m_hScale);
    q->viewport()->update();
}

void ContentViewPrivate::setLeft(qreal left) {
    m_screen->setLeft(std::max<qreal>(0, left));
    updateScrollBars();
    q->viewport()->update();
}

bool ContentViewPrivate::countsWrappedRows() {
    // With wrap over long lines, the vertical bar counts rows, not lines: a long line's wrapped
    // rows are estimated from its bytes, so that its thumb says where the screen is in it.
    return m_screen->wordWrap() && m_rowsEstimate->update(m_screen->wrappedRowBytes());
}

void ContentViewPrivate::updateScrollBars() {
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const auto page = static_cast<std::uint64_t>(m_screen->pageRows());
    std::uint64_t most = 0;
    std::uint64_t top = 0;
    if (countsWrappedRows()) {
        const auto rows =
            static_cast<std::uint64_t>(std::llround(m_rowsEstimate->rowsBefore(size()))) + 1;
        most = rows > page ? rows - page : 0;
        top = static_cast<std::uint64_t>(
            std::llround(m_rowsEstimate->rowsBefore(m_screen->topPosition())));
        // The estimate may be off by a few rows near the end: the thumb stands at the end on
        // the last page, and only there.
        if (m_screen->showsLastRow()) {
            most = std::max(most, top);
            top = most;
        } else {
            most = std::max(most, top + 1);
        }
    } else {
        const std::uint64_t rows = lineCount();
        most = rows > page ? rows - page : 0;
        top = m_document->LineOf(m_screen->top().row.start);
    }
    // A bar counts in ints: past that, each of its steps stands for several lines, so that
    // where the thumb stands says how far into the lines the screen is.
    m_vScale = std::max<std::uint64_t>(1, (std::max(most, top) + limit - 1) / limit);
    const auto maximum = static_cast<int>(most / m_vScale);
    const auto value = static_cast<int>(top / m_vScale);
    m_settingScrollBar = true;
    q->verticalScrollBar()->setRange(0, std::max(maximum, value));
    q->verticalScrollBar()->setPageStep(
        static_cast<int>(std::max<std::uint64_t>(1, page / m_vScale)));
    q->verticalScrollBar()->setSingleStep(1);
    q->verticalScrollBar()->setValue(value);
    m_shownRowValue = value;

    // Sideways: as wide as the longest line the index has seen or a row on screen, a byte taken
    // at a character's average width, so that no row is laid out for it.
    QScrollBar* bar = q->horizontalScrollBar();
    qreal widest = 0;
    if (!m_screen->wordWrap()) {
        ScreenRow row = m_screen->top();
        for (int i = 0; i <= m_screen->pageRows(); ++i) {
            widest = std::max(
                widest, static_cast<qreal>(row.row.end - row.row.start) * m_screen->charWidth());
            const ScreenRow next = m_screen->nextScreenRow(row);
            if (next == row) break;
            row = next;
        }
        widest =
            std::max(widest, static_cast<qreal>(m_index->LongestRow()) * m_screen->charWidth());
    }
    const qreal range = std::max<qreal>(0, widest + 2 * kMargin - q->viewport()->width());
    const qreal left = std::max<qreal>(m_screen->left(), 0);
    m_screen->setLeft(left);
    // A bar counts in ints: past that, each of its steps is several pixels.
    m_hScale = std::max<qreal>(1, std::ceil(range / static_cast<qreal>(limit)));
    bar->setRange(0, static_cast<int>(std::max(range, left) / m_hScale));
    bar->setPageStep(std::max(1, static_cast<int>(q->viewport()->width() / m_hScale)));
    bar->setSingleStep(std::max(1, static_cast<int>(2 * m_screen->charWidth() / m_hScale)));
    bar->setValue(static_cast<int>(left / m_hScale));
    m_settingScrollBar = false;
}

void ContentViewPrivate::ensureCaretVisible() {
    scrollToPosition(m_caret.position(), false);
    restartBlink();
    announceCaret();
    emit q->cursorPositionChanged();
}

void ContentViewPrivate::scrollToPosition(std::uint64_t position, bool centreIfOffScreen) {
    m_screen->bringOnScreen(position, centreIfOffScreen);
    if (position == m_caret.position()) {
        m_screen->followSideways(m_caret.position());
    } else {
        m_screen->centreSideways(position);
    }
    updateScrollBars();
    q->viewport()->update();
}
