#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file/FileContent.h"
#include "platform/file/FileIdentity.h"
#include "platform/file/FileWatcher.h"
#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "platform/text/TextSnapshot.h"
#include "tests/platform/text/PassWaiter.h"
#include "tests/support/ReadContent.h"
#include "tests/support/TempDir.h"

namespace {

std::string lines(std::size_t count, const std::string& word) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += word + " " + std::to_string(i) + "\n";
    return text;
}

std::string readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    FileContent content(fd, 0);
    return ReadContent(content);
}

void writeAt(const std::string& path, int flags, std::uint64_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void appendTo(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Moves the file's change time on by a second: a rewrite within one tick of the clock is not
// told by its time, which is what the hash of the ends is for; here the time is made to tell.
void touchLater(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The reports of a watcher, waited for.
class Reports {
public:
    FileWatcher::Report Callback() {
        return [this](ContentChange change) {
            std::lock_guard lock(m_mutex);
            m_changes.push_back(change);
            m_arrived.notify_all();
        };
    }
    std::optional<ContentChange> Next() {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !m_changes.empty(); }))
            return std::nullopt;
        const ContentChange change = m_changes.front();
        m_changes.pop_front();
        return change;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<ContentChange> m_changes;
};

// What the box holds for a shown file, and what it does with a change the watcher tells:
// growth is taken in (the pass goes on), a shrink or a replacement opens the name anew, and
// an edited text keeps its edits and only says the file changed.
struct Shown {
    explicit Shown(std::string name) : path(std::move(name)) { open(); }

    void open() {
        document.reset();
        index.reset();
        content = std::make_shared<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
        index = std::make_unique<LineIndex>(*content, waiter.Notify());
        index->Start();
        ASSERT_TRUE(waiter.WaitDone(*index));
        if (document) {
            document->Reset(content, index.get());
        } else {
            document = std::make_unique<Document>(content, index.get());
        }
        document->TakeInIndex();
    }

    // Returns whether the box says the file changed on disk.
    bool take(ContentChange change) {
        if (document->Edited()) return true;
        if (change == ContentChange::grown && content->Refresh() == ContentChange::grown) {
            index->Extend();
            EXPECT_TRUE(waiter.WaitDone(*index));
            document->TakeInGrowth(std::min(content->Size(), index->End()));
            document->TakeInIndex();
            return false;
        }
        if (change != ContentChange::none) {
            // The document is kept across the reset, as the box keeps its own.
            auto keep = std::move(document);
            index.reset();
            content = std::make_shared<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
            index = std::make_unique<LineIndex>(*content, waiter.Notify());
            index->Start();
            EXPECT_TRUE(waiter.WaitDone(*index));
            keep->Reset(content, index.get());
            keep->TakeInIndex();
            document = std::move(keep);
        }
        return false;
    }

    std::string text() const { return document->Text().Text(0, document->Size()); }

    std::string path;
    PassWaiter waiter;
    std::shared_ptr<FileContent> content;
    std::unique_ptr<LineIndex> index;
    std::unique_ptr<Document> document;
};

struct ChangeCase {
    std::string label;
    std::function<void(const std::string& path)> change;
    ContentChange watcherSays;
    ContentChange contentSays;  // what the open file itself tells
};

std::vector<ChangeCase> changeCases() {
    const std::string before = lines(2000, "old");
    return {
        {"append", [](const std::string& p) { appendTo(p, lines(500, "appended")); },
         ContentChange::grown, ContentChange::grown},
        {"truncate to 0", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
         ContentChange::shrunk, ContentChange::shrunk},
        {"copytruncate",
         [](const std::string& p) {
             std::filesystem::copy_file(p, p + ".1");
             ASSERT_EQ(::truncate(p.c_str(), 0), 0);
             appendTo(p, "after the rotation\n");
         },
         ContentChange::shrunk, ContentChange::shrunk},
        {"rename then create",
         [](const std::string& p) {
             std::filesystem::rename(p, p + ".1");
             writeAt(p, O_CREAT | O_EXCL, 0, lines(10, "new"));
         },
         ContentChange::replaced, ContentChange::none},
        {"delete then create",
         [](const std::string& p) {
             std::filesystem::remove(p);
             writeAt(p, O_CREAT | O_EXCL, 0, lines(10, "new"));
         },
         ContentChange::replaced, ContentChange::none},
        {"a rewrite of the same size",
         [before](const std::string& p) {
             std::string other = before;
             other[0] = 'N';
             other[other.size() - 2] = 'N';
             writeAt(p, 0, 0, other);
             touchLater(p);
         },
         ContentChange::replaced, ContentChange::replaced},
    };
}

// Each change is told apart by the watcher and by the content; the text shown follows it when
// it was not edited, and keeps its edits when it was.
TEST(ContentChangeTest, EachChangeIsToldApartAndFollowed) {
    const std::string before = lines(2000, "old");
    for (const bool edited : {false, true}) {
        for (const ChangeCase& c : changeCases()) {
            SCOPED_TRACE(c.label + (edited ? ", edited" : ", not edited"));
            TempDir dir;
            const std::string path = dir.write("shown.log", before);
            Shown shown(path);
            ASSERT_EQ(shown.text(), before);
            if (edited) shown.document->Replace(0, 3, "NEW", {0, 0}, false);
            const std::string edits = shown.text();
            const ContentIdentity baseline = *shown.content->Known();
            Reports reports;
            FileWatcher watcher(path, baseline, reports.Callback());

            c.change(path);
            const std::optional<ContentChange> told = reports.Next();
            ASSERT_TRUE(told.has_value()) << "nothing told";
            EXPECT_EQ(*told, c.watcherSays);
            EXPECT_EQ(shown.content->ChangeSince(baseline), c.contentSays);

            const bool saysChanged = shown.take(*told);
            EXPECT_EQ(saysChanged, edited);
            if (edited) {
                EXPECT_TRUE(shown.document->Edited());
                if (c.contentSays == ContentChange::none || c.contentSays == ContentChange::grown) {
                    EXPECT_EQ(shown.text(), edits);
                }
            } else {
                EXPECT_EQ(shown.text(), readFile(path));
                bool exact = false;
                const std::string now = readFile(path);
                const auto breaks =
                    static_cast<std::uint64_t>(std::count(now.begin(), now.end(), '\n'));
                EXPECT_EQ(shown.document->LineCount(&exact), breaks + 1);
                EXPECT_TRUE(exact);
            }
        }
    }
}

// A content told of growth shows the new bytes; one that met byte 26 stays ended there.
TEST(ContentChangeTest, AFileContentTakesInGrowthUpToByte26) {
    TempDir dir;
    const std::string path = dir.write("f.txt", "abc\n");
    FileContent content(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
    EXPECT_TRUE(content.MayGrow());
    appendTo(path, "def\n");
    EXPECT_EQ(content.Size(), 4u);  // nothing is taken in until told
    EXPECT_EQ(content.Refresh(), ContentChange::grown);
    EXPECT_EQ(ReadContent(content), "abc\ndef\n");
    appendTo(path, "g\x1ah\n");
    EXPECT_EQ(content.Refresh(), ContentChange::grown);
    EXPECT_EQ(ReadContent(content), "abc\ndef\ng");
    EXPECT_FALSE(content.MayGrow());
    appendTo(path, "more\n");
    EXPECT_EQ(content.Refresh(), ContentChange::grown);
    EXPECT_EQ(ReadContent(content), "abc\ndef\ng");
}

// The pass goes on over growth until it meets byte 26; past it, growth shows nothing more.
TEST(ContentChangeTest, ThePassStaysEndedOnByte26) {
    TempDir dir;
    const std::string path = dir.write("f.txt", "abc\n");
    FileContent content(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
    PassWaiter waiter;
    LineIndex index(content, waiter.Notify());
    index.Start();
    ASSERT_TRUE(waiter.WaitDone(index));
    appendTo(path,
             "d\x1a"
             "e\n");
    ASSERT_EQ(content.Refresh(), ContentChange::grown);
    index.Extend();
    ASSERT_TRUE(waiter.WaitDone(index));
    EXPECT_EQ(index.End(), 5u);
    EXPECT_EQ(index.Rows(), 2u);
    appendTo(path, "more\n");
    content.Refresh();
    index.Extend();
    EXPECT_TRUE(index.Done());
    EXPECT_EQ(index.End(), 5u);
}

// A copy up to kCopyBytes is bytes: it stays what was copied whatever the file does. A larger
// one reads the file when asked: growth leaves it whole, any other change makes it give
// nothing and say so, never bytes that were not copied.
TEST(ContentChangeTest, ACopyStaysWhatWasCopied) {
    const std::string small = lines(200, "copied");
    std::string large = lines(700000, "copied");  // past kCopyBytes
    ASSERT_GT(large.size(), TextSnapshot::kCopyBytes);
    for (const bool isLarge : {false, true}) {
        for (const ChangeCase& c : changeCases()) {
            SCOPED_TRACE(c.label + (isLarge ? ", large" : ", small"));
            TempDir dir;
            const std::string& bytes = isLarge ? large : small;
            const std::string path = dir.write("shown.log", bytes);
            auto content =
                std::make_shared<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
            Document document(content, nullptr);
            document.Replace(document.Size(), document.Size(), "typed", {0, 0}, false);
            const std::shared_ptr<const TextSnapshot> copy =
                TextSnapshot::Copy(document.Text().Pieces());
            EXPECT_EQ(copy->Held(), !isLarge);
            if (c.label == "a rewrite of the same size") {
                std::string other = bytes;
                other[0] = 'N';
                writeAt(path, 0, 0, other);
                touchLater(path);
            } else {
                c.change(path);
            }
            const bool intact = !isLarge || c.contentSays == ContentChange::none ||
                                c.contentSays == ContentChange::grown;
            const std::string got = ReadContent(*copy, 1 << 20);
            EXPECT_EQ(copy->SourceChanged(), !intact);
            if (intact) {
                EXPECT_TRUE(got == bytes + "typed") << "a copy that is not what was copied";
            } else {
                EXPECT_TRUE(got.empty());
            }
        }
    }
}

// With no events (a file system that sends none), the looks once every pollEvery still tell.
TEST(ContentChangeTest, TheWatcherLooksWithoutEvents) {
    struct Case {
        std::string label;
        std::function<void(const std::string&)> change;
        ContentChange expected;
    };
    const std::vector<Case> cases = {
        {"append", [](const std::string& p) { appendTo(p, "more\n"); }, ContentChange::grown},
        {"rename then create",
         [](const std::string& p) {
             std::filesystem::rename(p, p + ".1");
             writeAt(p, O_CREAT | O_EXCL, 0, "new\n");
         },
         ContentChange::replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("f.log", lines(10, "x"));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ContentIdentity baseline = *FileIdentityOf(fd);
        ::close(fd);
        Reports reports;
        FileWatcher::Options options;
        options.useInotify = false;
        options.pollEvery = std::chrono::milliseconds(20);
        FileWatcher watcher(path, baseline, reports.Callback(), options);
        c.change(path);
        EXPECT_EQ(reports.Next(), c.expected);
        // Then the new file is the one watched.
        appendTo(path, "again\n");
        EXPECT_EQ(reports.Next(), ContentChange::grown);
    }
}

// Destroying a watcher wakes its thread at once, however long its looks are apart.
TEST(ContentChangeTest, TheWatcherStopsAtOnce) {
    TempDir dir;
    const std::string path = dir.write("f.log", "x\n");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ContentIdentity baseline = *FileIdentityOf(fd);
    ::close(fd);
    FileWatcher::Options options;
    options.pollEvery = std::chrono::hours(1);
    const auto start = std::chrono::steady_clock::now();
    { FileWatcher watcher(path, baseline, nullptr, options); }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
