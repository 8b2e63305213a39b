#include "platform/text/LineSeek.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kReadBytes = 1 << 20;

// Walks the pieces for the n-th line break (from 0), from the cheapest count there is.
class Walk {
public:
    Walk(const Content* original, const LineIndex* index, const std::atomic<bool>& cancel,
         const LineSeek::OnProgress& progress)
        : m_original(original), m_index(index), m_cancel(cancel), m_progress(progress) {}

    // Bytes the walk may have to read: the spans no count covers.
    std::uint64_t ToRead(const std::vector<PieceTable::Piece>& pieces) const {
        std::uint64_t total = 0;
        for (const PieceTable::Piece& piece : pieces) {
            if (piece.counted || dynamic_cast<const AddedChunk*>(piece.source.get())) continue;
            total += piece.start + piece.length - knownEnd(piece);
        }
        return total;
    }

    // Where the text after the n-th break starts; lines counts every break passed.
    std::optional<std::uint64_t> After(const std::vector<PieceTable::Piece>& pieces,
                                       std::uint64_t n, std::uint64_t& breaks) {
        m_total = ToRead(pieces);
        std::uint64_t pieceStart = 0;
        breaks = 0;
        for (const PieceTable::Piece& piece : pieces) {
            const std::uint64_t end = piece.start + piece.length;
            std::uint64_t from = piece.start;
            if (piece.counted && n >= piece.lineBreaks) {
                n -= piece.lineBreaks;
                breaks += piece.lineBreaks;
                pieceStart += piece.length;
                continue;
            }
            // Added bytes keep their counts by block.
            if (const auto* chunk = dynamic_cast<const AddedChunk*>(piece.source.get())) {
                const auto lf = chunk->FindLineBreak(from, end, n);
                if (lf) return pieceStart + (*lf - piece.start) + 1;
                const std::uint64_t in =
                    chunk->LineBreaksBefore(end) - chunk->LineBreaksBefore(from);
                n -= in;
                breaks += in;
                pieceStart += piece.length;
                continue;
            }
            // The index knows the part its pass has been through.
            const std::uint64_t known = knownEnd(piece);
            if (known > from) {
                const std::uint64_t first = m_index->RowOf(from);
                const std::uint64_t inKnown = m_index->RowOf(known) - first;
                if (n < inKnown) return pieceStart + m_index->RowStart(first + n + 1) - piece.start;
                n -= inKnown;
                breaks += inKnown;
                from = known;
            }
            const std::optional<std::uint64_t> lf = read(*piece.source, from, end, n, breaks);
            if (m_cancel.load(std::memory_order_relaxed)) return std::nullopt;
            if (lf) return pieceStart + (*lf - piece.start) + 1;
            pieceStart += piece.length;
        }
        return std::nullopt;
    }

    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

private:
    // Where in a piece the index stops knowing: its start when the index cannot tell.
    std::uint64_t knownEnd(const PieceTable::Piece& piece) const {
        if (m_index == nullptr || piece.source.get() != m_original) return piece.start;
        const std::uint64_t end = piece.start + piece.length;
        const std::uint64_t reached = m_index->Done() ? end : m_index->Reached();
        return std::clamp(reached, piece.start, end);
    }

    // The n-th break in [from, to) by reading, counting in breaks those passed; n is lowered.
    std::optional<std::uint64_t> read(const Content& source, std::uint64_t from, std::uint64_t to,
                                      std::uint64_t& n, std::uint64_t& breaks) {
        if (!m_buffer) m_buffer = std::make_unique<char[]>(kReadBytes);
        while (from < to && !m_cancel.load(std::memory_order_relaxed)) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, to - from));
            const std::size_t got = source.ReadAt(from, m_buffer.get(), want);
            if (got == 0) break;  // the source ends sooner: no break past what came
            const char* p = m_buffer.get();
            const char* stop = p + got;
            while (p < stop) {
                const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
                if (lf == nullptr) break;
                p = static_cast<const char*>(lf);
                if (n == 0) return from + static_cast<std::uint64_t>(p - m_buffer.get());
                --n;
                ++breaks;
                ++p;
            }
            from += got;
            m_done += got;
            if (m_progress) m_progress({m_done, m_total});
        }
        return std::nullopt;
    }

    const Content* m_original;
    const LineIndex* m_index;
    const std::atomic<bool>& m_cancel;
    const LineSeek::OnProgress& m_progress;
    std::unique_ptr<char[]> m_buffer;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
};

}  // namespace

std::optional<std::uint64_t> LineSeek::Find(const std::vector<PieceTable::Piece>& pieces,
                                            const Content* original, const LineIndex* index,
                                            std::uint64_t line, const std::atomic<bool>& cancel,
                                            const OnProgress& progress) {
    if (line == 0) return 0;
    Walk walk(original, index, cancel, progress);
    std::uint64_t breaks = 0;
    if (const auto start = walk.After(pieces, line - 1, breaks)) return start;
    if (walk.Cancelled()) return std::nullopt;
    // Past the end: the last line, the one after the last break.
    if (breaks == 0) return 0;
    std::uint64_t again = 0;
    return Walk(original, index, cancel, progress).After(pieces, breaks - 1, again);
}

LineSeek::LineSeek(std::vector<PieceTable::Piece> pieces, std::shared_ptr<const Content> original,
                   const LineIndex* index, std::uint64_t line, OnProgress progress, OnDone done) {
    m_thread = std::thread([this, pieces = std::move(pieces), original = std::move(original), index,
                            line, progress = std::move(progress), done = std::move(done)] {
        std::optional<std::uint64_t> start;
        try {
            start = Find(pieces, original.get(), index, line, m_cancel, progress);
        } catch (...) {
            // A read or an allocation failed: the seek ends as if cancelled.
            start.reset();
        }
        if (done) done(start);
    });
}

LineSeek::~LineSeek() {
    Cancel();
    m_thread.join();
}
