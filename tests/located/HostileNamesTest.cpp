/*
 * Gives LocatedFile awkward names and files and checks how each attempt ends. A table pairs a
 * function that builds the name in a fresh temporary directory with the expected ending: the
 * constructor throws the text "Starting Over", the file opens as local, or the object is neither
 * local nor remote and one message is shown. Two further tests read files whose size at opening
 * does not tell how much text will come: one under /proc, and one that a second thread appends to
 * during the read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "located/LocatedFile.h"
#include "platform/MessageBox.h"
#include "tests/support/ExpandLineFeeds.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempDir.h"

namespace {

enum class Outcome { startingOver, local, none };

struct HostileCase {
    std::string label;
    // Called by the test loop, not while the table is built, so whatever it creates lands in that
    // case's own directory before the constructor runs.
    std::function<std::string(const TempDir&)> makeName;
    Outcome outcome;
    std::string content;  // for local outcomes: the expected content text
};

std::vector<HostileCase> hostileCases() {
    return {
        {"newline in the name", [](const TempDir& d) { return d.write("two\nlines", "a\nb"); },
         Outcome::local, "a\r\nb"},
        {"invalid UTF-8", [](const TempDir& d) { return d.write("\xc3\x28\xff", "x"); },
         Outcome::local, "x"},
        {"leading dash, relative",
         [](const TempDir& d) {
             d.write("-n", "dash");
             return std::filesystem::relative(d.path() / "-n").string();
         },
         Outcome::local, "dash"},
        {"dot dot names a directory", [](const TempDir& d) { return (d.path() / "..").string(); },
         Outcome::startingOver, ""},
        {"symlink loop",
         [](const TempDir& d) {
             // The link's target is its own path, so following it never reaches a file.
             std::filesystem::create_symlink(d.path() / "loop", d.path() / "loop");
             return (d.path() / "loop").string();
         },
         Outcome::startingOver, ""},
        {"endless device", [](const TempDir&) { return std::string("/dev/zero"); },
         Outcome::startingOver, ""},
        {"FIFO with no writer",
         [](const TempDir& d) {
             // A plain open for reading would wait here for a writer that never comes, and the
             // test would hang.
             const std::string fifo = (d.path() / "fifo").string();
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         Outcome::startingOver, ""},
        {"4096 characters", [](const TempDir&) { return "/" + std::string(4095, 'n'); },
         Outcome::none, ""},
    };
}

TEST(HostileNames, EachEndsInAClearOutcome) {
    for (const HostileCase& c : hostileCases()) {
        TempDir dir;
        const std::string name = c.makeName(dir);
        std::unique_ptr<LocatedFile> located;
        bool startedOver = false;
        std::vector<std::string> messages;
        {
            // The catch sits inside this block, so the messages are collected whether or not the
            // constructor threw.
            const RecordedMessages recorded;
            try {
                located = std::make_unique<LocatedFile>(name);
            } catch (const char* signal) {
                // Compared by text, since equal string literals need not share an address.
                startedOver = std::strcmp(signal, "Starting Over") == 0;
            }
            messages = recorded.Texts();
        }

        switch (c.outcome) {
            case Outcome::startingOver:
                EXPECT_TRUE(startedOver) << c.label;
                EXPECT_TRUE(messages.empty()) << c.label;
                break;
            case Outcome::local:
                // Must stop the test on failure: located is null if the constructor threw, and the
                // next line dereferences it.
                ASSERT_TRUE(located && located->IsLocal()) << c.label;
                EXPECT_EQ(located->GetContent(), c.content) << c.label;
                break;
            case Outcome::none:
                ASSERT_TRUE(located) << c.label;
                EXPECT_FALSE(located->IsLocal() || located->IsRemote()) << c.label;
                ASSERT_EQ(messages.size(), 1u) << c.label;
                EXPECT_EQ(messages[0], "Jsais pas comment aller chercher ca sur le web: " + name)
                    << c.label;
                break;
        }
    }
}

TEST(HostileNames, ProcFileOfSizeZeroStillGivesItsText) {
    LocatedFile located("/proc/self/status");
    ASSERT_TRUE(located.IsLocal());
    EXPECT_EQ(located.GetSizeText(), "0");
    EXPECT_EQ(located.GetFileNameText(), "status");
    const std::string content = located.GetContent();
    // A search backwards from position 0 can match only at the very start.
    EXPECT_EQ(content.rfind("Name:", 0), 0u);
    EXPECT_NE(content.find("\r\n"), std::string::npos);
}

TEST(HostileNames, FileGrowingWhileReadGivesAConsistentPrefix) {
    TempDir dir;
    // 1,048,576 bytes without a line feed, so expansion leaves their count unchanged and the
    // content must be at least this long.
    const std::string first(1 << 20, 'a');
    const std::string path = dir.write("growing.log", first);
    LocatedFile located(path);
    ASSERT_TRUE(located.IsLocal());

    std::atomic<bool> stop = false;
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        // Flushing each line makes the file grow in small steps during the read.
        for (int i = 0; i < 200 && !stop; ++i) out << "line " << i << "\n" << std::flush;
    });
    const std::string content = located.GetContent();
    stop = true;
    // After the join the file no longer changes, so it can be read back as the reference.
    writer.join();

    std::ifstream in(path, std::ios::binary);
    const std::string final((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected = ExpandLineFeeds(final);
    ASSERT_GE(content.size(), first.size());
    EXPECT_EQ(expected.compare(0, content.size(), content), 0) << "not a prefix of the file";
}

}  // namespace
