#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Content.h"

class ContentViewPrivate;
class FileWatcher;

// Follows the local file the content box shows, as a pager's follow mode does: appended bytes
// join the text, and the screen scrolls along only while it shows the end; a shrink or another
// file at the name shows the file as it now is, the caret kept on its line where it can be.
// Once the text was edited, a change ends the following and the box says the file changed.
// The watcher's reports come from its thread through a queued call to this object, which the
// box owns and destroys, joining the watcher, before its content goes (docs/threads.md).
class FileFollower : public QObject {
    Q_OBJECT

public:
    // Follows path, which the box's content was read from, from its start.
    FileFollower(ContentViewPrivate& box, std::string path);
    ~FileFollower() override;

    // The box's line pass moved on: a line waited for may be known now.
    void IndexMoved();

private:
    struct Place {
        std::uint64_t caretLine = 0;
        std::uint64_t caretColumn = 0;
        std::uint64_t topLine = 0;
        bool atEnd = false;
    };

    void watch(const ContentIdentity& baseline);
    // Takes what the watcher told since the last call, on the window's thread.
    Q_INVOKABLE void takeReports();
    void changed(ContentChange change);
    void takeInGrowth();
    void reload();
    bool showsEnd() const;
    Place placeNow() const;
    // Puts the screen and the caret back at place; false while the lines are not known yet.
    bool restore(const Place& place);

    ContentViewPrivate& m_box;
    std::string m_path;
    // The strongest change told and not taken yet, a ContentChange: the watcher's thread only
    // raises it and asks for takeReports, carrying nothing else across.
    std::atomic<int> m_reported{0};
    std::unique_ptr<FileWatcher> m_watcher;
    std::optional<Place> m_pending;            // where to go back to once the pass has got there
    std::optional<std::uint64_t> m_pinnedTop;  // the top that shows the end followed
};
