#include "platform/decode/Utf16Content.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/decode/Utf16Text.h"
#include "platform/file/ReadFully.h"

namespace {

// Pieces measured per read of the file, and the most a reader takes from it at once.
constexpr std::size_t kPiecesPerRead = 16;
constexpr std::size_t kReadRunBytes = 256 * 1024;
// Spare buffers kept for later reads: one per core is plenty.
constexpr std::size_t kSpareBuffers = 4;

bool startsWithMark(const unsigned char* p, bool big) {
    return big ? p[0] == 0xFE && p[1] == 0xFF : p[0] == 0xFF && p[1] == 0xFE;
}

}  // namespace

Utf16Content::Utf16Content(int fd, bool bigEndian, Ended ended, std::size_t pieceBytes)
    : m_fd(fd),
      m_big(bigEndian),
      m_pieceBytes(std::max<std::size_t>(pieceBytes & ~std::size_t{1}, 4)),
      m_ended(std::move(ended)) {
    struct stat info {};
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_size > 0)
        m_fileSize = static_cast<std::uint64_t>(info.st_size);
    try {
        // Every piece but the last holds at least m_pieceBytes of the file.
        m_marks.resize(static_cast<std::size_t>(m_fileSize / m_pieceBytes) + 2);
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (...) {
        if (m_fd >= 0) ::close(m_fd);  // no destructor runs: the descriptor was given to us
        throw;
    }
}

Utf16Content::~Utf16Content() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

void Utf16Content::run(const std::stop_token& stop) {
    DecodeFailure failure = DecodeFailure::unreadable;
    try {
        failure = measure(stop);
    } catch (...) {
        // No memory for the buffer: what was measured is shown.
    }
    m_failure.store(failure, std::memory_order_release);
    // Told before the end shows, so that whoever sees the end can count on the words.
    if (m_ended) m_ended(failure, Size());
    m_done.store(true, std::memory_order_release);
}

DecodeFailure Utf16Content::measure(const std::stop_token& stop) {
    if (m_fd < 0) return DecodeFailure::unreadable;
    std::vector<unsigned char> block(kPiecesPerRead * m_pieceBytes + 2);
    std::uint64_t end = m_fileSize;
    std::uint64_t at = 0;
    if (end >= 2) {
        const FullRead head = ReadFullyAt(m_fd, block.data(), 2, 0);
        if (head.failed) return DecodeFailure::unreadable;
        if (head.done == 2 && startsWithMark(block.data(), m_big)) at = 2;
    }
    std::size_t piece = 0;
    m_marks[0] = {at, 0};
    while (at < end) {
        if (stop.stop_requested()) return DecodeFailure::none;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
        const FullRead read = ReadFullyAt(m_fd, block.data(), want, at);
        if (read.failed) return DecodeFailure::unreadable;
        // The file was cut shorter since it was opened: it ends where reading does.
        if (read.done < want) end = at + read.done;
        const std::size_t held = read.done;
        const unsigned char* p = block.data();
        std::size_t from = 0;
        for (;;) {
            std::size_t to = from + m_pieceBytes;
            if (to >= held) {
                // The last piece, or the read's last one, measured again from the next read.
                if (at + held < end) break;
                to = held;
            } else if (to + 2 > held) {
                if (at + held < end) break;  // the unit after the piece is in the next read
            } else if (utf16::IsSurrogatePair(p + to - 2, m_big)) {
                to += 2;  // a pair is never cut
            }
            const utf16::Measure m = utf16::MeasureUtf8(p + from, to - from, m_big);
            const Mark next{at + from + m.sourceBytes, m_marks[piece].text + m.textBytes};
            m_marks[piece + 1] = next;
            m_pieces.store(piece + 1, std::memory_order_release);
            m_size.store(next.text, std::memory_order_release);
            ++piece;
            if (m.nul) return DecodeFailure::none;
            from = to;
            if (from >= held) break;
        }
        at += from;
        if (from == 0) break;  // nothing more to measure
    }
    return DecodeFailure::none;
}

std::unique_ptr<Utf16Content::Buffers> Utf16Content::takeBuffers() const {
    {
        std::lock_guard lock(m_buffersMutex);
        if (!m_spareBuffers.empty()) {
            std::unique_ptr<Buffers> buffers = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
            return buffers;
        }
    }
    auto buffers = std::make_unique<Buffers>();
    // A piece that is not cut at a pair's edge is longer by one unit.
    buffers->source.resize(kReadRunBytes + m_pieceBytes + 2);
    // Each unit makes at most 3 bytes; a pair 4 bytes for its 2 units; an odd byte 3.
    buffers->piece.resize((m_pieceBytes + 2) / 2 * 3 + 3);
    return buffers;
}

void Utf16Content::giveBack(std::unique_ptr<Buffers> buffers) const {
    std::lock_guard lock(m_buffersMutex);
    if (m_spareBuffers.size() < kSpareBuffers) m_spareBuffers.push_back(std::move(buffers));
}

std::size_t Utf16Content::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    // The size first: once it is read, the marks up to it are.
    const std::uint64_t size = Size();
    const std::size_t pieces = m_pieces.load(std::memory_order_acquire);
    if (offset >= size || count == 0 || pieces == 0) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    const std::uint64_t want = offset + count;
    // The piece that holds offset: the last one starting at or before it.
    const Mark* marks = m_marks.data();
    std::size_t k = static_cast<std::size_t>(
        std::upper_bound(marks, marks + pieces, offset,
                         [](std::uint64_t o, const Mark& m) { return o < m.text; }) -
        marks - 1);
    std::unique_ptr<Buffers> buffers = takeBuffers();
    std::size_t put = 0;
    bool changed = false;
    while (put < count && k < pieces && !changed) {
        // A run of whole pieces read from the file at once.
        std::size_t j = k + 1;
        while (j < pieces && marks[j].text < want &&
               marks[j + 1].source - marks[k].source <= kReadRunBytes)
            ++j;
        const auto runBytes = static_cast<std::size_t>(marks[j].source - marks[k].source);
        const FullRead read = ReadFullyAt(m_fd, buffers->source.data(), runBytes, marks[k].source);
        if (read.failed) break;
        for (std::size_t c = k; c < j && put < count; ++c) {
            const auto from = static_cast<std::size_t>(marks[c].source - marks[k].source);
            const auto bytes = static_cast<std::size_t>(marks[c + 1].source - marks[c].source);
            if (from + bytes > read.done) {
                changed = true;  // the file is shorter now
                break;
            }
            const unsigned char* p = buffers->source.data() + from;
            const std::uint64_t textStart = marks[c].text;
            const auto textBytes = static_cast<std::size_t>(marks[c + 1].text - textStart);
            const std::uint64_t first = offset + put;
            const std::uint64_t last = std::min(want, marks[c + 1].text);
            std::size_t made = 0;
            if (first == textStart && last == marks[c + 1].text) {
                made = utf16::ConvertToUtf8(p, bytes, m_big, out + put, textBytes);
                put += made;
            } else {
                made = utf16::ConvertToUtf8(p, bytes, m_big, buffers->piece.data(), textBytes);
                const auto skip = static_cast<std::size_t>(first - textStart);
                const auto take = static_cast<std::size_t>(last - first);
                if (made >= skip) {
                    const std::size_t copied = std::min(take, made - skip);
                    std::memcpy(out + put, buffers->piece.data() + skip, copied);
                    put += copied;
                }
            }
            // Other bytes than those measured: the text read stops at the change.
            if (made != textBytes) changed = true;
        }
        k = j;
    }
    giveBack(std::move(buffers));
    return put;
}
