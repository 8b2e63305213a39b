#include "platform/text/TextSnapshot.h"

#include <algorithm>

TextSnapshot::TextSnapshot(std::vector<PieceTable::Piece> pieces) : m_pieces(std::move(pieces)) {
    m_starts.reserve(m_pieces.size());
    for (const PieceTable::Piece& piece : m_pieces) {
        m_starts.push_back(m_size);
        m_size += piece.length;
    }
}

std::size_t TextSnapshot::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    if (offset >= m_size) return 0;
    auto i = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) -
                                      m_starts.begin() - 1);
    std::size_t done = 0;
    while (done < count && i < m_pieces.size()) {
        const PieceTable::Piece& piece = m_pieces[i];
        const std::uint64_t at = offset + done - m_starts[i];
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, piece.length - at));
        const std::size_t got = piece.source->ReadAt(piece.start + at, out + done, want);
        done += got;
        if (got < want) break;
        ++i;
    }
    return done;
}

std::vector<PieceTable::Piece> TextSnapshot::Slice(std::uint64_t from, std::uint64_t to) const {
    std::vector<PieceTable::Piece> slice;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const std::uint64_t start = m_starts[i];
        const std::uint64_t end = start + m_pieces[i].length;
        if (end <= from || start >= to) continue;
        PieceTable::Piece part = m_pieces[i];
        const std::uint64_t head = from > start ? from - start : 0;
        const std::uint64_t tail = end > to ? end - to : 0;
        part.start += head;
        part.length -= head + tail;
        if (head > 0 || tail > 0) part.counted = false;
        slice.push_back(std::move(part));
    }
    return slice;
}
