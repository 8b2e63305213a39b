#include "platform/text/Document.h"

#include <algorithm>

#include "platform/text/TextSnapshot.h"

bool Document::Counter::throughIndex(const Content& source, std::uint64_t from,
                                     std::uint64_t to) const {
    return &source == m_content && to - from > kReadCountBytes && m_index != nullptr;
}

std::optional<std::uint64_t> Document::Counter::Count(const Content& source, std::uint64_t from,
                                                      std::uint64_t to) const {
    if (!throughIndex(source, from, to)) return PieceTable::Counter::Count(source, from, to);
    // Up to where the pass has been, the index is exact already; past it, nothing is read here.
    if (!m_index->Done() && to > m_index->Reached()) return std::nullopt;
    // The index numbers lines: the line of a position is the count of line breaks before it.
    return m_index->RowOf(to) - m_index->RowOf(from);
}

std::optional<std::uint64_t> Document::Counter::Find(const Content& source, std::uint64_t from,
                                                     std::uint64_t to, std::uint64_t k) const {
    if (!throughIndex(source, from, to)) return PieceTable::Counter::Find(source, from, to, k);
    const bool done = m_index->Done();
    const std::uint64_t reached = m_index->Reached();
    if (!done && from > reached) return std::nullopt;
    const std::uint64_t lineAfter = m_index->RowOf(from) + k + 1;
    if (done && lineAfter >= m_index->Rows()) return std::nullopt;
    const std::uint64_t start = m_index->RowStart(lineAfter);
    if (start == 0 || start - 1 >= to) return std::nullopt;
    if (!done) {
        // Before the pass ends, only a start it has been past is known; a guess is not.
        char lf = 0;
        if (start > reached || source.ReadAt(start - 1, &lf, 1) != 1 || lf != '\n' ||
            m_index->RowOf(start - 1) + 1 != lineAfter) {
            return std::nullopt;
        }
    }
    return start - 1;
}

Document::Document(std::shared_ptr<const Content> content, const LineIndex* index)
    : m_content(content),
      m_index(index),
      m_counter(content.get(), index),
      m_text(content, content ? content->Size() : 0, &m_counter) {}

void Document::Reset(std::shared_ptr<const Content> content, const LineIndex* index) {
    m_content = content;
    m_index = index;
    m_counter = Counter(content.get(), index);
    m_text = PieceTable(content, content ? content->Size() : 0, &m_counter);
    m_undo.clear();
    m_redo.clear();
    ++m_revision;
}

bool Document::TakeInGrowth(std::uint64_t end) {
    if (Edited() || end <= m_text.Size()) return false;
    m_text.GrowOriginal(end);
    ++m_revision;
    return true;
}

bool Document::EndMayMove() const { return !Edited() && m_content && m_content->MayGrow(); }

std::shared_ptr<const Content> Document::Snapshot() const {
    return std::make_shared<TextSnapshot>(m_text.Pieces());
}

void Document::saveStep(Selection before, bool join) {
    ++m_revision;
    if (!join || m_undo.empty()) m_undo.push_back({m_text.Pieces(), before});
    m_redo.clear();
}

void Document::Replace(std::uint64_t from, std::uint64_t to, std::string_view bytes,
                       Selection before, bool join) {
    saveStep(before, join);
    m_text.Erase(from, to);
    m_text.Insert(from, bytes);
}

std::size_t Document::Replace(std::uint64_t from, std::uint64_t to, std::size_t most,
                              const PieceTable::Writer& write, Selection before) {
    saveStep(before, false);
    m_text.Erase(from, to);
    return m_text.Insert(from, most, write);
}

void Document::Replace(std::uint64_t from, std::uint64_t to,
                       const std::vector<PieceTable::Piece>& pieces, Selection before) {
    saveStep(before, false);
    m_text.Erase(from, to);
    m_text.Insert(from, pieces);
}

std::optional<Document::Selection> Document::Undo(Selection now) {
    if (m_undo.empty()) return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back({m_text.Pieces(), now});
    m_text.SetPieces(std::move(step.pieces));
    ++m_revision;
    return step.selection;
}

std::optional<Document::Selection> Document::Redo(Selection now) {
    if (m_redo.empty()) return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back({m_text.Pieces(), now});
    m_text.SetPieces(std::move(step.pieces));
    ++m_revision;
    return step.selection;
}

bool Document::TakeInEnd(std::uint64_t end) {
    const std::uint64_t before = m_text.Size();
    const std::vector<PieceTable::Piece> pieces = m_text.Pieces();
    m_text.CutOriginal(end);
    for (auto* steps : {&m_undo, &m_redo}) {
        for (Step& step : *steps) {
            PieceTable::CutOriginal(step.pieces, m_content.get(), end);
            m_text.CountLines(step.pieces);
        }
    }
    const bool changed = m_text.Size() != before || m_text.Pieces() != pieces;
    if (changed) ++m_revision;
    return changed;
}

void Document::TakeInIndex() {
    ++m_revision;
    std::vector<PieceTable::Piece> pieces = m_text.Pieces();
    m_text.CountLines(pieces);
    m_text.SetPieces(std::move(pieces));
    for (auto* steps : {&m_undo, &m_redo}) {
        for (Step& step : *steps) m_text.CountLines(step.pieces);
    }
}

double Document::lineBreaksPerByte() const {
    if (m_index == nullptr || m_index->End() == 0) return 1.0 / 64.0;
    return static_cast<double>(m_index->Rows()) / static_cast<double>(m_index->End());
}

std::uint64_t Document::LineOf(std::uint64_t pos, bool* exact) const {
    return m_text.LineBreaksBefore(std::min(pos, Size()), lineBreaksPerByte(), exact);
}

std::optional<std::uint64_t> Document::LineStart(std::uint64_t line) const {
    if (line == 0) return 0;
    return m_text.AfterLineBreak(line - 1);
}

std::uint64_t Document::LineCount(bool* exact) const { return LineOf(Size(), exact) + 1; }
