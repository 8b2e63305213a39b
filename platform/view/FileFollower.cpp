#include "platform/view/FileFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <algorithm>

#include "platform/decode/TextChoice.h"
#include "platform/file/FileContent.h"
#include "platform/file/FileIdentity.h"
#include "platform/file/FileWatcher.h"
#include "platform/view/ContentViewPrivate.h"

namespace {

// The file at path now, opened for reading; -1 when there is none, or no regular file (a FIFO
// would block a reader).
int openRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileFollower::FileFollower(ContentViewPrivate& box, std::string path)
    : m_box(box), m_path(std::move(path)) {
    // A file read on demand knows what it was read from; a held one is looked at now.
    std::optional<ContentIdentity> baseline;
    if (const auto* file = dynamic_cast<const FileContent*>(m_box.m_content.get())) {
        baseline = file->Known();
    } else if (const int fd = openRegular(m_path); fd >= 0) {
        baseline = FileIdentityOf(fd);
        ::close(fd);
    }
    if (baseline) watch(*baseline);
}

FileFollower::~FileFollower() = default;

void FileFollower::watch(const ContentIdentity& baseline) {
    m_watcher = std::make_unique<FileWatcher>(m_path, baseline, [this](ContentChange change) {
        // A replacement outranks a shrink, which outranks a growth: the look after sees all.
        const int told = static_cast<int>(change);
        int known = m_reported.load(std::memory_order_acquire);
        while (told > known &&
               !m_reported.compare_exchange_weak(known, told, std::memory_order_acq_rel)) {
        }
        QMetaObject::invokeMethod(this, "takeReports", Qt::QueuedConnection);
    });
}

void FileFollower::takeReports() {
    changed(static_cast<ContentChange>(m_reported.exchange(0, std::memory_order_acq_rel)));
}

void FileFollower::changed(ContentChange change) {
    if (change == ContentChange::none) return;
    if (m_box.m_document->Edited()) {
        // The edits are the person's: they stay, and the file is no longer followed.
        m_watcher.reset();
        m_box.showNotice(m_box.m_noticeTexts.fileChanged);
        return;
    }
    if (change == ContentChange::grown) {
        if (auto* file = dynamic_cast<FileContent*>(m_box.m_content.get())) {
            const ContentChange seen = file->Refresh();
            if (seen == ContentChange::none) return;
            if (seen == ContentChange::grown) return takeInGrowth();
        }
    }
    reload();
}

bool FileFollower::showsEnd() const {
    return m_box.m_screen->visibleRange().second >= m_box.size();
}

void FileFollower::takeInGrowth() {
    const bool atEnd = showsEnd();
    // The pass goes on from where it was: the growth costs its own bytes.
    m_box.m_index->Extend();
    const std::uint64_t end = std::min(m_box.m_content->Size(), m_box.m_index->End());
    if (!m_box.m_document->TakeInGrowth(end)) return;
    if (!m_box.m_index->Done()) m_box.m_indexed = false;
    // The last row, provisional, goes on: the rows on screen are found again.
    m_box.m_screen->forgetRows();
    m_box.m_screen->setTop(m_box.m_screen->screenRowAt(m_box.m_screen->topPosition()));
    m_pinnedTop.reset();
    if (atEnd) {
        m_box.m_screen->bringOnScreen(m_box.size(), false);
        m_pinnedTop = m_box.m_screen->topPosition();
    }
    m_box.updateScrollBars();
    m_box.q->viewport()->update();
}

void FileFollower::reload() {
    const int fd = openRegular(m_path);
    // Nothing at the name for now: what is shown stays until the watcher sees a file there.
    if (fd < 0) return;
    // The file now there may have a UTF-8 mark, or no longer have one.
    auto content = std::make_unique<FileContent>(fd, TextStartOf(fd));
    const Place place = m_pending.value_or(placeNow());
    m_box.loadContent(std::move(content));
    m_pending.reset();
    if (!restore(place)) m_pending = place;
}

void FileFollower::IndexMoved() {
    if (m_pending && restore(*m_pending)) m_pending.reset();
    // What the pass learnt may have put the top back to its line's start: the end that was
    // followed stays on screen, unless the person has moved since.
    if (!m_pinnedTop) return;
    const std::uint64_t top = m_box.m_screen->topPosition();
    if (top != *m_pinnedTop && top != m_box.m_screen->rowAt(*m_pinnedTop).start) {
        m_pinnedTop.reset();
        return;
    }
    m_box.m_screen->bringOnScreen(m_box.size(), false);
    m_pinnedTop = m_box.m_screen->topPosition();
    m_box.updateScrollBars();
    m_box.q->viewport()->update();
}

FileFollower::Place FileFollower::placeNow() const {
    const Document& document = *m_box.m_document;
    Place place;
    const std::uint64_t caret = m_box.m_caret.position();
    place.caretLine = document.LineOf(caret);
    const std::uint64_t start =
        std::min(document.LineStart(place.caretLine).value_or(caret), caret);
    place.caretColumn = caret - start;
    place.topLine = document.LineOf(m_box.m_screen->topPosition());
    place.atEnd = showsEnd();
    return place;
}

bool FileFollower::restore(const Place& place) {
    const Document& document = *m_box.m_document;
    const auto lineStart = [&document](std::uint64_t line) {
        bool exact = false;
        const std::uint64_t count = document.LineCount(&exact);
        // Past the end of a file now shorter: its last line.
        if (exact && line >= count) line = count > 0 ? count - 1 : 0;
        return document.LineStart(line);
    };
    const std::optional<std::uint64_t> caretLine = lineStart(place.caretLine);
    const std::optional<std::uint64_t> topLine = lineStart(place.topLine);
    if (!caretLine || (!place.atEnd && !topLine)) return false;
    const std::uint64_t lineEnd = m_box.m_screen->rowAt(*caretLine).end;
    const std::uint64_t caret = std::min(*caretLine + place.caretColumn, lineEnd);
    m_box.m_caret.moveTo(std::min(caret, m_box.size()), false);
    if (place.atEnd) {
        m_box.m_screen->bringOnScreen(m_box.size(), false);
    } else {
        m_box.m_screen->setTop(m_box.m_screen->screenRowAt(*topLine));
    }
    m_box.updateScrollBars();
    m_box.q->viewport()->update();
    emit m_box.q->cursorPositionChanged();
    return true;
}
