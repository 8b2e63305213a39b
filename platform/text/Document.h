#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/LineIndex.h"
#include "platform/text/PieceTable.h"

// The text a box edits: a piece table over a content, its undo and redo, and its lines. Lines
// are counted over the pieces, each knowing its line breaks: the content's from the line index
// once its pass is through (a short span is counted by reading it), added bytes as they come.
// Everything here runs on the thread that edits; the index's own thread only reads the content.
// Before the pass ends, counts it has been past are exact, and nothing past it is read: a span
// longer than kReadCountBytes there is estimated.
class Document {
public:
    struct Selection {
        std::uint64_t anchor = 0;
        std::uint64_t caret = 0;
    };
    // Spans of the content up to this size are counted by reading them.
    static constexpr std::uint64_t kReadCountBytes = 1 << 20;
    // What a span may cost to read for a count on screen.
    static constexpr std::uint64_t kNearCountBytes = 64 * 1024;

    // content is shared with snapshots; index, borrowed, reads content and must outlive this.
    // Revisions start at firstRevision: a document that takes another's place starts past its
    // revisions, so that nothing takes the new text for the old one edited.
    Document(std::shared_ptr<const Content> content, const LineIndex* index,
             std::uint64_t firstRevision = 0);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const PieceTable& Text() const { return m_text; }
    // Changes whenever the text or its line counts do.
    std::uint64_t Revision() const { return m_revision; }
    // Changes only when bytes already in the text move or go (an edit, an undo, a cut end,
    // another content), not when bytes come at its end or lines are counted: offsets found in
    // the text stay good while it holds.
    std::uint64_t OffsetsRevision() const { return m_offsetsRevision; }
    // The first offset whose byte changed, came or went since revision (kNoChange when none
    // did): what was read of the text before it is still good. Known for the last revisions
    // only; 0 for older ones.
    static constexpr std::uint64_t kNoChange = UINT64_MAX;
    std::uint64_t FirstChangeSince(std::uint64_t revision) const;
    std::uint64_t Size() const { return m_text.Size(); }
    std::shared_ptr<const Content> Snapshot() const;

    // Replaces [from, to) by bytes. A new undo step starts unless join says this goes on the
    // last one (typing on). before is the selection to give back on undo.
    void Replace(std::uint64_t from, std::uint64_t to, std::string_view bytes, Selection before,
                 bool join);
    // The same with what write puts in the added bytes, as PieceTable::Insert takes it.
    std::size_t Replace(std::uint64_t from, std::uint64_t to, std::size_t most,
                        const PieceTable::Writer& write, Selection before);
    // The same with pieces of another text: nothing is copied.
    void Replace(std::uint64_t from, std::uint64_t to, const std::vector<PieceTable::Piece>& pieces,
                 Selection before);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Go back or forth one step; each gives the selection that step had.
    std::optional<Selection> Undo(Selection now);
    std::optional<Selection> Redo(Selection now);

    // The content learnt that what it shows ends at end: drops what lies past it, here and in
    // the saved steps. Returns whether bytes of the text went; lines it counted on the way
    // make a new revision only.
    bool TakeInEnd(std::uint64_t end);
    // The index's pass is through: counts every piece not counted yet.
    void TakeInIndex();

    // Whether the text was edited: undo or redo has a step. An edited text no longer follows
    // its content.
    bool Edited() const { return CanUndo() || CanRedo(); }
    // The content grew, and what it shows now ends at end: an unedited text takes the new bytes
    // in at its end, the same source's span grown (counted through the index or, if short, by
    // reading: an append costs its own bytes). Returns whether the text changed; an edited text
    // takes nothing in.
    bool TakeInGrowth(std::uint64_t end);
    // Starts over on another content (the source shrank or was replaced): no edits, no steps.
    // index, borrowed, reads content and must outlive this.
    void Reset(std::shared_ptr<const Content> content, const LineIndex* index);
    // Whether the text's end may still move: an unedited text of a content that may grow. Its
    // last line, without a line break yet, is provisional.
    bool EndMayMove() const;

    // The line (from 0) that holds pos; exact says whether the count is, and is false only
    // while the index's pass runs.
    std::uint64_t LineOf(std::uint64_t pos, bool* exact = nullptr) const;
    // Where a line starts, when its start is known without reading more than a screenful.
    std::optional<std::uint64_t> LineStart(std::uint64_t line) const;
    // The number of lines, an estimate while the index's pass runs.
    std::uint64_t LineCount(bool* exact = nullptr) const;
    // Whether the line counts up to position are exact without reading more than a screenful:
    // every piece before it counted, indexed, or short.
    bool CountsKnown(std::uint64_t position) const;

private:
    // Counts line breaks of the content through the index, and the rest by reading.
    class Counter : public PieceTable::Counter {
    public:
        Counter(const Content* content, const LineIndex* index)
            : m_content(content), m_index(index) {}
        std::optional<std::uint64_t> Count(const Content& source, std::uint64_t from,
                                           std::uint64_t to) const override;
        std::optional<std::uint64_t> Find(const Content& source, std::uint64_t from,
                                          std::uint64_t to, std::uint64_t k) const override;

        // Up to where the index is exact: where its pass has been, or its end once through.
        std::uint64_t IndexedTo() const;

    private:
        const Content* m_content;
        const LineIndex* m_index;
    };
    struct Step {
        std::vector<PieceTable::Piece> pieces;
        Selection selection;
    };

    void saveStep(Selection before, bool join, std::uint64_t from);
    // A new revision, whose first changed offset is from.
    void noteChange(std::uint64_t from);
    double lineBreaksPerByte() const;

    std::shared_ptr<const Content> m_content;
    const LineIndex* m_index;
    Counter m_counter;
    PieceTable m_text;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    std::uint64_t m_revision = 0;
    std::uint64_t m_offsetsRevision = 0;
    static constexpr std::size_t kChangesKept = 64;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_changes;  // revision, first offset
};
