#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/text/Content.h"

// Watches a local file while it is shown, on a thread of its own, and tells how it changed:
// grown, shrunk, or replaced (another file at the name: rename then create, delete then create;
// or other bytes at the same size). inotify tells of changes to the file and, through its
// folder, to its name; for file systems that send no events (NFS, FUSE) it also looks at the
// file and the name once every pollEvery. A look comes once events have paused for settle, and
// no later than debounce after the first of them, so an append shows at once, a file written in
// many small pieces without pause costs a look per debounce, and a quiet file one fstat and one
// stat a second. Once the name holds another file, that file is the one watched.
// The thread blocks in poll(); destroying the watcher wakes it at once and joins it.
class FileWatcher {
public:
    struct Options {
        bool useInotify = true;
        std::chrono::milliseconds pollEvery{1000};
        std::chrono::milliseconds debounce{100};
        std::chrono::milliseconds settle{5};
    };
    // Called on the watcher's thread, once per change looked at; must not throw (what it does
    // throw is dropped, the watching goes on). The box posts it to the window's thread.
    using Report = std::function<void(ContentChange)>;

    // path is the file as shown, baseline its identity when it was opened for showing (what
    // the content was read from): a change since is told at the first look.
    FileWatcher(std::string path, const ContentIdentity& baseline, Report report);
    FileWatcher(std::string path, const ContentIdentity& baseline, Report report, Options options);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

private:
    class Watch;
    std::unique_ptr<Watch> m_watch;
    std::thread m_thread;
};
