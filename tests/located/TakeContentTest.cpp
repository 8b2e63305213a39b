#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "located/LocatedFile.h"
#include "platform/StepControl.h"
#include "platform/text/Content.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/ReadContent.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The body of /big/N and /cut?N: lines of 63 digits and LF, numbered 0 to 63 over and over.
std::string bigBody(std::size_t size) {
    std::string body;
    for (int line = 0; body.size() < size; line = (line + 1) % 64) {
        const std::string number = std::to_string(line);
        body += std::string(63 - number.size(), '0') + number + "\n";
    }
    body.resize(size);
    return body;
}

struct HeldCase {
    std::string label;
    std::string bytes;
    std::uint64_t limit;
    TakenContent::End end;
    std::string content;  // what is held: stream bytes, LF line ends, nothing from the first NUL
};

TEST(TakeContent, SmallLocalFileIsHeldAsTheStreamDeliversIt) {
    const std::vector<HeldCase> cases = {
        {"empty", "", kNoLimit, TakenContent::End::complete, ""},
        {"CR LF reads as LF, a lone CR stays", "a\r\nb\rc\n", kNoLimit, TakenContent::End::complete,
         "a\nb\rc\n"},
        {"byte 26 ends the data",
         "ab\x1a"
         "cd",
         kNoLimit, TakenContent::End::complete, "ab"},
        {"nothing from the first NUL is kept", std::string("ab\0cd\0e", 7), kNoLimit,
         TakenContent::End::complete, "ab"},
        {"the limit stops the read", "0123456789", 4, TakenContent::End::tooBig, "0123"},
        {"a limit the content fits in", "0123", 10, TakenContent::End::complete, "0123"},
        // Too big only when something was cut.
        {"exactly the limit's size", "0123", 4, TakenContent::End::complete, "0123"},
        {"empty with a limit of 0", "", 0, TakenContent::End::complete, ""},
        {"byte 26 right at the limit",
         "0123\x1a"
         "56",
         4, TakenContent::End::complete, "0123"},
        {"CR LF across the limit", "012\r\n", 4, TakenContent::End::complete, "012\n"},
    };
    TempDir dir;
    for (const HeldCase& c : cases) {
        LocatedFile located(dir.write("c.txt", c.bytes));
        TakenContent taken = located.TakeContent(nullptr, c.limit);
        ASSERT_NE(taken.content, nullptr) << c.label;
        EXPECT_EQ(taken.end, c.end) << c.label;
        EXPECT_EQ(ReadContent(*taken.content), c.content) << c.label;
        EXPECT_EQ(taken.kept, c.content.size()) << c.label;
        if (c.end == TakenContent::End::complete) {
            // The stream was read to its end, NUL or not.
            EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content), "") << c.label;
        }
    }
}

struct NulCase {
    std::string label;
    std::string name;  // a path, or one of the loopback server's paths (starting with "http")
    std::uint64_t limit;
    std::uint64_t kept;
};

// Bytes past the first NUL are read and dropped, but count against the limit as kept ones do:
// else a stream of NULs, or a file with no end, is read for ever for an empty box.
TEST(TakeContent, BytesPastTheFirstNulCountAgainstTheLimit) {
    TempDir dir;
    const LoopbackServer server("http_server.py");
    const std::vector<NulCase> cases = {
        {"NUL in a small file",
         dir.write("nul.bin", std::string("01\0"
                                          "3456789",
                                          10)),
         4, 2},
        {"a file of NULs", dir.write("nuls.bin", std::string(100'000, '\0')), 1000, 0},
        {"a file that tells no size and has no end", "/proc/self/pagemap", 1 << 20, 0},
        {"an endless body of NULs", server.Url("http", "/nul-endless"), 300'000, 0},
    };
    for (const NulCase& c : cases) {
        LocatedFile located(c.name);
        ASSERT_TRUE(located.IsLocal() || located.IsRemote()) << c.label;
        const TakenContent taken = located.TakeContent(nullptr, c.limit);
        EXPECT_EQ(taken.end, TakenContent::End::tooBig) << c.label;
        EXPECT_EQ(taken.kept, c.kept) << c.label;
        EXPECT_EQ(taken.read, c.limit) << c.label;
    }
}

TEST(TakeContent, ReadStoppedByTheLimitGoesOnFromThereNextTime) {
    TempDir dir;
    LocatedFile located(dir.write("c.txt", "0123456789"));
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, 4).content), "0123");
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content), "456789");
}

TEST(TakeContent, LargeLocalFileIsReadOnDemandAndConsumesTheStream) {
    TempDir dir;
    const std::string body = bigBody(3 << 20);
    LocatedFile located(dir.write("big.log", body));
    const TakenContent taken = located.TakeContent(nullptr, 16);
    // Nothing is held, so no limit applies.
    EXPECT_EQ(taken.end, TakenContent::End::complete);
    EXPECT_EQ(taken.kept, 0u);
    EXPECT_EQ(ReadContent(*taken.content), body);
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content), "");
    EXPECT_EQ(located.GetContent(), "");
}

// Every descriptor below the limit in use, so that no new one can be made.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree), m_saved.rlim_max};
        m_set = lowestFree > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool Set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// The large file's hand-over to on-demand reading needs a descriptor of its own: without one,
// the read fails in the result, nothing thrown, and the stream is where it was.
TEST(TakeContent, LargeLocalFileWithoutADescriptorLeftFailsInTheResult) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own to check the objects made";
#endif
    TempDir dir;
    const std::string body = bigBody(2 << 20);
    LocatedFile located(dir.write("big.log", body));
    std::optional<TakenContent> taken;
    {
        const NoDescriptorLeft full;
        ASSERT_TRUE(full.Set());
        EXPECT_NO_THROW(taken = located.TakeContent(nullptr, kNoLimit));
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->end, TakenContent::End::failed);
    EXPECT_EQ(taken->failure, "Jme suis arrete a 0 octets: le fichier ne se laisse pas lire");
    EXPECT_EQ(ReadContent(*taken->content), "");
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content), body);
}

TEST(TakeContent, CancelledReadKeepsWhatCameAndLeavesTheStreamWhereItStopped) {
    TempDir dir;
    LocatedFile located(dir.write("c.txt", "0123456789"));
    StepControl control;
    control.Cancel();
    const TakenContent cancelled = located.TakeContent(&control, kNoLimit);
    EXPECT_EQ(cancelled.end, TakenContent::End::cancelled);
    EXPECT_EQ(ReadContent(*cancelled.content), "");
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content), "0123456789");
}

class RemoteTakeContent : public testing::Test {
protected:
    std::string url(const std::string& path) const { return m_server.Url("http", path); }

    RecordedMessages m_recorded;
    LoopbackServer m_server{"http_server.py"};
};

TEST_F(RemoteTakeContent, BodyIsHeldAsItCameAndCountedInProgress) {
    LocatedFile located(url("/big/300000"));
    ASSERT_TRUE(located.IsRemote());
    StepControl control;
    const TakenContent taken = located.TakeContent(&control, kNoLimit);
    EXPECT_EQ(taken.end, TakenContent::End::complete);
    EXPECT_EQ(ReadContent(*taken.content), bigBody(300000));
    EXPECT_EQ(control.Done(), 300000u);
}

TEST_F(RemoteTakeContent, CrLfBodyIsHeldUnchanged) {
    LocatedFile located(url("/crlf.txt"));
    EXPECT_EQ(ReadContent(*located.TakeContent(nullptr, kNoLimit).content),
              "one\r\ntwo\r\nthree\r\n");
}

TEST_F(RemoteTakeContent, BodyCutShortShowsWhatCameThenWhy) {
    LocatedFile located(url("/cut?100000"));
    ASSERT_TRUE(located.IsRemote());
    const TakenContent taken = located.TakeContent(nullptr, kNoLimit);
    EXPECT_EQ(taken.end, TakenContent::End::failed);
    EXPECT_EQ(taken.failure, "Jme suis arrete a 100000 octets: la connexion a été coupée");
    EXPECT_EQ(ReadContent(*taken.content), bigBody(100000));
}

TEST_F(RemoteTakeContent, BodyOfTheLimitsSizeIsComplete) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {{"/big/100000", 100000},
                                                                      {"/big/0", 0}};
    for (const auto& [path, limit] : cases) {
        LocatedFile located(url(path));
        const TakenContent taken = located.TakeContent(nullptr, limit);
        EXPECT_EQ(taken.end, TakenContent::End::complete) << path;
        EXPECT_EQ(ReadContent(*taken.content), bigBody(limit)) << path;
    }
}

// Trailers dripped after the body's last chunk: the body is whole, and the transfer ends
// without waiting for the server to stop (which it does only after 30 s).
TEST_F(RemoteTakeContent, TrailersDrippedAfterTheBodyDoNotKeepTheReadGoing) {
    LocatedFile located(url("/drip-trailers?0.1"));
    ASSERT_TRUE(located.IsRemote());
    auto taking = std::async(std::launch::async,
                             [&located] { return located.TakeContent(nullptr, kNoLimit); });
    ASSERT_EQ(taking.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const TakenContent taken = taking.get();
    EXPECT_EQ(taken.end, TakenContent::End::complete);
    EXPECT_EQ(ReadContent(*taken.content), "<html><body>\n<p>Bonjour</p>\n</body></html>\n");
}

// Memory that runs out before the bound is reached (here under an address-space limit the
// bound is not told of) stops the read as too big, with what was kept.
TEST_F(RemoteTakeContent, RunningOutOfMemoryIsTooBig) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer runtime reserves more address space than any limit leaves";
#endif
    const std::string name = url("/endless");
    EXPECT_EXIT(
        {
            LocatedFile located(name);
            if (!LimitAddressSpaceTo(std::uint64_t{64} << 20)) std::_Exit(2);
            const TakenContent taken = located.TakeContent(nullptr, kNoLimit);
            const bool kept = taken.kept > 0 && taken.content->Size() == taken.kept;
            std::_Exit(taken.end == TakenContent::End::tooBig && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RemoteTakeContent, LimitStopsTheReadWithWhatIsKept) {
    LocatedFile located(url("/big/300000"));
    const TakenContent taken = located.TakeContent(nullptr, 100000);
    EXPECT_EQ(taken.end, TakenContent::End::tooBig);
    EXPECT_EQ(taken.kept, 100000u);
    EXPECT_EQ(ReadContent(*taken.content), bigBody(100000));
}

}  // namespace
