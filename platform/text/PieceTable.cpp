#include "platform/text/PieceTable.h"

#include <algorithm>
#include <cstring>

PieceTable::PieceTable(const Content* original, std::uint64_t length) : m_original(original) {
    if (original != nullptr && length > 0) m_pieces.push_back({false, 0, length});
    m_size = original != nullptr ? length : 0;
}

std::size_t PieceTable::find(std::uint64_t offset, std::uint64_t& pieceStart) const {
    pieceStart = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (offset < pieceStart + m_pieces[i].length) return i;
        pieceStart += m_pieces[i].length;
    }
    return m_pieces.size();
}

std::size_t PieceTable::Read(std::uint64_t offset, char* out, std::size_t count) const {
    std::uint64_t pieceStart = 0;
    std::size_t i = find(offset, pieceStart);
    std::size_t done = 0;
    while (done < count && i < m_pieces.size()) {
        const Piece& piece = m_pieces[i];
        const std::uint64_t at = offset + done - pieceStart;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, piece.length - at));
        std::size_t got = 0;
        if (piece.added) {
            std::memcpy(out + done, m_added.data() + piece.start + at, want);
            got = want;
        } else {
            got = m_original->ReadAt(piece.start + at, out + done, want);
        }
        done += got;
        // A content that ends sooner than it said shows nothing past its end.
        if (got < want) break;
        pieceStart += piece.length;
        ++i;
    }
    return done;
}

std::string PieceTable::Text(std::uint64_t from, std::uint64_t to) const {
    if (to <= from) return {};
    std::string text(static_cast<std::size_t>(to - from), '\0');
    text.resize(Read(from, text.data(), text.size()));
    return text;
}

void PieceTable::split(std::uint64_t offset) {
    std::uint64_t pieceStart = 0;
    const std::size_t i = find(offset, pieceStart);
    if (i == m_pieces.size() || pieceStart == offset) return;
    Piece head = m_pieces[i];
    Piece tail = head;
    head.length = offset - pieceStart;
    tail.start += head.length;
    tail.length -= head.length;
    m_pieces[i] = head;
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
}

void PieceTable::Insert(std::uint64_t offset, std::string_view bytes) {
    if (bytes.empty()) return;
    offset = std::min(offset, m_size);
    const std::uint64_t start = m_added.size();
    m_added.append(bytes);
    split(offset);
    std::uint64_t pieceStart = 0;
    const std::size_t i = find(offset, pieceStart);
    // Typing goes on at the end of the piece it just made: grow that piece.
    if (i > 0) {
        Piece& before = m_pieces[i - 1];
        if (before.added && before.start + before.length == start) {
            before.length += bytes.size();
            m_size += bytes.size();
            return;
        }
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i),
                    Piece{true, start, bytes.size()});
    m_size += bytes.size();
}

void PieceTable::Erase(std::uint64_t from, std::uint64_t to) {
    to = std::min(to, m_size);
    if (from >= to) return;
    split(from);
    split(to);
    std::uint64_t pieceStart = 0;
    const std::size_t first = find(from, pieceStart);
    std::size_t last = first;
    std::uint64_t erased = 0;
    while (last < m_pieces.size() && erased < to - from) erased += m_pieces[last++].length;
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(first),
                   m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_size -= erased;
}

void PieceTable::CutOriginal(std::uint64_t end) {
    std::vector<Piece> kept;
    for (Piece piece : m_pieces) {
        if (!piece.added) {
            if (piece.start >= end) continue;
            piece.length = std::min(piece.length, end - piece.start);
        }
        kept.push_back(piece);
    }
    SetPieces(std::move(kept));
}

std::uint64_t PieceTable::OriginalBefore(std::uint64_t offset) const {
    std::uint64_t pieceStart = 0;
    std::uint64_t original = 0;
    for (const Piece& piece : m_pieces) {
        if (offset < pieceStart + piece.length) {
            return piece.added ? original : piece.start + (offset - pieceStart);
        }
        if (!piece.added) original = piece.start + piece.length;
        pieceStart += piece.length;
    }
    return original;
}

std::uint64_t PieceTable::FromOriginal(std::uint64_t original) const {
    std::uint64_t pieceStart = 0;
    for (const Piece& piece : m_pieces) {
        if (!piece.added && original < piece.start + piece.length) {
            return pieceStart + (original > piece.start ? original - piece.start : 0);
        }
        pieceStart += piece.length;
    }
    return m_size;
}

void PieceTable::SetPieces(std::vector<Piece> pieces) {
    m_pieces = std::move(pieces);
    m_size = 0;
    for (const Piece& piece : m_pieces) m_size += piece.length;
}
