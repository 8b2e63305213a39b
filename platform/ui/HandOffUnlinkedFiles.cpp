#include "platform/ui/HandOffUnlinkedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool isUnlinkedFile(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0;
}

std::vector<int> unlinkedFiles() {
    std::vector<int> found;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return found;
    const int listing = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == listing) continue;
        if (isUnlinkedFile(static_cast<int>(fd))) found.push_back(static_cast<int>(fd));
    }
    closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

// In the child: only calls a signal handler may make, as the parent has other threads. Closes
// every descriptor but those kept (sorted), and waits for the parent's end, told by the end of
// the gate's other side, which only the parent holds.
[[noreturn]] void holdUntilParentEnds(const std::vector<int>& kept, int gate) {
    unsigned next = 0;
    for (const int fd : kept) {
        if (static_cast<unsigned>(fd) > next) close_range(next, static_cast<unsigned>(fd) - 1, 0);
        next = static_cast<unsigned>(fd) + 1;
    }
    close_range(next, ~0U, 0);
    char byte = 0;
    while (read(gate, &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
}

}  // namespace

void HandOffUnlinkedFiles() {
    std::vector<int> kept = unlinkedFiles();
    if (kept.empty()) return;
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), gate[0]), gate[0]);
    const pid_t child = fork();
    if (child == 0) holdUntilParentEnds(kept, gate[0]);
    close(gate[0]);
    // The write side stays open until the process ends. The child, orphaned then, is reaped by
    // whoever adopts orphans.
    if (child < 0) close(gate[1]);
}
