/*
 * Reads an open file at offsets counted from m_start, up to an end that can move while the file
 * changes. Size is the smaller of two atomic limits: m_end, lowered when a read finds the file
 * shorter and raised by Refresh when it has grown, and m_stop, which ReadAt lowers to the first
 * end-of-data byte it meets. The object owns the descriptor and closes it.
 */
#include "platform/file/FileContent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file/FileIdentity.h"
#include "platform/file/ReadFully.h"

namespace {

constexpr char kEndOfData = 26;

// A file of 100 bytes with start 3 gives 97. One that ends before start gives 0 instead of
// wrapping, and so does a failed fstat.
std::uint64_t sizeFrom(int fd, std::uint64_t start) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return 0;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    return size > start ? size - start : 0;
}

}  // namespace

FileContent::FileContent(int fd, std::uint64_t start)
    : m_fd(fd), m_start(start), m_end(sizeFrom(fd, start)), m_identity(FileIdentityOf(fd)) {
    // The identity may have seen bytes the size above did not: take its size, the later one.
    if (m_identity) m_end = m_identity->size > start ? m_identity->size - start : 0;
}

FileContent::~FileContent() {
    if (m_fd >= 0) ::close(m_fd);
}

std::uint64_t FileContent::Size() const {
    return std::min(m_end.load(std::memory_order_acquire), m_stop.load(std::memory_order_acquire));
}

// A byte 26 at out[5] of a read from offset 100 makes this return 5 and sets the stop to 105, so
// later reads end there too.
std::size_t FileContent::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    std::size_t done = ReadUncheckedAt(offset, out, count);
    if (const void* stop = std::memchr(out, kEndOfData, done)) {
        done = static_cast<std::size_t>(static_cast<const char*>(stop) - out);
        StopAt(offset + done);
    }
    return done;
}

char FileContent::StopByte() const { return kEndOfData; }

std::size_t FileContent::ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const {
    const std::uint64_t end = Size();
    if (offset >= end) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
    const std::size_t done = ReadFullyAt(m_fd, out, count, m_start + offset).done;
    // The file shrank (or can no longer be read): what is shown ends here, or where the file
    // now ends if that is sooner.
    if (done < count) lowerEnd(std::min(offset + done, sizeFrom(m_fd, m_start)));
    return done;
}

// A failed exchange reloads known, so the loop ends as soon as another thread has set a stop as
// low or lower.
void FileContent::StopAt(std::uint64_t offset) const {
    std::uint64_t known = m_stop.load(std::memory_order_acquire);
    while (offset < known &&
           !m_stop.compare_exchange_weak(known, offset, std::memory_order_acq_rel)) {
    }
}

// Once a stop is set, bytes added to the file lie beyond it and cannot show.
bool FileContent::MayGrow() const { return m_stop.load(std::memory_order_acquire) == kNoStop; }

std::optional<ContentIdentity> FileContent::Identity() const { return FileIdentityOf(m_fd); }

ContentChange FileContent::ChangeSince(const ContentIdentity& before) const {
    return FileChangeSince(before, m_fd);
}

ContentChange FileContent::Refresh() {
    const std::optional<ContentIdentity> now = FileIdentityOf(m_fd);
    if (!now) return ContentChange::shrunk;
    // With no earlier identity there is nothing to compare, so the file is taken as grown and its
    // size adopted if larger.
    const ContentChange change = m_identity ? ChangeSince(*m_identity) : ContentChange::grown;
    if (change == ContentChange::grown) {
        m_identity = now;
        const std::uint64_t end = now->size > m_start ? now->size - m_start : 0;
        std::uint64_t known = m_end.load(std::memory_order_acquire);
        while (end > known && !m_end.compare_exchange_weak(known, end, std::memory_order_acq_rel)) {
        }
    } else if (change == ContentChange::none) {
        m_identity = now;
    }
    return change;
}

// An end higher than the known one is ignored, so a slower read cannot undo a lower end found
// meanwhile.
void FileContent::lowerEnd(std::uint64_t end) const {
    std::uint64_t known = m_end.load(std::memory_order_acquire);
    while (end < known && !m_end.compare_exchange_weak(known, end, std::memory_order_acq_rel)) {
    }
}
