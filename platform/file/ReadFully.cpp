/*
 * Repeats pread until count is met, since one call may deliver less; the descriptor's own file
 * position is neither used nor moved.
 */
#include "platform/file/ReadFully.h"

#include <unistd.h>

#include <cerrno>

FullRead ReadFullyAt(int fd, void* out, std::size_t count, std::uint64_t offset) {
    FullRead read;
    auto* bytes = static_cast<char*>(out);
    while (read.done < count) {
        const ssize_t n = ::pread(fd, bytes + read.done, count - read.done,
                                  static_cast<off_t>(offset + read.done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read.failed = true;
        // Zero is the end of the file and leaves failed false.
        if (n <= 0) break;
        read.done += static_cast<std::size_t>(n);
    }
    return read;
}
