#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/PieceTable.h"

// A text as it stood when it was taken: its pieces, frozen. It holds its sources (the original
// content and the added chunks) alive and reads from any thread while the text goes on being
// edited, since edits never change bytes a piece shows.
class TextSnapshot : public Content {
public:
    explicit TextSnapshot(std::vector<PieceTable::Piece> pieces);

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    // The pieces that make [from, to), to be inserted elsewhere without copying a byte.
    std::vector<PieceTable::Piece> Slice(std::uint64_t from, std::uint64_t to) const;

private:
    std::vector<PieceTable::Piece> m_pieces;
    std::vector<std::uint64_t> m_starts;  // where each piece starts in the text
    std::uint64_t m_size = 0;
};
