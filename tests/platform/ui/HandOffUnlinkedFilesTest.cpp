#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/ui/HandOffUnlinkedFiles.h"

namespace {

namespace fs = std::filesystem;

// The processes that hold a file (an unlinked one, found by its device and inode), each with how
// many descriptors it holds in all.
std::set<std::pair<pid_t, std::size_t>> holdersOf(dev_t device, ino_t inode) {
    std::set<std::pair<pid_t, std::size_t>> holders;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::size_t count = 0;
        bool holds = false;
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", error)) {
            ++count;
            struct stat status {};
            if (stat(fd.path().c_str(), &status) == 0 && status.st_dev == device &&
                status.st_ino == inode)
                holds = true;
        }
        if (holds) holders.insert({static_cast<pid_t>(std::stoi(name)), count});
    }
    return holders;
}

// Looks in short steps, up to a bound, until done() holds.
template <typename Done>
bool waitFor(Done done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// A process with an unlinked file hands it off as it ends: a child holds it, and nothing else,
// until the process has ended, then ends too, so that nothing holds it any more.
TEST(HandOffUnlinkedFilesTest, ChildHoldsTheFileUntilTheProcessHasEnded) {
    const fs::path folder = fs::temp_directory_path() / ("handoff-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const int file = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "spilled", 7), 7);
    struct stat status {};
    ASSERT_EQ(fstat(file, &status), 0);
    int ready[2];
    int end[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(end), 0);

    const pid_t process = fork();
    ASSERT_GE(process, 0);
    if (process == 0) {
        close(ready[0]);
        close(end[1]);
        HandOffUnlinkedFiles();
        const char told = 1;
        (void)!write(ready[1], &told, 1);
        char asked = 0;
        (void)!read(end[0], &asked, 1);
        _exit(0);
    }
    close(file);
    close(ready[1]);
    close(end[0]);
    char told = 0;
    ASSERT_EQ(read(ready[0], &told, 1), 1);

    // The process and a child of it hold the file; the child, once it has let the rest go,
    // holds the file and its gate only.
    pid_t child = 0;
    EXPECT_TRUE(waitFor([&] {
        const auto holders = holdersOf(status.st_dev, status.st_ino);
        for (const auto& [pid, count] : holders) {
            if (pid != process && count == 2 && holders.size() == 2) child = pid;
        }
        return child != 0;
    }));
    ASSERT_NE(child, 0);

    close(end[1]);
    int exitStatus = 0;
    ASSERT_EQ(waitpid(process, &exitStatus, 0), process);
    // The child lets the file go only as it ends.
    EXPECT_TRUE(waitFor([&] { return holdersOf(status.st_dev, status.st_ino).empty(); }));
    close(ready[0]);
    fs::remove_all(folder);
}

// Without an unlinked file, no child is started.
TEST(HandOffUnlinkedFilesTest, NothingToHandOffStartsNoChild) {
    const pid_t process = fork();
    ASSERT_GE(process, 0);
    if (process == 0) {
        HandOffUnlinkedFiles();
        // A child would be this process's only one.
        _exit(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD ? 0 : 1);
    }
    int exitStatus = 0;
    ASSERT_EQ(waitpid(process, &exitStatus, 0), process);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
}
