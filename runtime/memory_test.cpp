// Tests of anchored memory blocks and handles.
#include "runtime/memory.h"

#include "platform/alerts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the block and handle functions through the caller's own pointer variables, the anchors:
// an allocation writes the block's address into the anchor, and a free or a move sets it back to
// null, so the tests look at the anchor after each call. Growth tests also compare the address
// from before and after. The test of failures reads the shared alert history, so it clears it
// first and again at the end.
TEST(MemoryBlocks, AllocSizeAndFreeThroughTheAnchor) {
  char* block = nullptr;
  EXPECT_EQ(Mem_Size(block), 0u);
  ASSERT_TRUE(Mem_Alloc(block, 1000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Mem_Size(block), 1000u);
  std::memset(block, 0x5A, 1000);
  Mem_Free(block);
  EXPECT_EQ(block, nullptr);
  Mem_Free(block);  // an empty anchor: nothing happens
  EXPECT_EQ(block, nullptr);
}

TEST(MemoryBlocks, GrowingNeverMovesTheBlock) {
  char* block = nullptr;
  ASSERT_TRUE(Mem_Alloc(block, 100));
  // Eight bytes take in the terminator, so the string comparisons below stay valid after each
  // change of size.
  std::memcpy(block, "keep me", 8);
  char* const where = block;
  // Mem_Extend takes the number of bytes to add: 100 + 5,242,880 gives 5,242,980. Mem_ReAlloc
  // below takes the whole new size instead.
  ASSERT_TRUE(Mem_Extend(block, 5u << 20));  // well past the first page
  EXPECT_EQ(block, where);
  EXPECT_EQ(Mem_Size(block), 100u + (5u << 20));
  EXPECT_STREQ(block, "keep me");
  block[Mem_Size(block) - 1] = 1;  // the new end is writable

  ASSERT_TRUE(Mem_ReAlloc(block, 50));
  EXPECT_EQ(block, where);
  EXPECT_EQ(Mem_Size(block), 50u);
  EXPECT_STREQ(block, "keep me");

  // Growth beyond what the block reserved fails and leaves it as it was.
  EXPECT_FALSE(Mem_Extend(block, std::size_t{1} << 40));
  EXPECT_EQ(block, where);
  EXPECT_EQ(Mem_Size(block), 50u);
  EXPECT_STREQ(block, "keep me");
  Mem_Free(block);
}

TEST(MemoryBlocks, MidExtendOpensAGap) {
  struct Case {
    const char* name;
    std::size_t at;
    const char* expectFront;  // the first 6 bytes after the call
  };
  const Case cases[] = {
      {"gap at the start", 0, "??abcd"},
      {"gap inside", 2, "ab??cd"},
      {"gap at the end moves nothing", 6, "abcdef"},
      {"past the end moves nothing", 50, "abcdef"},
  };
  for (const Case& c : cases) {
    char* block = nullptr;
    ASSERT_TRUE(Mem_Alloc(block, 6));
    std::memcpy(block, "abcdef", 6);
    ASSERT_TRUE(Mem_MidExtend(block, c.at, 2)) << c.name;
    EXPECT_EQ(Mem_Size(block), 8u) << c.name;
    // The test fills the gap itself, so it expects nothing of the bytes found there. At 50 the two
    // new bytes simply follow the old six.
    if (c.at < 6) {
      block[c.at] = '?';
      block[c.at + 1] = '?';
      // With at = 2 this compares four bytes from block + 4 with "cdef", which covers the tail
      // that expectFront is too short to show.
      EXPECT_EQ(std::memcmp(block + c.at + 2, "abcdef" + c.at, 6 - c.at), 0) << c.name;
    }
    EXPECT_EQ(std::memcmp(block, c.expectFront, 6), 0) << c.name;
    Mem_Free(block);
  }
  char* empty = nullptr;
  EXPECT_FALSE(Mem_MidExtend(empty, 0, 4));
  EXPECT_FALSE(Mem_Extend(empty, 4));
  EXPECT_FALSE(Mem_ReAlloc(empty, 4));
}

TEST(MemoryBlocks, MoveAnchor) {
  char* from = nullptr;
  // A made-up address that is only compared, never read through; a null here could not show that
  // the destination was left alone.
  char* to = reinterpret_cast<char*>(0x1234);
  Mem_MoveAnchor(from, to);  // empty source: the destination keeps its value
  EXPECT_EQ(to, reinterpret_cast<char*>(0x1234));

  ASSERT_TRUE(Mem_Alloc(from, 10));
  char* const block = from;
  to = nullptr;
  Mem_MoveAnchor(from, to);
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(to, block);
  EXPECT_EQ(Mem_Size(to), 10u);
  Mem_Free(to);
  EXPECT_TRUE(Mem_CheckHeap());
}

TEST(MemoryBlocks, FailedAllocationsLeaveTheAnchorNullAndReportOnlyWithAMessage) {
  const std::size_t impossible = std::size_t{1} << 60;
  Alert_ClearHistory();
  // Starting from a value other than null shows that the failing call itself clears the anchor.
  char* block = reinterpret_cast<char*>(0x1);
  EXPECT_FALSE(Mem_Alloc(block, impossible));
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(Mem_Alloc2(block, impossible, 0, 1));
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(Alert_History().empty()) << "message 0 fails silently";

  // The third argument is the message number: 0 above left the history empty, 670 adds one Stop
  // alert.
  EXPECT_FALSE(Mem_Alloc2(block, impossible, 670, 1));
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].kind, AlertKind::Stop);
  EXPECT_EQ(Alert_History()[0].resourceId, 129);
  Alert_ClearHistory();
}

TEST(MemoryHandles, MoveGivesALockedCopyAndDisposesOfTheSource) {
  MemHandle from = MemH_New(5);
  ASSERT_NE(from, nullptr);
  std::memcpy(*from, "wave", 5);
  MemH_Lock(from);
  MemHandle to = nullptr;
  MemH_MoveAnchor(from, to);
  EXPECT_EQ(from, nullptr);
  ASSERT_NE(to, nullptr);
  EXPECT_TRUE(MemH_IsLocked(to));
  EXPECT_EQ(MemH_Size(to), 5u);
  EXPECT_STREQ(*to, "wave");
  MemH_Dispose(to);

  MemHandle empty = nullptr;
  MemHandle keep = nullptr;
  MemH_MoveAnchor(empty, keep);
  EXPECT_EQ(keep, nullptr);
}

}  // namespace
