/*
 * Decodes a gzip file once from start to end, while readers get its text from two places. passLoop
 * writes text into a ring of slots, publishes its length through m_size and stores restart points.
 * ReadAt copies from the ring where it can (readRecent) and otherwise decodes the file again from
 * a stored point with one of a few cursors (readCursor). A reader lets go of m_cursorPick before
 * it locks the chosen cursor; m_pointsMutex and m_cursorPick may be taken while a cursor is
 * locked, not the other way round.
 */
#include "platform/decode/GzipContent.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file/ReadFully.h"

namespace {

constexpr std::size_t kWindow = 32768;  // what deflate may refer back to
// The text decoded last: kSlots slots of kSlotBytes, 8 MiB in all.
constexpr std::size_t kSlotBytes = 256 * 1024;
constexpr std::size_t kSlots = 32;
constexpr std::size_t kPassInput = 256 * 1024;
constexpr std::size_t kCursorInput = 64 * 1024;
constexpr std::size_t kBlockBytes = 128 * 1024;
constexpr std::size_t kCursors = 3;
// Progress is told after the first text and then at least this often.
constexpr std::uint64_t kTellEvery = std::uint64_t{1} << 20;
// A reader this little ahead of a cursor goes on with it rather than take another.
constexpr std::uint64_t kReach = std::uint64_t{1} << 20;
constexpr int kRaw = -15;
constexpr int kGzip = 31;
constexpr std::size_t kTrailerBytes = 8;

// Up to count bytes at offset; fewer only at the file's end; -1 when the file cannot be read.
long long readAt(int fd, void* buf, std::size_t count, std::uint64_t offset) {
    const FullRead read = ReadFullyAt(fd, buf, count, offset);
    return read.failed ? -1 : static_cast<long long>(read.done);
}

Bytef* bytes(void* p) { return static_cast<Bytef*>(p); }

}  // namespace

// All that raw inflation needs to begin in the middle of the file. With bits 3 and in 62144, the
// block starts in the top three bits of byte 62143.
struct GzipContent::Point {
    std::uint64_t out = 0;  // the text offset where the block starts
    std::uint64_t in = 0;   // the file offset of the block's first whole byte
    int bits = 0;           // bits of the byte before in that belong to the block
    unsigned dict = 0;      // the text before it that the block may refer to
    std::unique_ptr<unsigned char[]> window;
};

// A reader's own inflate state, going forward from a point; the last block it decoded is kept.
struct GzipContent::Cursor {
    Cursor()
        : input(new unsigned char[kCursorInput]),
          block(new char[kBlockBytes]),
          dict(new unsigned char[kWindow]) {}
    ~Cursor() {
        if (started) inflateEnd(&z);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::mutex mutex;
    z_stream z{};
    // started means zlib's state is allocated and must be freed; live means it also stands at out
    // and can go on from there.
    bool started = false;
    bool live = false;
    // Where refill reads next: bytes still waiting in input lie before it.
    std::uint64_t in = 0;   // the file offset of the next input byte
    std::uint64_t out = 0;  // the text offset of the next byte inflate gives
    std::unique_ptr<unsigned char[]> input;
    std::unique_ptr<char[]> block;
    std::unique_ptr<unsigned char[]> dict;
    std::uint64_t blockStart = 0;
    std::size_t blockLength = 0;
    // Guarded by m_cursorPick: what the cursor holds, for choosing one.
    std::uint64_t heldFrom = 0;
    std::uint64_t heldTo = 0;
    bool held = false;
    std::uint64_t lastUse = 0;
};

struct GzipContent::Pass {
    z_stream z{};
    std::unique_ptr<unsigned char[]> input{new unsigned char[kPassInput]};
    std::uint64_t fileIn = 0;       // the file offset of the next read
    std::uint64_t out = 0;          // text decoded
    std::uint64_t memberStart = 0;  // text offset where the member under way began
    std::uint64_t lastPoint = 0;
    std::uint64_t told = 0;
    bool between = false;  // a member ended and no other has begun
    bool fresh = true;     // nothing came out of the member under way
    unsigned members = 0;
};

GzipContent::GzipContent(int fd) : GzipContent(fd, Options{}) {}

GzipContent::GzipContent(int fd, Options options)
    : m_fd(fd), m_options(options), m_recent(new char[kSlots * kSlotBytes]), m_span(options.span) {
    struct stat info {};
    if (::fstat(m_fd, &info) == 0 && info.st_size > 0)
        m_fileSize = static_cast<std::uint64_t>(info.st_size);
    for (std::size_t i = 0; i < kCursors; ++i) m_cursors.push_back(std::make_unique<Cursor>());
}

// The pass reads m_fd, so it is stopped and joined before the descriptor is closed.
GzipContent::~GzipContent() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    if (m_fd >= 0) ::close(m_fd);
}

// Sets m_progress before the thread exists, so the pass reads it without a lock. A wait that times
// out is no failure: the pass goes on.
void GzipContent::Start(std::function<void()> progress) {
    m_progress = std::move(progress);
    std::unique_lock lock(m_doneMutex);
    m_starting.store(true);
    m_thread = std::jthread([this](std::stop_token stop) { RunPass(std::move(stop)); });
    m_doneChanged.wait_for(lock, kFirstScreenWait,
                           [this] { return Done() || Size() >= kFirstScreenBytes; });
    m_starting.store(false);
}

// Each way out goes through finishPass, or WaitDone would wait for ever. bad_alloc can come from
// the window or the vector's growth in addPoint.
void GzipContent::RunPass(std::stop_token stop) {
    Pass pass;
    if (inflateInit2(&pass.z, kGzip) != Z_OK) {
        finishPass(DecodeFailure::memory);
        return;
    }
    try {
        passLoop(pass, stop);
    } catch (const std::bad_alloc&) {
        finishPass(DecodeFailure::memory);
    }
    inflateEnd(&pass.z);
}

void GzipContent::passLoop(Pass& pass, const std::stop_token& stop) {
    for (;;) {
        if (stop.stop_requested()) return finishPass(DecodeFailure::none);
        if (pass.z.avail_in == 0) {
            const long long n = readAt(m_fd, pass.input.get(), kPassInput, pass.fileIn);
            if (n < 0) return finishPass(DecodeFailure::unreadable);
            pass.fileIn += static_cast<std::uint64_t>(n);
            m_compressedDone.store(pass.fileIn, std::memory_order_relaxed);
            pass.z.next_in = pass.input.get();
            pass.z.avail_in = static_cast<uInt>(n);
            // The end of the file is a whole end just when a member has ended and no other has
            // begun; an empty file counts as truncated.
            if (n == 0) {
                const bool whole = pass.between && pass.members > 0;
                return finishPass(whole ? DecodeFailure::none : DecodeFailure::truncated);
            }
        }
        // The reset waits until bytes follow the member, so a file that ends here is still seen as
        // between members.
        if (pass.between) {
            // More follows a member: a gzip file may hold several, one after the other.
            inflateReset(&pass.z);
            pass.between = false;
            pass.fresh = true;
            pass.memberStart = pass.out;
        }
        // inflate gets room up to the slot's end and no further. At out 8650852 that is slot 33 %
        // 32 = 1, offset 100. zlib keeps its own window, so back references do not depend on the
        // slots.
        const std::size_t slotOffset = static_cast<std::size_t>(pass.out % kSlotBytes);
        if (slotOffset == 0) enterSlot(pass.out);
        char* slot = m_recent.get() + (pass.out / kSlotBytes % kSlots) * kSlotBytes;
        pass.z.next_out = bytes(slot + slotOffset);
        pass.z.avail_out = static_cast<uInt>(kSlotBytes - slotOffset);
        const uInt room = pass.z.avail_out;
        // Z_BLOCK makes inflate stop at block ends too, where data_type tells whether a restart is
        // possible and how many bits of the last byte are unused.
        const int result = inflate(&pass.z, Z_BLOCK);
        const uInt got = room - pass.z.avail_out;
        if (got > 0) {
            pass.fresh = false;
            pass.out += got;
            // The last call may have run past the budget, so the size published is the budget
            // itself and ReadAt gives nothing beyond it.
            if (pass.out >= m_options.budget) {
                publish(m_options.budget);
                return finishPass(DecodeFailure::budget);
            }
            publish(pass.out);
            if (m_progress && (pass.told == 0 || pass.out - pass.told >= kTellEvery)) {
                pass.told = pass.out;
                m_progress();
            }
        }
        // At the end of a gzip header or of a block that is not the last: a restart point.
        if ((pass.z.data_type & 0xC0) == 0x80 &&
            (m_points.empty() || pass.out - pass.lastPoint >= m_span))
            addPoint(pass, pass.fileIn - pass.z.avail_in, pass.z.data_type & 7);
        if (result == Z_STREAM_END) {
            ++pass.members;
            pass.between = true;
            continue;
        }
        if (result == Z_OK || result == Z_BUF_ERROR) continue;
        if (result == Z_MEM_ERROR) return finishPass(DecodeFailure::memory);
        // Bytes after a whole member that start no member are trailing, not a fault of the
        // text before them.
        return finishPass(pass.members > 0 && pass.fresh ? DecodeFailure::trailing
                                                         : DecodeFailure::corrupt);
    }
}

// Gives up the oldest slot before the pass overwrites it. At out 8 MiB slot 0 is next, which holds
// the first 256 KiB, so m_recentLow becomes 262144. The exclusive lock waits for readers still
// copying; later ones see the new bound.
void GzipContent::enterSlot(std::uint64_t out) {
    const std::uint64_t kept = kSlots * kSlotBytes;
    if (out + kSlotBytes <= kept) return;
    const std::unique_lock lock(m_recentMutex);
    m_recentLow = out + kSlotBytes - kept;
}

// Called once the text is in its slot, so a reader that sees the size finds the bytes. The empty
// locked block waits out a Start that has tested its condition but does not sleep yet and would
// miss the notification.
void GzipContent::publish(std::uint64_t out) {
    m_size.store(out, std::memory_order_seq_cst);
    // Seen in order with Start's flag: its wait cannot miss the size that ends it.
    if (m_starting.load(std::memory_order_seq_cst) && out >= kFirstScreenBytes) {
        { const std::lock_guard lock(m_doneMutex); }
        m_doneChanged.notify_all();
    }
}

// The reason is stored before m_done, so whoever sees Done() reads the final Failure(). m_done
// changes under the mutex, so a waiter cannot miss it between its test and its sleep.
void GzipContent::finishPass(DecodeFailure failure) {
    m_failure.store(failure, std::memory_order_release);
    {
        const std::lock_guard lock(m_doneMutex);
        m_done.store(true, std::memory_order_release);
    }
    m_doneChanged.notify_all();
    if (m_progress) m_progress();
}

void GzipContent::WaitDone() const {
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [this] { return Done(); });
}

// Goes slot by slot, since neighbouring text may lie at opposite ends of the ring. It takes no
// lock: the pass is the one writer, and readRecent holds the shared lock around the call.
void GzipContent::copyRecent(std::uint64_t from, std::uint64_t to, unsigned char* dst) const {
    while (from < to) {
        const std::size_t offset = static_cast<std::size_t>(from % kSlotBytes);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kSlotBytes - offset));
        std::memcpy(dst, m_recent.get() + (from / kSlotBytes % kSlots) * kSlotBytes + offset, n);
        dst += n;
        from += n;
    }
}

void GzipContent::addPoint(Pass& pass, std::uint64_t in, int bits) {
    Point point;
    point.out = pass.out;
    point.in = in;
    point.bits = bits;
    // A block cannot refer back past its own member: 10000 bytes into a member dict is 10000, and
    // further on it is 32768 at most.
    point.dict =
        static_cast<unsigned>(std::min<std::uint64_t>(kWindow, pass.out - pass.memberStart));
    point.window.reset(new unsigned char[point.dict]);
    copyRecent(pass.out - point.dict, pass.out, point.window.get());
    const std::lock_guard lock(m_pointsMutex);
    if (m_points.size() >= m_options.maxPoints) thinPoints();
    m_points.push_back(std::move(point));
    pass.lastPoint = pass.out;
}

// Call with m_pointsMutex held. The even places are kept, so the first point stays and a restart
// from the start of the text remains possible. 2048 points 1 MiB apart become 1024 points 2 MiB
// apart.
void GzipContent::thinPoints() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_points.size(); i += 2) m_points[kept++] = std::move(m_points[i]);
    m_points.resize(kept);
    m_span *= 2;
}

std::size_t GzipContent::IndexBytes() const {
    const std::lock_guard lock(m_pointsMutex);
    std::size_t total = m_points.capacity() * sizeof(Point);
    for (const Point& point : m_points) total += point.dict;
    return total;
}

std::size_t GzipContent::PointCount() const {
    const std::lock_guard lock(m_pointsMutex);
    return m_points.size();
}

// Goes piece by piece, as a piece stops at the end of a slot or block and the ring may move on in
// between. Cutting count to the published size also holds back text that a cursor decodes ahead of
// it.
std::size_t GzipContent::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    const std::uint64_t end = Size();
    if (offset >= end) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
    std::size_t done = 0;
    while (done < count) {
        std::size_t n = readRecent(offset + done, out + done, count - done);
        if (n == 0) n = readCursor(offset + done, out + done, count - done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Returns 0 for text the ring no longer holds, which sends ReadAt to a cursor. The shared lock
// lasts through the copy, so the slot cannot be reused under it. From offset 262000 at most 144
// bytes come, up to the slot's end.
std::size_t GzipContent::readRecent(std::uint64_t offset, char* out, std::size_t count) const {
    const std::shared_lock lock(m_recentMutex);
    const std::uint64_t end = Size();
    if (offset < m_recentLow || offset >= end) return 0;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({count, end - offset, kSlotBytes - offset % kSlotBytes}));
    copyRecent(offset, offset + n, reinterpret_cast<unsigned char*>(out));
    return n;
}

// Prefers a cursor whose range covers the offset, else takes the least recently used. The choice
// is a hint: another reader may move the cursor before this one locks it, so readCursor checks its
// position again.
GzipContent::Cursor& GzipContent::pickCursor(std::uint64_t offset) const {
    const std::lock_guard lock(m_cursorPick);
    Cursor* best = nullptr;
    for (const auto& cursor : m_cursors) {
        if (cursor->held && cursor->heldFrom <= offset && offset < cursor->heldTo) {
            best = cursor.get();
            break;
        }
    }
    if (best == nullptr) {
        best = m_cursors.front().get();
        for (const auto& cursor : m_cursors)
            if (cursor->lastUse < best->lastUse) best = cursor.get();
    }
    best->lastUse = ++m_uses;
    return *best;
}

std::size_t GzipContent::readCursor(std::uint64_t offset, char* out, std::size_t count) const {
    Cursor& cursor = pickCursor(offset);
    std::size_t n = 0;
    {
        const std::lock_guard lock(cursor.mutex);
        bool restartAhead = false;
        if (cursor.live && offset >= cursor.out) {
            // Going forward beats a restart unless a point lies past where the cursor is.
            const std::lock_guard points(m_pointsMutex);
            const auto after = std::upper_bound(
                m_points.begin(), m_points.end(), offset,
                [](std::uint64_t at, const Point& point) { return at < point.out; });
            // With points 1 MiB apart and the cursor at 2.5 MiB, offset 3.2 MiB restarts at 3 MiB,
            // while 2.9 MiB is reached by going on.
            restartAhead = after != m_points.begin() && std::prev(after)->out > cursor.out;
        }
        if (!cursor.live || offset < cursor.blockStart || restartAhead) {
            if (!restart(cursor, offset)) return 0;
        }
        // Skipped when the kept block covers the offset; a restart leaves blockLength 0, so then
        // at least one block is decoded.
        while (offset >= cursor.blockStart + cursor.blockLength) {
            if (!decodeBlock(cursor)) {
                cursor.live = false;
                break;
            }
        }
        if (cursor.live) {
            const std::uint64_t at = offset - cursor.blockStart;
            n = static_cast<std::size_t>(std::min<std::uint64_t>(count, cursor.blockLength - at));
            std::memcpy(out, cursor.block.get() + at, n);
        }
        const std::lock_guard pick(m_cursorPick);
        cursor.held = cursor.live;
        cursor.heldFrom = cursor.blockStart;
        cursor.heldTo = cursor.out + kReach;
    }
    return n;
}

bool GzipContent::restart(Cursor& cursor, std::uint64_t offset) const {
    Point at;
    {
        // The point is copied out under the lock, since the pass may move or drop points as soon
        // as it is released.
        const std::lock_guard lock(m_pointsMutex);
        const auto after =
            std::upper_bound(m_points.begin(), m_points.end(), offset,
                             [](std::uint64_t x, const Point& point) { return x < point.out; });
        if (after == m_points.begin()) return false;
        const Point& point = *std::prev(after);
        at.out = point.out;
        at.in = point.in;
        at.bits = point.bits;
        at.dict = point.dict;
        std::memcpy(cursor.dict.get(), point.window.get(), point.dict);
    }
    // Stays false until all the steps below have worked, so a cursor set up halfway is not read
    // from.
    cursor.live = false;
    if (!cursor.started) {
        if (inflateInit2(&cursor.z, kRaw) != Z_OK) return false;
        cursor.started = true;
    } else if (inflateReset2(&cursor.z, kRaw) != Z_OK) {
        return false;
    }
    cursor.z.avail_in = 0;
    if (at.bits != 0) {
        unsigned char before = 0;
        // The block's first bits sit at the top of the byte before in and must go in first. With
        // bits 3 and byte 178 (10110010), 178 >> 5 gives 5, the top three bits.
        if (readAt(m_fd, &before, 1, at.in - 1) != 1) return false;
        inflatePrime(&cursor.z, at.bits, before >> (8 - at.bits));
    }
    if (at.dict > 0 && inflateSetDictionary(&cursor.z, cursor.dict.get(), at.dict) != Z_OK)
        return false;
    cursor.in = at.in;
    cursor.out = at.out;
    cursor.blockStart = at.out;
    cursor.blockLength = 0;
    cursor.live = true;
    return true;
}

bool GzipContent::refill(Cursor& cursor) const {
    const long long n = readAt(m_fd, cursor.input.get(), kCursorInput, cursor.in);
    if (n <= 0) return false;
    cursor.in += static_cast<std::uint64_t>(n);
    cursor.z.next_in = cursor.input.get();
    cursor.z.avail_in = static_cast<uInt>(n);
    return true;
}

// Fills up to 128 KiB, going on across members. Text decoded before an early stop is kept and
// counts as success; false means nothing came out.
bool GzipContent::decodeBlock(Cursor& cursor) const {
    cursor.blockStart = cursor.out;
    cursor.blockLength = 0;
    while (cursor.blockLength < kBlockBytes) {
        if (cursor.z.avail_in == 0 && !refill(cursor)) break;
        cursor.z.next_out = bytes(cursor.block.get() + cursor.blockLength);
        cursor.z.avail_out = static_cast<uInt>(kBlockBytes - cursor.blockLength);
        const uInt room = cursor.z.avail_out;
        const int result = inflate(&cursor.z, Z_NO_FLUSH);
        const uInt got = room - cursor.z.avail_out;
        cursor.blockLength += got;
        cursor.out += got;
        if (result == Z_STREAM_END) {
            if (!skipMemberEnd(cursor)) break;
            continue;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        if (got == 0 && cursor.z.avail_in > 0) break;
    }
    return cursor.blockLength > 0;
}

// Past the end of a member's deflate data: its trailer, then the next member's header, after
// which raw inflation goes on.
bool GzipContent::skipMemberEnd(Cursor& cursor) const {
    // Raw inflation stops before the trailer, so it is skipped by hand, over a refill if need be.
    // Cursors do not check its checksum; the pass does, inflating in gzip mode.
    std::size_t drop = kTrailerBytes;
    while (drop > 0) {
        if (cursor.z.avail_in == 0 && !refill(cursor)) return false;
        const std::size_t n = std::min<std::size_t>(drop, cursor.z.avail_in);
        cursor.z.next_in += n;
        cursor.z.avail_in -= static_cast<uInt>(n);
        drop -= n;
    }
    if (inflateReset2(&cursor.z, kGzip) != Z_OK) return false;
    unsigned char discard[64];
    do {
        if (cursor.z.avail_in == 0 && !refill(cursor)) return false;
        cursor.z.next_out = discard;
        cursor.z.avail_out = sizeof discard;
        if (inflate(&cursor.z, Z_BLOCK) != Z_OK) return false;
    } while ((cursor.z.data_type & 0x80) == 0);
    // The reset keeps next_in and avail_in, and a header ends on a whole byte, so no bits need
    // priming.
    return inflateReset2(&cursor.z, kRaw) == Z_OK;
}
