#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/PieceTable.h"

// A text as it stood when it was taken: its pieces, frozen. It holds its sources (the original
// content and the added chunks) alive and reads from any thread while the text goes on being
// edited, since edits never change bytes a piece shows. A source read on demand (a file) can
// change under it, though: the snapshot notes each such source's identity when taken, and once
// one has changed other than by growing, it gives nothing and says so, rather than bytes that
// were never copied.
class TextSnapshot : public Content {
public:
    // A copy up to this size is made into bytes when taken.
    static constexpr std::uint64_t kCopyBytes = 8 << 20;

    // Lazy: the pieces are read when asked, their sources checked each time.
    explicit TextSnapshot(std::vector<PieceTable::Piece> pieces);
    // What a copy makes: up to kCopyBytes, the bytes now, read once (what a source no longer
    // has is left out, the other pieces and typed text kept); a larger text stays lazy.
    static std::shared_ptr<const TextSnapshot> Copy(std::vector<PieceTable::Piece> pieces);

    std::uint64_t Size() const override { return m_size; }
    // Nothing once a source has changed.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    // Whether a source changed since the snapshot was taken (looks again, then it stays so).
    bool SourceChanged() const;
    // Whether the text was made into bytes when taken.
    bool Held() const { return m_held; }

    // The pieces that make [from, to), to be inserted elsewhere without copying a byte; none
    // once a source has changed.
    std::vector<PieceTable::Piece> Slice(std::uint64_t from, std::uint64_t to) const;

private:
    struct Watched {
        const Content* source;
        ContentIdentity identity;
    };

    std::vector<PieceTable::Piece> m_pieces;
    std::vector<std::uint64_t> m_starts;  // where each piece starts in the text
    std::uint64_t m_size = 0;
    std::vector<Watched> m_watched;  // the sources whose bytes can change, as they were
    mutable std::atomic<bool> m_changed{false};
    bool m_held = false;
};
