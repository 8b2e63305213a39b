/*
 * Holds a text as an ordered list of spans over sources, so an edit rearranges the list and leaves
 * the bytes already there where they are. Edits at an offset share one path: clamp it to the size,
 * split so that a piece boundary lies there, find the piece that starts there, then add or remove
 * whole pieces and keep m_size equal to the sum of their lengths. Reads and lookups walk the list
 * from the front, adding up lengths. Line break counts travel with the pieces; one the counter
 * declines to give stays open until CountLines or a later split asks again.
 */
#include "platform/text/PieceTable.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

// Calls scan(data, n, at) over [from, to) of a source, straight from memory for added bytes.
template <class Scan>
void scanSource(const Content& source, std::uint64_t from, std::uint64_t to, Scan&& scan) {
    if (const auto* chunk = dynamic_cast<const AddedChunk*>(&source)) {
        scan(chunk->Data() + from, static_cast<std::size_t>(to - from), from);
        return;
    }
    // One buffer serves the whole scan, so memory stays at 64 KiB however long the span is: 150
    // KiB comes as blocks of at most 64, 64 and 22 KiB.
    std::string buffer(kReadBytes, '\0');
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, to - from));
        const std::size_t n = source.ReadAt(from, buffer.data(), want);
        // Without this stop a source that gives no more bytes would keep the loop going forever,
        // as from would not move.
        if (n == 0) return;
        if (!scan(buffer.data(), n, from)) return;
        from += n;
    }
}

}  // namespace

// This base version gives a number on both paths; an empty answer can only come from an override.
std::optional<std::uint64_t> PieceTable::Counter::Count(const Content& source, std::uint64_t from,
                                                        std::uint64_t to) const {
    // Added bytes keep counts by block: no more than a block is read.
    if (const auto* chunk = dynamic_cast<const AddedChunk*>(&source)) {
        return chunk->LineBreaksBefore(to) - chunk->LineBreaksBefore(from);
    }
    std::uint64_t lfs = 0;
    scanSource(source, from, to, [&](const char* data, std::size_t n, std::uint64_t) {
        lfs += static_cast<std::uint64_t>(std::count(data, data + n, '\n'));
        return true;
    });
    return lfs;
}

// k is counted down across blocks, not within one. With k = 2 and two LFs in the first block, k is
// 0 when the second block starts, so its first LF is the one found. The result is an offset in the
// source, not one relative to from.
std::optional<std::uint64_t> PieceTable::Counter::Find(const Content& source, std::uint64_t from,
                                                       std::uint64_t to, std::uint64_t k) const {
    if (const auto* chunk = dynamic_cast<const AddedChunk*>(&source)) {
        return chunk->FindLineBreak(from, to, k);
    }
    std::optional<std::uint64_t> found;
    scanSource(source, from, to, [&](const char* data, std::size_t n, std::uint64_t at) {
        const char* p = data;
        const char* end = data + n;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) break;
            p = static_cast<const char*>(lf);
            if (k-- == 0) {
                found = at + static_cast<std::uint64_t>(p - data);
                return false;
            }
            ++p;
        }
        return true;
    });
    return found;
}

PieceTable::PieceTable(std::shared_ptr<const Content> original, std::uint64_t length,
                       const Counter* counter)
    : m_original(std::move(original)), m_counter(counter != nullptr ? counter : &m_reading) {
    if (m_original && length > 0) {
        Piece piece{m_original, 0, length};
        count(piece);
        m_pieces.push_back(std::move(piece));
    }
    // Without an original the text is empty, whatever length says.
    m_size = m_original ? length : 0;
}

// A piece marked counted is skipped, so whoever changes a piece's span must clear the flag or set
// the new count itself. When the counter declines, lineBreaks becomes 0, which means nothing while
// counted is false.
void PieceTable::count(Piece& piece) const {
    if (piece.counted) return;
    const std::optional<std::uint64_t> lfs =
        m_counter->Count(*piece.source, piece.start, piece.start + piece.length);
    piece.counted = lfs.has_value();
    piece.lineBreaks = lfs.value_or(0);
}

void PieceTable::CountLines(std::vector<Piece>& pieces) const {
    for (Piece& piece : pieces) count(piece);
}

// An offset on a boundary belongs to the piece that starts there. With pieces of 5 and 3 bytes,
// offset 5 gives index 1 and pieceStart 5, while offset 8 gives index 2, one past the last piece.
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
        // Only the first piece can be entered in its middle; for each later one offset + done
        // equals pieceStart, so this is 0.
        const std::uint64_t at = offset + done - pieceStart;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, piece.length - at));
        const std::size_t got = piece.source->ReadAt(piece.start + at, out + done, want);
        done += got;
        // A content that ends sooner than it said shows nothing past its end.
        if (got < want) break;
        pieceStart += piece.length;
        ++i;
    }
    return done;
}

std::string PieceTable::Text(std::uint64_t from, std::uint64_t to) const {
    to = std::min(to, m_size);
    if (to <= from) return {};
    std::string text(static_cast<std::size_t>(to - from), '\0');
    // Read may deliver less than asked, and the zero bytes left over must not pass for text.
    text.resize(Read(from, text.data(), text.size()));
    return text;
}

// Afterwards find(offset) gives a piece that starts exactly at offset, or the end of the list. The
// text and m_size do not change.
void PieceTable::split(std::uint64_t offset) {
    std::uint64_t pieceStart = 0;
    const std::size_t i = find(offset, pieceStart);
    if (i == m_pieces.size() || pieceStart == offset) return;
    const Piece whole = m_pieces[i];
    Piece head = whole;
    Piece tail = whole;
    head.length = offset - pieceStart;
    tail.start += head.length;
    tail.length -= head.length;
    // The smaller half is counted; the larger is what remains of the whole.
    Piece& small = head.length <= tail.length ? head : tail;
    Piece& large = head.length <= tail.length ? tail : head;
    // Both halves were copied with the whole's flag, and count() would skip them if it stayed set.
    small.counted = large.counted = false;
    count(small);
    if (whole.counted && small.counted) {
        large.counted = true;
        // A piece with 40 breaks whose smaller half turns out to hold 3 leaves 37 for the larger,
        // which is not read at all.
        large.lineBreaks = whole.lineBreaks - small.lineBreaks;
    } else {
        count(large);
    }
    m_pieces[i] = std::move(head);
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
}

void PieceTable::Insert(std::uint64_t offset, std::string_view bytes) {
    // The view is captured by reference, so remove_prefix carries the position over from one call
    // to the next.
    Insert(offset, bytes.size(), [&bytes](char* out, std::size_t room) {
        const std::size_t n = std::min(room, bytes.size());
        std::memcpy(out, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    });
}

std::size_t PieceTable::Insert(std::uint64_t offset, std::size_t most, const Writer& write) {
    if (most == 0) return 0;
    offset = std::min(offset, m_size);
    // A large insert gets a chunk of its own, written once; small ones share the chunk typing
    // goes into.
    std::shared_ptr<AddedChunk> chunk;
    // The limit is 16 KiB: an insert of exactly 16384 bytes still goes to the shared chunk, one of
    // 16385 gets its own.
    if (most > kChunkBytes / 4) {
        chunk = std::make_shared<AddedChunk>(most);
    } else {
        // Room is asked for all of most beforehand, so that the insert lies in one unbroken span
        // and needs one piece only. A chunk replaced here lives on through the pieces that point
        // to it.
        if (!m_chunk || m_chunk->Room() < most) m_chunk = std::make_shared<AddedChunk>(kChunkBytes);
        chunk = m_chunk;
    }
    const std::uint64_t start = chunk->Size();
    std::size_t written = 0;
    while (written < most) {
        const std::size_t part = std::min(write(chunk->End(), most - written), most - written);
        if (part == 0) break;
        chunk->Commit(part);
        written += part;
    }
    // The list has not been touched yet, so a writer that gives nothing leaves no needless split
    // behind.
    if (written == 0) return 0;
    const std::uint64_t lfs =
        chunk->LineBreaksBefore(start + written) - chunk->LineBreaksBefore(start);
    split(offset);
    std::uint64_t pieceStart = 0;
    const std::size_t i = find(offset, pieceStart);
    m_size += written;
    // Typing goes on at the end of the piece it just made: grow that piece.
    if (i > 0) {
        // After the split this piece ends at offset. It may grow only if its bytes also end where
        // the new ones start in the same chunk: a piece over [0, 3) grows to [0, 4) when the next
        // byte lands at 3, but not if text typed elsewhere took that place meanwhile.
        Piece& before = m_pieces[i - 1];
        if (before.source == chunk && before.start + before.length == start) {
            before.length += written;
            before.lineBreaks += lfs;
            return written;
        }
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i),
                    Piece{chunk, start, written, lfs, true});
    return written;
}

void PieceTable::Insert(std::uint64_t offset, const std::vector<Piece>& pieces) {
    offset = std::min(offset, m_size);
    split(offset);
    std::uint64_t pieceStart = 0;
    const std::size_t i = find(offset, pieceStart);
    // Counts are filled in on a copy, as the caller's list is const.
    std::vector<Piece> added = pieces;
    for (Piece& piece : added) {
        count(piece);
        m_size += piece.length;
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i), added.begin(), added.end());
}

void PieceTable::Erase(std::uint64_t from, std::uint64_t to) {
    to = std::min(to, m_size);
    if (from >= to) return;
    // With boundaries at both ends, the range is made of whole pieces. Erasing 3 to 7 from two
    // pieces of 5 splits them into 3, 2, 2 and 3, and the two middle ones go. Their bytes stay in
    // the sources, where saved lists may still need them.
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

void PieceTable::GrowOriginal(std::uint64_t end) {
    // No piece holds the offset m_size, so this gives the end of the last original piece in the
    // list, or 0 if there is none.
    const std::uint64_t from = OriginalBefore(m_size);
    if (!m_original || end <= from) return;
    Piece grown{m_original, from, end - from};
    count(grown);
    m_size += grown.length;
    if (!m_pieces.empty()) {
        // If added text stands at the end, the growth cannot join an original piece before it and
        // goes behind that text as a new piece.
        Piece& last = m_pieces.back();
        // A counted piece stays counted: only counted growth joins it.
        if (last.source == m_original && last.start + last.length == from &&
            last.counted == grown.counted && grown.counted) {
            last.length += grown.length;
            last.lineBreaks += grown.lineBreaks;
            return;
        }
    }
    m_pieces.push_back(std::move(grown));
}

// Works on any list, so lists saved for undo can be cut as well as the table's own.
void PieceTable::CutOriginal(std::vector<Piece>& pieces, const Content* original,
                             std::uint64_t end) {
    std::vector<Piece> kept;
    for (Piece piece : pieces) {
        if (piece.source.get() == original) {
            if (piece.start >= end) continue;
            if (piece.start + piece.length > end) {
                piece.length = end - piece.start;
                // How many breaks went with the cut part is unknown, so the old count no longer
                // holds.
                piece.counted = false;
            }
        }
        kept.push_back(std::move(piece));
    }
    pieces = std::move(kept);
}

void PieceTable::CutOriginal(std::uint64_t end) {
    std::vector<Piece> pieces = m_pieces;
    CutOriginal(pieces, m_original.get(), end);
    CountLines(pieces);
    // Going through SetPieces brings m_size in line with the shortened list.
    SetPieces(std::move(pieces));
}

// Inside added text this gives the end of the last original piece before it. With original [0,
// 10), 4 added bytes and original [10, 20), offset 12 gives 10 and offset 15 gives 11.
std::uint64_t PieceTable::OriginalBefore(std::uint64_t offset) const {
    std::uint64_t pieceStart = 0;
    std::uint64_t original = 0;
    for (const Piece& piece : m_pieces) {
        const bool fromOriginal = piece.source == m_original;
        if (offset < pieceStart + piece.length) {
            return fromOriginal ? piece.start + (offset - pieceStart) : original;
        }
        if (fromOriginal) original = piece.start + piece.length;
        pieceStart += piece.length;
    }
    return original;
}

// The first original piece in list order that ends past the offset decides. With original [0, 10)
// and [15, 20) left, 17 gives 12, while the erased 12 gives 10, where the second piece starts.
std::uint64_t PieceTable::FromOriginal(std::uint64_t original) const {
    std::uint64_t pieceStart = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.source == m_original && original < piece.start + piece.length) {
            return pieceStart + (original > piece.start ? original - piece.start : 0);
        }
        pieceStart += piece.length;
    }
    return m_size;
}

// Tries the cheapest source first: the stored count, which fits only the whole piece, then the
// counter, then an estimate rounded down, so 250 bytes at 0.03 give 7. exact is only ever cleared
// here, so a single estimate marks the caller's whole sum.
std::uint64_t PieceTable::countIn(const Piece& piece, std::uint64_t length, double perByte,
                                  bool* exact) const {
    if (length == piece.length && piece.counted) return piece.lineBreaks;
    if (length == 0) return 0;
    if (const auto lfs = m_counter->Count(*piece.source, piece.start, piece.start + length)) {
        return *lfs;
    }
    if (exact) *exact = false;
    return static_cast<std::uint64_t>(static_cast<double>(length) * perByte);
}

std::uint64_t PieceTable::LineBreaksBefore(std::uint64_t offset, double perByte,
                                           bool* exact) const {
    if (exact) *exact = true;
    std::uint64_t lfs = 0;
    std::uint64_t pieceStart = 0;
    for (const Piece& piece : m_pieces) {
        if (offset <= pieceStart) break;
        lfs += countIn(piece, std::min(piece.length, offset - pieceStart), perByte, exact);
        pieceStart += piece.length;
    }
    return lfs;
}

// Line n + 1, counting from 0, starts at the result. n shrinks by each piece passed: with 3 and 5
// breaks in two counted pieces, n = 4 skips the first and asks for break 1 of the second.
std::optional<std::uint64_t> PieceTable::AfterLineBreak(std::uint64_t n) const {
    std::uint64_t pieceStart = 0;
    for (const Piece& piece : m_pieces) {
        // A piece not counted may still tell where a break lies (the line pass has been past
        // it); if not, nothing after it can be told either.
        if (!piece.counted || n < piece.lineBreaks) {
            const auto lf =
                m_counter->Find(*piece.source, piece.start, piece.start + piece.length, n);
            if (!lf) return std::nullopt;
            // The counter answers with an offset in the source; this turns it into one in the text
            // and steps past the LF. For a text ending in an LF the result can equal the size.
            return pieceStart + (*lf - piece.start) + 1;
        }
        n -= piece.lineBreaks;
        pieceStart += piece.length;
    }
    return std::nullopt;
}

// Counts are taken over as they come; pieces not counted stay so until CountLines is called.
void PieceTable::SetPieces(std::vector<Piece> pieces) {
    m_pieces = std::move(pieces);
    m_size = 0;
    for (const Piece& piece : m_pieces) m_size += piece.length;
}
