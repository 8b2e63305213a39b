#include <gtest/gtest.h>

#include <string>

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

}  // namespace
