#include "platform/file/FileIdentity.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/file/ReadFully.h"

namespace {

// FNV-1a over the bytes that came back: a short read hashes what there is, which tells apart
// from what stood there before.
std::optional<std::uint64_t> hashOf(int fd, std::uint64_t from, std::uint64_t count) {
    char buffer[ContentIdentity::kBlockBytes];
    std::uint64_t hash = 14695981039346656037ull;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof buffer));
    const FullRead read = ReadFullyAt(fd, buffer, want, from);
    if (read.failed) return std::nullopt;
    const std::size_t done = read.done;
    for (std::size_t i = 0; i < done; ++i) {
        hash ^= static_cast<unsigned char>(buffer[i]);
        hash *= 1099511628211ull;
    }
    return hash ^ done;
}

std::int64_t modifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

std::uint64_t sizeOf(const struct stat& info) {
    return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Hashes of the first and last blocks of [0, size) as the file holds them now.
std::optional<std::pair<std::uint64_t, std::uint64_t>> endsOf(int fd, std::uint64_t size) {
    const std::uint64_t block = std::min(size, ContentIdentity::kBlockBytes);
    const auto head = hashOf(fd, 0, block);
    const auto tail = hashOf(fd, size - block, block);
    if (!head || !tail) return std::nullopt;
    return std::pair{*head, *tail};
}

}  // namespace

std::optional<ContentIdentity> FileIdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    ContentIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = sizeOf(info);
    identity.modifiedNs = modifiedNs(info);
    const auto ends = endsOf(fd, identity.size);
    if (!ends) return std::nullopt;
    identity.headHash = ends->first;
    identity.tailHash = ends->second;
    return identity;
}

ContentChange FileChangeSince(const ContentIdentity& before, const struct stat& now, int fd) {
    if (static_cast<std::uint64_t>(now.st_dev) != before.device ||
        static_cast<std::uint64_t>(now.st_ino) != before.inode) {
        return ContentChange::replaced;
    }
    const std::uint64_t size = sizeOf(now);
    if (size < before.size) return ContentChange::shrunk;
    if (size == before.size && modifiedNs(now) == before.modifiedNs) return ContentChange::none;
    // What stood at the ends of the old bytes must stand there still.
    const auto ends = endsOf(fd, before.size);
    if (!ends) return ContentChange::shrunk;  // no longer readable: nothing more to show
    if (ends->first != before.headHash || ends->second != before.tailHash) {
        return ContentChange::replaced;
    }
    return size > before.size ? ContentChange::grown : ContentChange::none;
}

ContentChange FileChangeSince(const ContentIdentity& before, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return ContentChange::shrunk;
    return FileChangeSince(before, info, fd);
}
