#include "platform/view/ScreenRowsEstimate.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "platform/view/ScreenRows.h"

namespace {

// Spans start on the index's checkpoints, where a line count costs no read.
constexpr std::uint64_t kStrideBytes = LineIndex::kCheckpointBytes;
constexpr std::uint64_t kMostSpans = 256;

}  // namespace

ScreenRowsEstimate::ScreenRowsEstimate(const Document& document, const LineIndex& index)
    : m_document(document), m_index(index) {}

bool ScreenRowsEstimate::update(double rowBytes) {
    const bool done = m_index.Done();
    const std::uint64_t end = m_index.End();
    // While the pass runs, spans end on the stride: they are measured again once it passed the
    // next one, not at every byte it reads.
    const std::uint64_t stride = strideFor(end);
    const std::uint64_t reached = done ? end : m_index.Reached() / stride * stride;
    // Typing moves the size a little at a time: the spans are measured again only once it
    // moved a stride's worth.
    const std::uint64_t sizeStep = m_document.Size() / kStrideBytes;
    // Until the pass is through, the lines past it are a guess that gets better as it reads.
    const std::uint64_t guessedLines = done ? 0 : m_document.LineCount();
    if (rowBytes != m_rowBytes || reached != m_reached || end != m_end || done != m_done ||
        sizeStep != m_sizeStep || guessedLines != m_guessedLines) {
        m_rowBytes = rowBytes;
        m_reached = reached;
        m_end = end;
        m_done = done;
        m_sizeStep = sizeStep;
        m_guessedLines = guessedLines;
        measure(std::max(1.0, rowBytes));
    }
    return m_sparse;
}

std::uint64_t ScreenRowsEstimate::strideFor(std::uint64_t end) {
    const std::uint64_t strides =
        (end + kStrideBytes * kMostSpans - 1) / (kStrideBytes * kMostSpans);
    return std::max<std::uint64_t>(1, strides) * kStrideBytes;
}

void ScreenRowsEstimate::measure(double rowBytes) {
    m_spans.clear();
    m_sparse = false;
    const auto& original = m_document.Text().Original();
    const std::uint64_t end = original ? std::min(original->Size(), m_index.End()) : 0;
    const std::uint64_t known = std::min(m_reached, end);
    const std::uint64_t stride = strideFor(end);
    std::uint64_t line = 0;
    for (std::uint64_t at = 0; at < known;) {
        const std::uint64_t next = std::min(known, at + stride);
        const std::uint64_t nextLine = std::max(line, m_index.RowOf(next));
        m_spans.push_back(Span{at, next - at, nextLine - line, line});
        at = next;
        line = nextLine;
    }
    if (known < end) {
        // Past the pass, one span with the lines the document guesses there.
        const std::uint64_t lines = std::max(line, m_document.LineCount() - 1);
        m_spans.push_back(Span{known, end - known, lines - line, line});
    }

    splitAtLongLines(known);
    // Its bytes beyond what its ordinary lines take, as the other spans show them, count as rows.
    std::uint64_t denseBytes = 0;
    std::uint64_t denseBreaks = 0;
    for (Span& span : m_spans) {
        span.sparse = holdsLongLines(span);
        if (!span.sparse) {
            denseBytes += span.bytes;
            denseBreaks += span.lineBreaks;
        }
    }
    const double ordinary =
        denseBreaks == 0
            ? 0
            : std::min(static_cast<double>(denseBytes) / static_cast<double>(denseBreaks),
                       static_cast<double>(ScreenRows::kWholeRowBytes));
    double extra = 0;
    for (Span& span : m_spans) {
        span.extraBefore = extra;
        if (span.sparse) {
            const double longBytes =
                std::max(0.0, static_cast<double>(span.bytes) -
                                  static_cast<double>(span.lineBreaks) * ordinary);
            span.extra = longBytes / rowBytes;
            m_sparse = true;
        }
        extra += span.extra;
    }
}

// A span holds long lines when its bytes are more than its lines could hold without one.
bool ScreenRowsEstimate::holdsLongLines(const Span& span) {
    return span.bytes > std::max<std::uint64_t>(span.lineBreaks, 1) * ScreenRows::kWholeRowBytes;
}

// A long line that starts or ends in a span of ordinary lines: the span is split where it does,
// so that none of the long line's bytes counts as part of one line. Where the pass has been,
// a line's start costs at most a read of a checkpoint's stride.
void ScreenRowsEstimate::splitAtLongLines(std::uint64_t known) {
    std::vector<Span> spans;
    spans.reserve(m_spans.size() + 8);
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        Span span = m_spans[i];
        const bool counted = span.start + span.bytes <= known && span.lineBreaks > 0;
        if (counted && !holdsLongLines(span) && i > 0 && holdsLongLines(m_spans[i - 1])) {
            const std::uint64_t after = m_index.RowStart(span.lineBefore + 1);
            if (after > span.start && after < span.start + span.bytes) {
                spans.push_back(Span{span.start, after - span.start, 1, span.lineBefore});
                span = Span{after, span.start + span.bytes - after, span.lineBreaks - 1,
                            span.lineBefore + 1};
            }
        }
        const bool longNext = i + 1 < m_spans.size() && holdsLongLines(m_spans[i + 1]);
        if (counted && span.lineBreaks > 0 && !holdsLongLines(span) && longNext) {
            const std::uint64_t from = m_index.RowStart(span.lineBefore + span.lineBreaks);
            if (from > span.start && from < span.start + span.bytes) {
                spans.push_back(
                    Span{span.start, from - span.start, span.lineBreaks, span.lineBefore});
                span = Span{from, span.start + span.bytes - from, 0,
                            span.lineBefore + span.lineBreaks};
            }
        }
        spans.push_back(span);
    }
    m_spans = std::move(spans);
}

const ScreenRowsEstimate::Span& ScreenRowsEstimate::spanOf(std::uint64_t original) const {
    auto it = std::upper_bound(m_spans.begin(), m_spans.end(), original,
                               [](std::uint64_t at, const Span& span) { return at < span.start; });
    return it == m_spans.begin() ? m_spans.front() : *std::prev(it);
}

double ScreenRowsEstimate::rowsAtStart(const Span& span) const {
    // An edit moves the lines after it: counted in the text, where the span now starts.
    const std::uint64_t line = m_document.Edited()
                                   ? m_document.LineOf(m_document.Text().FromOriginal(span.start))
                                   : span.lineBefore;
    return static_cast<double>(line) + span.extraBefore;
}

double ScreenRowsEstimate::rowsBefore(std::uint64_t position) const {
    if (m_spans.empty()) return static_cast<double>(m_document.LineOf(position));
    const std::uint64_t original = m_document.Text().OriginalBefore(position);
    const Span& span = spanOf(original);
    const auto lines = [&] {
        return static_cast<double>(m_document.LineOf(position)) + span.extraBefore;
    };
    if (!span.sparse) return lines();
    // Lines added before the span's first byte count one row each.
    if (m_document.Edited() && position < m_document.Text().FromOriginal(span.start)) {
        return lines();
    }
    const double share =
        span.bytes == 0
            ? 0
            : std::clamp(static_cast<double>(original - std::min(original, span.start)) /
                             static_cast<double>(span.bytes),
                         0.0, 1.0);
    return rowsAtStart(span) + share * (static_cast<double>(span.lineBreaks) + span.extra);
}

std::uint64_t ScreenRowsEstimate::positionAt(double rows) const {
    if (m_spans.empty() || rows <= 0) return 0;
    // Where the spans start now: an edit moved the lines after it.
    auto it = std::upper_bound(m_spans.begin(), m_spans.end(), rows,
                               [this](double r, const Span& s) { return r < rowsAtStart(s); });
    const Span& span = it == m_spans.begin() ? m_spans.front() : *std::prev(it);
    const PieceTable& text = m_document.Text();
    const auto into = [&](double share) {
        const double byte = static_cast<double>(span.bytes) * std::clamp(share, 0.0, 1.0);
        return text.FromOriginal(span.start + static_cast<std::uint64_t>(byte));
    };
    const double line = std::max(0.0, rows - span.extraBefore);
    const double spanRows = static_cast<double>(span.lineBreaks) + span.extra;
    if (span.sparse) {
        const double start = rowsAtStart(span);
        if (rows >= start) return into(spanRows <= 0 ? 0 : (rows - start) / spanRows);
        // Before the first span's first byte: a line added there.
        return m_document.LineStart(static_cast<std::uint64_t>(line)).value_or(into(0));
    }
    if (const auto start = m_document.LineStart(static_cast<std::uint64_t>(line))) return *start;
    // A line the counts cannot place yet: as far into the span's bytes as into its lines.
    if (span.lineBreaks == 0) return into(0);
    return into((line - static_cast<double>(span.lineBefore)) /
                static_cast<double>(span.lineBreaks));
}
