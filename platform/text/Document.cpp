/*
 * Keeps an editable text as a list of pieces over shared sources, so an edit changes the list and
 * undo is a matter of putting an older list back. Each edit first saves the current pieces and
 * notes a revision, then erases and inserts. Line questions go through the piece table to the
 * Counter, which asks the line index where its pass has been and otherwise reads short spans or
 * gives no answer. News from the content or the index is applied to the saved steps as well as to
 * the current text.
 */
#include "platform/text/Document.h"

#include <algorithm>

#include "platform/text/TextSnapshot.h"

std::uint64_t Document::Counter::IndexedTo() const {
    // Done first: once it is set, the end read after it is the pass's last.
    if (m_index->Done()) return m_index->End();
    return std::min(m_index->Reached(), m_index->End());
}

// A count through the index is the difference of two rows: from in row 10 and to in row 14 make 4
// breaks. An empty result means not known yet, for a long span the pass hasn't covered.
std::optional<std::uint64_t> Document::Counter::Count(const Content& source, std::uint64_t from,
                                                      std::uint64_t to) const {
    // Where the pass has been, the index is exact and reads at most a checkpoint's stride.
    const bool original = &source == m_content && m_index != nullptr;
    if (original && to <= IndexedTo()) return m_index->RowOf(to) - m_index->RowOf(from);
    if (original && to - from > kReadCountBytes) return std::nullopt;
    return PieceTable::Counter::Count(source, from, to);
}

// Finds a break as the byte before the line it opens: with from in row 5 and k = 0 it asks for the
// start of row 6 and steps back one.
std::optional<std::uint64_t> Document::Counter::Find(const Content& source, std::uint64_t from,
                                                     std::uint64_t to, std::uint64_t k) const {
    const bool original = &source == m_content && m_index != nullptr;
    // Short spans the pass hasn't covered are read. A long one still goes to the index, as the
    // break may lie in the part already covered.
    if (!original || (to - from <= kReadCountBytes && to > IndexedTo())) {
        return PieceTable::Counter::Find(source, from, to, k);
    }
    const std::uint64_t known = IndexedTo();
    if (from > known) return std::nullopt;
    const std::uint64_t lineAfter = m_index->RowOf(from) + k + 1;
    const std::uint64_t start = m_index->RowStart(lineAfter);
    // Only a start the pass has been past is known (a guess past it is not), and it must be
    // the one asked for: past the last line RowStart gives the last line's start.
    if (start == 0 || start - 1 >= to || start > known) return std::nullopt;
    char lf = 0;
    if (source.ReadAt(start - 1, &lf, 1) != 1 || lf != '\n' ||
        m_index->RowOf(start - 1) + 1 != lineAfter) {
        return std::nullopt;
    }
    return start - 1;
}

bool Document::CountsKnown(std::uint64_t position) const {
    std::uint64_t pieceStart = 0;
    const std::uint64_t indexed = m_index != nullptr ? m_counter.IndexedTo() : 0;
    for (const PieceTable::Piece& piece : m_text.Pieces()) {
        if (position <= pieceStart) break;
        const std::uint64_t length = std::min(piece.length, position - pieceStart);
        // A piece's own count is for the whole piece, so it is no help when position falls inside
        // it.
        const bool whole = length == piece.length && piece.counted;
        const bool indexedSpan = piece.source.get() == m_content.get() && m_index != nullptr &&
                                 piece.start + length <= indexed;
        // An added chunk keeps counts for its blocks and reads at most one of them, so its length
        // doesn't matter here.
        if (!whole && !indexedSpan && length > kNearCountBytes &&
            !dynamic_cast<const AddedChunk*>(piece.source.get())) {
            return false;
        }
        pieceStart += piece.length;
    }
    return true;
}

// Members are built in declared order, so m_counter exists before m_text is given its address. A
// null content makes an empty text.
Document::Document(std::shared_ptr<const Content> content, const LineIndex* index,
                   std::uint64_t firstRevision)
    : m_content(content),
      m_index(index),
      m_counter(content.get(), index),
      m_text(content, content ? content->Size() : 0, &m_counter),
      m_revision(firstRevision),
      m_offsetsRevision(firstRevision) {}

void Document::Reset(std::shared_ptr<const Content> content, const LineIndex* index) {
    m_content = content;
    m_index = index;
    // Assigned in place: the address handed to the new table below is the same as before.
    m_counter = Counter(content.get(), index);
    m_text = PieceTable(content, content ? content->Size() : 0, &m_counter);
    m_undo.clear();
    m_redo.clear();
    // Revisions go on counting across the change of content, so one remembered from the old text
    // can't match the new.
    noteChange(0);
    ++m_offsetsRevision;
}

bool Document::TakeInGrowth(std::uint64_t end) {
    if (Edited() || end <= m_text.Size()) return false;
    const std::uint64_t before = m_text.Size();
    m_text.GrowOriginal(end);
    // Bytes before the old end stay where they were, so m_offsetsRevision is left alone.
    noteChange(before);
    return true;
}

// The one place that moves m_revision, so the noted revisions are consecutive; FirstChangeSince
// relies on that to tell whether one has been dropped.
void Document::noteChange(std::uint64_t from) {
    ++m_revision;
    if (m_changes.size() == kChangesKept) m_changes.erase(m_changes.begin());
    m_changes.emplace_back(m_revision, from);
}

std::uint64_t Document::FirstChangeSince(std::uint64_t revision) const {
    // With revisions 11 to 74 kept, a caller at 10 can be answered, but one at 9 misses revision
    // 10 and must take everything as changed.
    if (revision >= m_revision) return kNoChange;
    // Every revision after it must still be noted.
    if (m_changes.empty() || m_changes.front().first > revision + 1) return 0;
    std::uint64_t first = kNoChange;
    for (const auto& [changed, from] : m_changes) {
        // A revision that moved no byte holds kNoChange, the largest value, and so never lowers
        // the minimum.
        if (changed > revision) first = std::min(first, from);
    }
    return first;
}

bool Document::EndMayMove() const { return !Edited() && m_content && m_content->MayGrow(); }

std::shared_ptr<const Content> Document::Snapshot() const {
    return std::make_shared<TextSnapshot>(m_text.Pieces());
}

void Document::saveStep(Selection before, bool join, std::uint64_t from) {
    noteChange(from);
    ++m_offsetsRevision;
    // A joined edit adds no step, so the pieces saved at the start of the run stand for all of it:
    // three letters typed on go with one undo. With no step to join, one is pushed anyway.
    if (!join || m_undo.empty()) m_undo.push_back({m_text.Pieces(), before});
    m_redo.clear();
}

void Document::Replace(std::uint64_t from, std::uint64_t to, std::string_view bytes,
                       Selection before, bool join) {
    // Must come before Erase, as it saves the pieces as they are at the call.
    saveStep(before, join, from);
    m_text.Erase(from, to);
    m_text.Insert(from, bytes);
}

std::size_t Document::Replace(std::uint64_t from, std::uint64_t to, std::size_t most,
                              const PieceTable::Writer& write, Selection before) {
    saveStep(before, false, from);
    m_text.Erase(from, to);
    return m_text.Insert(from, most, write);
}

void Document::Replace(std::uint64_t from, std::uint64_t to,
                       const std::vector<PieceTable::Piece>& pieces, Selection before) {
    saveStep(before, false, from);
    m_text.Erase(from, to);
    m_text.Insert(from, pieces);
}

// Trades the current pieces for the saved ones and puts the current ones, with the selection now,
// on the redo list. With no step it changes nothing.
std::optional<Document::Selection> Document::Undo(Selection now) {
    if (m_undo.empty()) return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back({m_text.Pieces(), now});
    m_text.SetPieces(std::move(step.pieces));
    // A step doesn't hold where it differs from the current text, so everything counts as changed
    // from 0.
    noteChange(0);
    ++m_offsetsRevision;
    return step.selection;
}

// The mirror of Undo; it pushes on m_undo directly, since saveStep would clear the steps still to
// be redone.
std::optional<Document::Selection> Document::Redo(Selection now) {
    if (m_redo.empty()) return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back({m_text.Pieces(), now});
    m_text.SetPieces(std::move(step.pieces));
    noteChange(0);
    ++m_offsetsRevision;
    return step.selection;
}

bool Document::TakeInEnd(std::uint64_t end) {
    const std::uint64_t before = m_text.Size();
    // A copy, to compare with after the cut has changed the table's own list.
    const std::vector<PieceTable::Piece> pieces = m_text.Pieces();
    m_text.CutOriginal(end);
    for (auto* steps : {&m_undo, &m_redo}) {
        for (Step& step : *steps) {
            // The saved steps are cut too, or an undo would bring back bytes past the end.
            PieceTable::CutOriginal(step.pieces, m_content.get(), end);
            m_text.CountLines(step.pieces);
        }
    }
    // The cut also counts the pieces the pass has been through since: counts alone move no
    // byte, and offsets found in the text stay good (a search under way keeps its match).
    const std::vector<PieceTable::Piece>& now = m_text.Pieces();
    const bool moved =
        m_text.Size() != before ||
        !std::equal(now.begin(), now.end(), pieces.begin(), pieces.end(),
                    [](const PieceTable::Piece& a, const PieceTable::Piece& b) {
                        return a.source == b.source && a.start == b.start && a.length == b.length;
                    });
    if (moved) {
        noteChange(0);
        ++m_offsetsRevision;
    } else if (now != pieces) {
        noteChange(kNoChange);
    }
    return moved;
}

void Document::TakeInIndex() {
    noteChange(kNoChange);  // counts only: no byte moved
    // Counted on a copy and put back whole; the saved steps are counted below so that an undo
    // brings back counted pieces.
    std::vector<PieceTable::Piece> pieces = m_text.Pieces();
    m_text.CountLines(pieces);
    m_text.SetPieces(std::move(pieces));
    for (auto* steps : {&m_undo, &m_redo}) {
        for (Step& step : *steps) m_text.CountLines(step.pieces);
    }
}

// Used to estimate spans that can't be counted yet. Without an index, or with an empty one, it
// takes one break per 64 bytes.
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

// One more than the breaks: an empty text has one line, and a LF at the very end opens a last,
// empty one.
std::uint64_t Document::LineCount(bool* exact) const { return LineOf(Size(), exact) + 1; }
