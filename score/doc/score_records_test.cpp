// Tests of record lengths, channel memory and the page table.
#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_messages.h"
#include "score/doc/score_test_util.h"

namespace {

// Checks the record length rules, the sign-magnitude bytes, the growth of channel memory, the page
// table built from structural markers and the scan for higher voices. The tests work on
// process-wide globals, so the fixture empties the channels and sets the version to 5 around each
// one. Most channel tests load hand-made record bytes with setChannel, run one function over them
// and then read the globals or the return value.
class ScoreChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    CurrentScoreVersion = 5;
    // Two tests expect exactly one alert, so alerts left by earlier tests must not be counted.
    Alert_ClearHistory();
  }
  void TearDown() override {
    emptyAllChannels();
    CurrentScoreVersion = 5;
  }
};

// Many records here are cut short, which works because the length comes from the first byte alone,
// or for misc records from the length field after it. For example 0xFC has kind 4 in its low bits
// and 31 heads above them, so 5 + 31 = 36. The bytes 0x2C 0x01 give 300 + 3 = 303 under version 3,
// but version 2 reads only 0x2C and gets 44 + 2 = 46.
TEST_F(ScoreChannels, RecordLengthsForEveryKind) {
  struct Case {
    Bytes record;
    unsigned version;
    int length;
    const char* what;
  } cases[] = {
      {{0x00}, 5, 1, "single barline"},
      {{kEndOfSegment}, 5, 1, "end of segment"},
      {{kEndOfPage}, 5, 1, "end of page"},
      {{kEndOfScore}, 5, 1, "end of score"},
      {{0xF8}, 5, 1, "invalid barline byte is still one byte"},
      {{0x09, 0x00}, 5, 2, "clef"},
      {{26}, 5, 1, "key signature"},
      {{35, 37}, 5, 2, "time signature"},
      {{0x04, 0, 0, 0, 0}, 5, 5, "chord with no heads"},
      {{0x1C, 0, 0, 0, 0, 1, 2, 3}, 5, 8, "chord with 3 heads"},
      {{0xFC}, 5, 36, "chord with 31 heads"},
      {{85, 0}, 5, 2, "rest"},
      {{0x86, 0, 0, 0, 0}, 5, 5, "tuplet group is 5 bytes"},
      {{254, 0, 0, 0, 0}, 5, 5, "skipped group"},
      {{7, 4, 0, 0, 0}, 2, 6, "misc under version 2: L + 2"},
      {{7, 4, 0, 0, 0, 0, 0}, 3, 7, "misc under version 3: L + 3"},
      {{7, 0x2C, 0x01}, 3, 303, "300-byte misc under version 3"},
      {{7, 0x2C, 0x01}, 2, 46, "the same bytes under version 2 misread"},
      {{0x87, 4, 0}, 5, 7, "stave start, L = 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getnumbytesForVersion(reinterpret_cast<const char*>(c.record.data()), c.version), c.length) << c.what;
    // getnumbytes takes no version and follows this global, so it has to be switched for each
    // case.
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    EXPECT_EQ(getnumbytes(reinterpret_cast<const char*>(c.record.data())), c.length) << c.what;
  }
}

TEST_F(ScoreChannels, BoundedLengthRefusesRecordsRunningPastTheData) {
  const Bytes misc{7, 10, 0, 1, 2};
  const char* p = reinterpret_cast<const char*>(misc.data());
  EXPECT_EQ(getnumbytesBounded(p, 5, 5), 0) << "record claims 13 bytes, 5 left";
  EXPECT_EQ(getnumbytesBounded(p, 2, 5), 0) << "length field itself cut";
  // Only the three header bytes are read, so passing 13 is harmless although the vector holds 5.
  EXPECT_EQ(getnumbytesBounded(p, 13, 5), 13);
  const Bytes chord{0x14, 0, 0, 0, 0, 1};
  EXPECT_EQ(getnumbytesBounded(reinterpret_cast<const char*>(chord.data()), 6, 5), 0) << "2 heads, 1 present";
}

TEST_F(ScoreChannels, SignMagnitudeBytes) {
  EXPECT_EQ(encodeSignMagnitude(-7), 135);
  EXPECT_EQ(encodeSignMagnitude(5), 5);
  EXPECT_EQ(encodeSignMagnitude(300), 127);
  // The magnitude is clamped to 127 before the sign is added, giving 128 + 127 = 255.
  EXPECT_EQ(encodeSignMagnitude(-300), 255);
  EXPECT_EQ(decodeSignMagnitude(135), -7);
  EXPECT_EQ(decodeSignMagnitude(0x80), 0);
}

TEST_F(ScoreChannels, MoreManMemGrowsShrinksAndRefusesHugeLengths) {
  ASSERT_TRUE(MoreManMem(3, 10));
  EXPECT_EQ(manuscriptArea_H[3]->size, 10) << "a first block is exactly the size asked";
  // The length is set by hand because the next growth is measured from it: 10 + 20 + 4 = 34.
  manuscriptPtr[3] = 10;
  ASSERT_TRUE(MoreManMem(3, 20));
  EXPECT_GE(manuscriptArea_H[3]->size, 34) << "length + len + 4";
  ASSERT_TRUE(MoreManMem(3, -30));
  EXPECT_EQ(manuscriptArea_H[3]->size, 4) << "shrinks even below the length";
  char* before = manuscriptArea[3];
  EXPECT_FALSE(MoreManMem(3, 0x7FFFFFFF)) << "a length that would overflow is refused";
  // A refused request must leave the existing block in place.
  EXPECT_EQ(manuscriptArea[3], before);
  ASSERT_EQ(Alert_History().size(), 1u);
  DisposeManHandle(3);
  EXPECT_EQ(manuscriptArea[3], nullptr);
  DisposeManHandle(3);  // nothing to dispose
  DisposeManHandle(99);
  EXPECT_FALSE(MoreManMem(16, 4)) << "no such channel";
}

TEST_F(ScoreChannels, PageTableFromMarkers) {
  // Channel 1: page 1 = one system, page 2 = two systems; channel 2 markers only.
  const Bytes notes{0x87, 4, 0, 10, 0, 20, 0, 0x04, 0x14, 0, 0, 0, kEndOfSegment};
  setChannel(1, cat({notes, {kEndOfPage}, notes, notes, {kEndOfPage, kEndOfScore}}));
  setChannel(2, {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfSegment, kEndOfPage, kEndOfScore});
  setPageStats();
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(PagePtr[0][1], 0);
  // The first page takes the 13 bytes of notes plus its end-of-page marker, so the second starts
  // at offset 14.
  EXPECT_EQ(PagePtr[1][1], static_cast<int>(notes.size()) + 1);
  EXPECT_EQ(PagePtr[1][2], 2);

  setChannel(1, {kEndOfSegment, kEndOfPage, kEndOfScore});
  setChannel(2, {kEndOfSegment, kEndOfPage, kEndOfScore});
  setPageStats();
  EXPECT_EQ(NumPages, 1) << "0x88 followed by 0x90 opens no page";
}

TEST_F(ScoreChannels, TwentyPagesFitAndOneMoreIsReported) {
  Bytes twenty;
  for (int p = 0; p < 20; ++p) twenty.insert(twenty.end(), {kEndOfSegment, kEndOfPage});
  twenty.push_back(kEndOfScore);
  setChannel(0, twenty);
  setPageStats();
  EXPECT_EQ(NumPages, 20);
  // Each page is two bytes long, so the page with index 19 starts at 19 * 2 = 38.
  EXPECT_EQ(PagePtr[19][0], 38);
  EXPECT_TRUE(Alert_History().empty());

  Bytes more = twenty;
  // The end-of-score marker comes off so that the extra page lies before it.
  more.pop_back();
  more.insert(more.end(), {kEndOfSegment, kEndOfPage, kEndOfScore});
  setChannel(0, more);
  setPageStats();
  EXPECT_EQ(NumPages, 20);
  EXPECT_EQ(Alert_History().size(), 1u) << "message 610";
}

TEST_F(ScoreChannels, ScoreUsesVoices34) {
  // The fixture does not reset openScan, so the test sets the stave count itself.
  openScan.numStaves = 2;
  setChannel(1, {85, 0x40, kEndOfSegment});  // rest in voice 1
  EXPECT_FALSE(scoreUsesVoices34());
  setChannel(1, {85, 0x80, kEndOfSegment});  // rest in voice 2
  EXPECT_TRUE(scoreUsesVoices34());
  setChannel(1, {0x0C, 0x14, 0, 0, 0x18, 12, kEndOfSegment});  // chord in voice 3
  EXPECT_TRUE(scoreUsesVoices34());
  setChannel(1, {0x8E, 0, 0xC0, 64, 136, kEndOfSegment});  // slur in voice 3
  EXPECT_TRUE(scoreUsesVoices34());
  openScan.numStaves = 1;
  EXPECT_FALSE(scoreUsesVoices34()) << "staves beyond the count are not looked at";
}

}  // namespace
