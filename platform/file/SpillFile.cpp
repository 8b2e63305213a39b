/*
 * Keeps a stream of bytes in a nameless temporary file that other threads can read while it is
 * still arriving. Create tries the folders in turn and keeps the first file that lies on a disk
 * with room above a reserve. Append writes up to the first NUL, looks at the disk again from time
 * to time, and publishes the new count once the bytes are in the file. ReadAt stays below that
 * count, so writer and readers need no lock.
 */
#include "platform/file/SpillFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file/FileException.h"
#include "platform/file/ReadFully.h"

namespace {

// The disk is looked at again after this much was written, since others write to it too.
constexpr std::uint64_t kLookEveryBytes = 64 << 20;

std::optional<SpillFile::DiskRoom> statvfsRoom(int fd) {
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0) return std::nullopt;
    // f_bavail leaves out blocks kept for privileged users; both counts are in units of f_frsize.
    return SpillFile::DiskRoom{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                               static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

bool statfsInMemory(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return true;  // not known to be a disk
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

// An unlinked file in folder: O_TMPFILE never gives it a name; elsewhere the name lives only
// between mkstemp and unlink.
int openUnlinked(const std::string& folder) {
    // With O_TMPFILE, O_EXCL also forbids linking the file into a folder later.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, 0600);
    if (fd >= 0) return fd;
    std::string pattern = folder + "/ambrik-spill-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::unlink(pattern.c_str());
    return fd;
}

// On a 100 GiB disk the 5% share, 5 GiB, wins; on a 10 GiB disk it is only 0.5 GiB, so the fixed 1
// GiB holds.
std::uint64_t reserveOf(const SpillFile::DiskRoom& room) {
    const auto share =
        static_cast<std::uint64_t>(static_cast<double>(room.total) * SpillFile::kDiskReserveShare);
    return std::max(SpillFile::kDiskReserveBytes, share);
}

}  // namespace

std::vector<std::string> SpillFile::DefaultFolders() {
    std::vector<std::string> folders;
    if (const char* tmp = ::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        folders.emplace_back(tmp);
    }
    folders.emplace_back("/var/tmp");
    return folders;
}

std::unique_ptr<SpillFile> SpillFile::Create(Options options) {
    if (options.folders.empty()) options.folders = DefaultFolders();
    if (!options.roomOf) options.roomOf = statvfsRoom;
    if (!options.inMemory) options.inMemory = statfsInMemory;
    for (const std::string& folder : options.folders) {
        if (options.inMemory(folder)) continue;
        const int fd = openUnlinked(folder);
        if (fd < 0) continue;
        // The object owns fd from here on: if the look at the disk finds no room, its destructor
        // closes the file before the next folder is tried.
        std::unique_ptr<SpillFile> spill(new SpillFile(fd, folder, options));
        if (spill->refreshRoom()) return spill;
    }
    return nullptr;
}

SpillFile::SpillFile(int fd, std::string folder, Options options)
    : m_fd(fd), m_folder(std::move(folder)), m_options(std::move(options)) {}

SpillFile::~SpillFile() { ::close(m_fd); }

bool SpillFile::refreshRoom() {
    m_sinceLook = 0;
    const std::optional<DiskRoom> room = m_options.roomOf(m_fd);
    const std::uint64_t reserve = room ? reserveOf(*room) : 0;
    // Unknown figures count as no room, and the comparison keeps the unsigned subtraction from
    // wrapping.
    m_room = room && room->free > reserve ? room->free - reserve : 0;
    return m_room > 0;
}

bool SpillFile::stopTooBig() {
    m_stop = Stop::tooBig;
    Finish();  // nothing more comes
    return false;
}

bool SpillFile::Append(const char* data, std::size_t count) {
    if (m_stop != Stop::none) return false;
    if (m_sawNul) {
        // Never shown, never written: only counted, against the memory bound.
        const std::uint64_t past = m_taken - Size();
        const std::uint64_t room =
            m_options.pastNulLimit > past ? m_options.pastNulLimit - past : 0;
        m_taken += std::min<std::uint64_t>(count, room);
        // Too big only when something is cut: a stream that ends right at the bound is whole.
        return count <= room || stopTooBig();
    }
    const void* nul = std::memchr(data, '\0', count);
    const std::size_t shown =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : count;
    // A chunk larger than the remembered room gets a fresh look first, as space may have been
    // freed since.
    if (shown > m_room || m_sinceLook >= kLookEveryBytes) refreshRoom();
    const auto fits = static_cast<std::size_t>(std::min<std::uint64_t>(shown, m_room));
    std::size_t done = 0;
    while (done < fits) {
        const ssize_t n =
            ::pwrite(m_fd, data + done, fits - done, static_cast<off_t>(Size() + done));
        if (n < 0 && errno == EINTR) continue;
        // A full disk, a quota or a file size limit ends the loop short, which is reported below
        // as too big rather than thrown.
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
        if (n <= 0) {
            const int error = errno;
            throw CFileException(CFileException::OsErrorToCause(error), error);
        }
        done += static_cast<std::size_t>(n);
    }
    m_taken += done;
    m_room -= done;
    m_sinceLook += done;
    // Must follow the writes: a reader that sees the new count through Size() then finds those
    // bytes in the file.
    m_committed.store(Size() + done, std::memory_order_release);
    if (done < shown) return stopTooBig();
    if (nul == nullptr) return true;
    m_sawNul = true;
    // The rest starts at the NUL and goes to the counting branch, so this recurses once: "ab\0cd"
    // writes 2 bytes and counts 3 more.
    return Append(data + shown, count - shown);
}

// Comes after the last count is published, so a reader that sees MayGrow() turn false and then
// asks Size() gets the final size.
void SpillFile::Finish() { m_finished.store(true, std::memory_order_release); }

std::size_t SpillFile::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    // One snapshot serves both checks, so a count that grows meanwhile cannot upset the
    // subtraction.
    const std::uint64_t end = Size();
    if (offset >= end) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
    // Committed bytes are there; a failing disk shows less.
    return ReadFullyAt(m_fd, out, count, offset).done;
}
