/*
 * Serves a frozen list of pieces as one continuous text. Building it lays the pieces end to end
 * and notes an identity for the sources that give one; reads and slices then map text offsets back
 * to a piece and a place in its source. Small texts can instead be read once into a single chunk,
 * which becomes the only piece. Reads, slices and the change check share one flag that is set when
 * a source no longer matches and is never cleared, so a spoilt snapshot stays empty-handed.
 */
#include "platform/text/TextSnapshot.h"

#include <algorithm>

TextSnapshot::TextSnapshot(std::vector<PieceTable::Piece> pieces) : m_pieces(std::move(pieces)) {
    m_starts.reserve(m_pieces.size());
    for (const PieceTable::Piece& piece : m_pieces) {
        m_starts.push_back(m_size);
        m_size += piece.length;
        const Content* source = piece.source.get();
        // Many pieces may show the same source; its identity is noted once, at the first of them.
        const bool known = std::any_of(m_watched.begin(), m_watched.end(),
                                       [&](const Watched& w) { return w.source == source; });
        if (known) continue;
        if (const std::optional<ContentIdentity> identity = source->Identity()) {
            m_watched.push_back({source, *identity});
        }
    }
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Copy(std::vector<PieceTable::Piece> pieces) {
    std::uint64_t size = 0;
    for (const PieceTable::Piece& piece : pieces) size += piece.length;
    if (size > kCopyBytes) return std::make_shared<const TextSnapshot>(std::move(pieces));
    auto bytes = std::make_shared<AddedChunk>(static_cast<std::size_t>(size));
    for (const PieceTable::Piece& piece : pieces) {
        std::uint64_t at = 0;
        // A read may give less than asked, so it is repeated until the piece is complete or
        // nothing comes.
        while (at < piece.length) {
            const auto want = static_cast<std::size_t>(piece.length - at);
            const std::size_t got = piece.source->ReadAt(piece.start + at, bytes->End(), want);
            if (got == 0) break;  // the source ends sooner now: the rest of it is not copied
            bytes->Commit(got);
            at += got;
        }
    }
    std::vector<PieceTable::Piece> held;
    const std::uint64_t kept = bytes->Size();
    if (kept > 0) {
        held.push_back({bytes, 0, kept, bytes->LineBreaksBefore(kept), true});
    }
    // Not const yet, since the held mark is set after construction. If no byte was read, it has no
    // pieces and size 0, yet still counts as held.
    auto snapshot = std::make_shared<TextSnapshot>(std::move(held));
    snapshot->m_held = true;
    return snapshot;
}

bool TextSnapshot::SourceChanged() const {
    if (m_changed.load(std::memory_order_acquire)) return true;
    for (const Watched& watched : m_watched) {
        const ContentChange change = watched.source->ChangeSince(watched.identity);
        // Bytes appended after the copied ones leave those as they were.
        if (change != ContentChange::none && change != ContentChange::grown) {
            m_changed.store(true, std::memory_order_release);
            return true;
        }
    }
    return false;
}

std::size_t TextSnapshot::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    if (offset >= m_size || m_changed.load(std::memory_order_acquire)) return 0;
    // The last piece starting at or before offset. With starts 0, 5, 8 and offset 6, upper_bound
    // gives index 2, so piece 1 is read from its byte 1; later pieces are read from their byte 0.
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
        if (got < want) {
            // The source no longer has what was copied from it.
            m_changed.store(true, std::memory_order_release);
            // Earlier pieces may already have filled part of out; the 0 tells the caller to use
            // none of it.
            return 0;
        }
        ++i;
    }
    // Looked at after the read: a change while it ran shows too.
    if (!m_watched.empty() && SourceChanged()) return 0;
    return done;
}

std::vector<PieceTable::Piece> TextSnapshot::Slice(std::uint64_t from, std::uint64_t to) const {
    if (!m_watched.empty() && SourceChanged()) return {};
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
        // The line break count came with the whole piece and does not hold for a cut one. Taking
        // [6, 7) from a piece at [5, 8) gives head 1, tail 1 and length 1.
        if (head > 0 || tail > 0) part.counted = false;
        slice.push_back(std::move(part));
    }
    return slice;
}
