#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/GrowingContent.h"

// A body beyond memory, kept in an unlinked temporary file on a disk: nothing of it is left
// after the process ends, however it ends. One thread (the transfer's) appends; any thread reads
// the bytes committed so far, whose count is published atomically, so the box can show a body
// while it arrives. Memory held: none beyond the page cache the system manages.
// The bound is the disk: it stops taking bytes before the file system's free space would fall
// under the larger of kDiskReserveBytes and kDiskReserveShare of its size, and says so (too
// big). Bytes after the first NUL are never shown, so never written; they are counted against a
// memory-sized bound instead, so an endless stream of NULs ends as it does when held in memory.
class SpillFile : public GrowingContent {
public:
    static constexpr std::uint64_t kDiskReserveBytes = std::uint64_t{1} << 30;
    static constexpr double kDiskReserveShare = 0.05;

    struct DiskRoom {
        std::uint64_t free = 0;   // what this process may still write
        std::uint64_t total = 0;  // the file system's size
    };
    struct Options {
        // Where to put it, first choice first: by default $TMPDIR, else /var/tmp.
        std::vector<std::string> folders;
        // How a folder's file system is asked; by default statvfs.
        std::function<std::optional<DiskRoom>(int fd)> roomOf;
        // Whether a folder's file system is memory (tmpfs); by default statfs. A spill file in
        // memory counts against the process and its control group: no better than holding it.
        std::function<bool(const std::string& folder)> inMemory;
        // The bound on bytes read past the first NUL (today's memory budget).
        std::uint64_t pastNulLimit = 0;
    };

    // A spill file in the first folder on a disk with room; none when there is none (the
    // body is then held in memory under today's bound).
    static std::unique_ptr<SpillFile> Create(Options options);
    static std::vector<std::string> DefaultFolders();
    ~SpillFile() override;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // The writer's side, on one thread. Append takes the bytes that came and returns whether
    // more may come: false once the disk's bound (or the bound past a NUL) is met, with
    // StopReason() too big; what fitted was kept. A failed write other than a full disk
    // throws CFileException. Finish says no more bytes come.
    bool Append(const char* data, std::size_t count) override;
    void Finish() override;
    Stop StopReason() const override { return m_stop; }
    // Every byte taken, those past the first NUL included (what a message counts).
    std::uint64_t Taken() const override { return m_taken; }

    // Readers, on any thread.
    std::uint64_t Size() const override { return m_committed.load(std::memory_order_acquire); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;
    bool MayGrow() const override { return !m_finished.load(std::memory_order_acquire); }

    // Where the file was made (for the tests; the file itself has no name).
    const std::string& Folder() const { return m_folder; }

private:
    SpillFile(int fd, std::string folder, Options options);
    bool refreshRoom();
    bool stopTooBig();

    int m_fd;
    std::string m_folder;
    Options m_options;
    // The writer's own.
    std::uint64_t m_taken = 0;
    std::uint64_t m_room = 0;       // bytes that may still be written before a new look
    std::uint64_t m_sinceLook = 0;  // bytes written since the last look at the disk
    bool m_sawNul = false;
    Stop m_stop = Stop::none;
    // Published to readers.
    std::atomic<std::uint64_t> m_committed{0};
    std::atomic<bool> m_finished{false};
};
