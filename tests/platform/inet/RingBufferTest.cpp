#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/inet/RingBuffer.h"

namespace {

std::string pop(RingBuffer& buffer, std::size_t count) {
    std::string out(count, '\0');
    out.resize(buffer.Pop(out.data(), count));
    return out;
}

TEST(RingBufferTest, DeliversBytesInArrivalOrderAcrossTheWrap) {
    RingBuffer buffer(8);
    buffer.Push("abcdef", 6);
    EXPECT_EQ(pop(buffer, 4), "abcd");
    buffer.Push("ghijk", 5);  // wraps around the end of the storage
    EXPECT_EQ(buffer.Capacity(), 8u);
    EXPECT_EQ(buffer.Size(), 7u);
    EXPECT_EQ(pop(buffer, 100), "efghijk");
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(pop(buffer, 5), "");
}

TEST(RingBufferTest, TakesAChunkLargerThanWhatIsFree) {
    RingBuffer buffer(4);
    buffer.Push("abc", 3);
    EXPECT_EQ(pop(buffer, 2), "ab");
    buffer.Push("defghij", 7);
    EXPECT_EQ(buffer.Capacity(), 8u);
    EXPECT_EQ(pop(buffer, 3), "cde");
    buffer.Push("k", 1);
    EXPECT_EQ(pop(buffer, 100), "fghijk");
}

TEST(RingBufferTest, MakesNoStorageUntilTheFirstPush) {
    RingBuffer buffer(1024);
    EXPECT_EQ(buffer.Capacity(), 0u);
    buffer.Push("", 0);
    EXPECT_EQ(buffer.Capacity(), 0u);
    buffer.Push("x", 1);
    EXPECT_EQ(buffer.Capacity(), 1024u);
}

TEST(RingBufferTest, GrowsByDoublingSoManySmallPushesCostLinearTime) {
    // 20 MB in chunks of 1000 bytes, read back in bursts: each growth at least doubles, so
    // there are few of them (one per chunk if it grew to the exact size each time).
    RingBuffer buffer(1024, 32 * 1024 * 1024);
    std::set<std::size_t> capacities;
    const std::string chunk(1000, 'c');
    std::string out(300, '\0');
    for (int i = 0; i < 20'000; ++i) {
        ASSERT_EQ(buffer.Push(chunk.data(), chunk.size()), chunk.size());
        if (i % 4 == 0) buffer.Pop(out.data(), out.size());
        capacities.insert(buffer.Capacity());
    }
    EXPECT_LE(capacities.size(), 16u);
    EXPECT_LE(buffer.Capacity(), 2 * buffer.Size());
}

struct CapCase {
    std::string label;
    std::size_t cap;
    std::vector<std::string> pushes;
    std::vector<std::size_t> taken;
    std::string held;
};

TEST(RingBufferTest, TakesNoMoreThanItsCap) {
    const std::vector<CapCase> cases{
        {"within the cap", 10, {"abcd", "efgh"}, {4, 4}, "abcdefgh"},
        {"up to the cap exactly", 8, {"abcd", "efgh"}, {4, 4}, "abcdefgh"},
        {"part of the chunk that passes", 6, {"abcd", "efgh"}, {4, 2}, "abcdef"},
        {"nothing once full", 4, {"abcd", "efgh", "i"}, {4, 0, 0}, "abcd"},
        {"a first chunk larger than the cap", 3, {"abcdefgh"}, {3}, "abc"},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.label);
        RingBuffer buffer(2, c.cap);
        for (std::size_t i = 0; i < c.pushes.size(); ++i)
            EXPECT_EQ(buffer.Push(c.pushes[i].data(), c.pushes[i].size()), c.taken[i]);
        EXPECT_LE(buffer.Capacity(), c.cap);
        EXPECT_EQ(pop(buffer, 100), c.held);
    }
}

TEST(RingBufferTest, TakesMoreOnceReadDownFromItsCap) {
    RingBuffer buffer(4, 8);
    EXPECT_EQ(buffer.Push("abcdefgh", 8), 8u);
    EXPECT_EQ(pop(buffer, 5), "abcde");
    EXPECT_EQ(buffer.Push("ijklmn", 6), 5u);  // wraps around
    EXPECT_EQ(buffer.Capacity(), 8u);
    EXPECT_EQ(pop(buffer, 100), "fghijklm");
}

}  // namespace
