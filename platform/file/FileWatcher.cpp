#include "platform/file/FileWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file/FileIdentity.h"

namespace {

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t kNameEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;

bool sameFile(const struct stat& info, const ContentIdentity& identity) {
    return static_cast<std::uint64_t>(info.st_dev) == identity.device &&
           static_cast<std::uint64_t>(info.st_ino) == identity.inode;
}

}  // namespace

// What the thread owns: the descriptors, the file as last seen, and the report.
class FileWatcher::Watch {
public:
    Watch(std::string path, const ContentIdentity& baseline, Report report, Options options)
        : m_path(std::move(path)),
          m_name(std::filesystem::path(m_path).filename().string()),
          m_baseline(baseline),
          m_report(std::move(report)),
          m_options(options),
          m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (m_wake.get() < 0) throw std::system_error(errno, std::generic_category());
        m_file.reset(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
        if (m_options.useInotify) setUpInotify();
    }

    void Wake() const {
        const std::uint64_t one = 1;
        // A full counter still wakes the thread: nothing to do about a failure here.
        [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        auto nextPoll = Clock::now() + m_options.pollEvery;
        // The first look comes at once: the file may have changed since the baseline.
        bool pending = true;
        auto lookAt = Clock::now();
        auto firstEvent = lookAt;
        for (;;) {
            const auto now = Clock::now();
            const auto due = pending ? std::min(lookAt, nextPoll) : nextPoll;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            std::array<pollfd, 2> fds{pollfd{m_wake.get(), POLLIN, 0},
                                      pollfd{m_inotify.get(), POLLIN, 0}};
            const nfds_t count = m_inotify.get() >= 0 ? 2 : 1;
            const int ready = ::poll(fds.data(), count, std::max<int>(0, int(wait.count())));
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents != 0) return;
            if (count == 2 && fds[1].revents != 0 && drainEvents()) {
                // A look once the writes have settled, and no later than debounce after the
                // first: a burst costs one look, a file written without pause one per debounce.
                const auto at = Clock::now();
                if (!pending) firstEvent = at;
                pending = true;
                lookAt = std::min(at + m_options.settle, firstEvent + m_options.debounce);
            }
            const auto after = Clock::now();
            if ((pending && after >= lookAt) || after >= nextPoll) {
                look();
                pending = false;
                nextPoll = after + m_options.pollEvery;
            }
        }
    }

private:
    void setUpInotify() {
        m_inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (m_inotify.get() < 0) return;  // the looks once a second remain
        const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
        m_folderWatch = ::inotify_add_watch(m_inotify.get(), folder.c_str(), kNameEvents);
        watchFile();
    }

    void watchFile() {
        if (m_inotify.get() < 0) return;
        if (m_fileWatch >= 0) ::inotify_rm_watch(m_inotify.get(), m_fileWatch);
        m_fileWatch = ::inotify_add_watch(m_inotify.get(), m_path.c_str(), kFileEvents);
    }

    // Reads every pending event; whether one concerns the file or its name.
    bool drainEvents() {
        alignas(inotify_event) char buffer[4096];
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                if (event.wd == m_fileWatch && (event.mask & IN_IGNORED) == 0) relevant = true;
                if ((event.mask & IN_Q_OVERFLOW) != 0) relevant = true;  // some were lost
                if (event.wd == m_folderWatch && event.len > 0 &&
                    m_name == std::string_view(name, ::strnlen(name, event.len))) {
                    relevant = true;
                }
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return relevant;
    }

    void look() {
        struct stat byName {};
        if (::stat(m_path.c_str(), &byName) == 0 && !sameFile(byName, m_baseline)) {
            // Another file at the name: watch it from now on.
            const int file = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            const std::optional<ContentIdentity> identity =
                file >= 0 ? FileIdentityOf(file) : std::nullopt;
            if (!identity) {
                if (file >= 0) ::close(file);
                return;  // gone again, or unreadable: look next time
            }
            m_file.reset(file);
            m_baseline = *identity;
            watchFile();
            report(ContentChange::replaced);
            return;
        }
        // The name gone, or the same file: what is shown is the open file; did it change?
        if (m_file.get() < 0) return;
        const ContentChange change = FileChangeSince(m_baseline, m_file.get());
        if (change == ContentChange::none) return;
        if (const std::optional<ContentIdentity> identity = FileIdentityOf(m_file.get())) {
            m_baseline = *identity;
        }
        report(change);
    }

    void report(ContentChange change) const {
        try {
            if (m_report) m_report(change);
        } catch (...) {
            // The report's owner tells the person; the watching goes on.
        }
    }

    std::string m_path;
    std::string m_name;
    ContentIdentity m_baseline;
    Report m_report;
    Options m_options;
    Fd m_wake;
    Fd m_inotify;
    Fd m_file;
    int m_folderWatch = -1;
    int m_fileWatch = -1;
};

FileWatcher::FileWatcher(std::string path, const ContentIdentity& baseline, Report report)
    : FileWatcher(std::move(path), baseline, std::move(report), Options{}) {}

FileWatcher::FileWatcher(std::string path, const ContentIdentity& baseline, Report report,
                         Options options)
    : m_watch(std::make_unique<Watch>(std::move(path), baseline, std::move(report), options)) {
    m_thread = std::thread([watch = m_watch.get()] { watch->Run(); });
}

FileWatcher::~FileWatcher() {
    m_watch->Wake();
    m_thread.join();
}
