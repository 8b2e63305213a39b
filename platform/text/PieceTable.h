#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Content.h"

// An edited text over a content that is never copied: the text is a list of pieces, each a
// span of the original content or of an append-only buffer of added bytes, so an edit costs
// the same whatever the content's size.
class PieceTable {
public:
    struct Piece {
        bool added;
        std::uint64_t start;
        std::uint64_t length;
        bool operator==(const Piece&) const = default;
    };

    // original is borrowed and must outlive the table; its first length bytes are the text.
    PieceTable(const Content* original, std::uint64_t length);

    std::uint64_t Size() const { return m_size; }
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const;
    std::string Text(std::uint64_t from, std::uint64_t to) const;

    void Insert(std::uint64_t offset, std::string_view bytes);
    void Erase(std::uint64_t from, std::uint64_t to);

    // Drops whatever the pieces show of the original from offset on (the original learnt that
    // it ends there).
    void CutOriginal(std::uint64_t end);

    // Where the text at offset comes from in the original, or the original offset before it.
    std::uint64_t OriginalBefore(std::uint64_t offset) const;
    // Where an offset of the original stands in the text, or what follows it if it was erased.
    std::uint64_t FromOriginal(std::uint64_t original) const;

    // The pieces, to save and restore for undo; the added buffer only grows, so any saved list
    // stays valid.
    const std::vector<Piece>& Pieces() const { return m_pieces; }
    void SetPieces(std::vector<Piece> pieces);

private:
    // The piece holding offset and that piece's start; the end if offset is the size.
    std::size_t find(std::uint64_t offset, std::uint64_t& pieceStart) const;
    void split(std::uint64_t offset);

    const Content* m_original;
    std::string m_added;
    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
};
