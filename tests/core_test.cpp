// The memory routines every subsystem shares.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory.h"

namespace {

TEST(Memory, BlocksAreZeroedCopyAndFillTakeLowByte) {
    auto* block = static_cast<uint8_t*>(AllocBlock(1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0);
    FillBytes(block, 0x1FF, 10);
    EXPECT_EQ(block[9], 0xFF);
    EXPECT_EQ(block[10], 0);
    FillBytes(block, -2, 3);  // only the low 8 bits of a negative value
    EXPECT_EQ(block[0], 0xFE);
    const uint8_t src[4] = {1, 2, 3, 4};
    CopyBytes(block + 100, src, 4);
    EXPECT_EQ(block[103], 4);
    FreeBlock(block);
    FreeBlock(nullptr);
}

// The copy runs forward a byte at a time with no overlap handling: onto a
// destination one byte further on, the first byte repeats all the way (a copy
// that handled the overlap would shift the bytes instead).
TEST(Memory, OverlappingCopyRunsForwardByteByByte) {
    uint8_t bytes[8] = {7, 1, 2, 3, 4, 5, 6, 9};
    CopyBytes(bytes + 1, bytes, 6);
    const uint8_t expected[8] = {7, 7, 7, 7, 7, 7, 7, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
}

}  // namespace
