// Tests of the stem directions of beamed runs: a table of runs on stave 1
// with the stem bits of every record after the run's first note is
// recomputed, and the whole-stave pass.
#include "score/editor/core/stem_directions.h"

#include <gtest/gtest.h>

#include "score/editor/core/bar_test_records.h"

namespace {

using namespace bar_records;

// One head makes a record of six bytes, five of header and one of head, and the offsets in the
// tests rest on that. A cross of 1 is counted 32 positions lower in the run's average, a cross of
// 2 counted 32 higher.
Bytes eighth(int head, bool start, bool down = false, int voice = 0, int cross = 0) {
  return noteRec({.value = kEighth, .heads = {head}, .voice = voice, .stemDown = down, .beamed = true,
                  .beamStart = start, .cross = cross});
}

// The voice sits in the top two bits of byte 2. Bit 7 of byte 4 is the curve bit, which
// updateNoteTailDirection sets when the stems of that voice turn down.
Bytes tieRec(int voice, bool down) {
  return {0x16, 0, static_cast<uint8_t>(voice << 6), 0, static_cast<uint8_t>(down ? 0x80 : 0)};
}

// The stem-down bit of every note (bit 5 of byte 4) and tie group (bit 7),
// in channel order.
std::vector<int> stemBytes(const Bytes& channel) {
  std::vector<int> out;
  for (size_t p = 0; p < channel.size();) {
    const int n = getnumbytes(rec(channel) + p);
    const int kind = channel[p] & 7;
    // The masked bits are kept as they stand, so a note yields 0 or 0x20 and a tie 0 or 0x80;
    // other records are stepped over without an entry.
    if (kind == kBlockNote) out.push_back(channel[p + 4] & 0x20);
    if (kind == kBlockGroup) out.push_back(channel[p + 4] & 0x80);
    p += static_cast<size_t>(n);
  }
  return out;
}

class StemDirectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetBarCorrection(); }
  void TearDown() override { resetBarCorrection(); }
};

TEST_F(StemDirectionsTest, RunsTakeTheDirectionOfTheirAverageHeadPosition) {
  struct Case {
    const char* what;
    Bytes channel;
    int offset;  // the note whose run is recomputed
    std::vector<int> expected;
  };
  // All four stems start out down, so the expected zeros show that the bits were cleared: (10 + 12
  // + 14 + 12) / 4 is 12, below the middle line at 16. The third note lies at offset 12, two
  // records in.
  const Bytes upRun = cat({eighth(10, true, true), eighth(12, false, true), eighth(14, false, true),
                           eighth(12, false, true)});
  // In the cross-stave cases 10 and 12 + 32 average 27, which is down, while 30 and 28 - 32
  // average 13, which is up.
  const Case cases[] = {
      {"positions 10 12 14 12 in one voice: stems up", upRun, 0, {0, 0, 0, 0}},
      {"asked from the run's third note", upRun, 12, {0, 0, 0, 0}},
      {"positions 18 20: stems down",
       cat({eighth(18, true), eighth(20, false)}), 0, {0x20, 0x20}},
      {"average exactly on the middle line: down",
       cat({eighth(14, true), eighth(18, false)}), 0, {0x20, 0x20}},
      {"a second voice in the bar: unchanged",
       cat({eighth(18, true), eighth(20, false), noteRec({.heads = {4}, .voice = 1})}), 0, {0x00, 0x00, 0x00}},
      {"the other voice beyond a barline does not count",
       cat({eighth(18, true), eighth(20, false), barlineRec(), noteRec({.heads = {4}, .voice = 1})}), 0,
       {0x20, 0x20, 0x00}},
      {"a cross-stave note below adds 32: down",
       cat({eighth(10, true), eighth(12, false, false, 0, 2)}), 0, {0x20, 0x20}},
      {"a cross-stave note above takes 32: up",
       cat({eighth(30, true, true), eighth(28, false, true, 0, 1)}), 0, {0, 0}},
      {"a tie group of the voice inside the run follows",
       cat({eighth(20, true), tieRec(0, false), eighth(20, false)}), 0, {0x20, 0x80, 0x20}},
      {"the run ends at the next run's start",
       cat({eighth(20, true), eighth(20, false), eighth(4, true), eighth(4, false)}), 0, {0x20, 0x20, 0, 0}},
      {"a quarter stands alone",
       cat({noteRec({.value = kQuarter, .heads = {22}}), eighth(4, true), eighth(4, false)}), 0, {0x20, 0, 0}},
      {"a whole note has no stem to turn",
       cat({noteRec({.value = kWhole, .heads = {22}})}), 0, {0}},
      {"the segment ends at a system marker",
       cat({eighth(20, true), Bytes{kEndOfSegment}, eighth(20, false)}), 0, {0x20, 0}},
  };
  for (const Case& c : cases) {
    setChannel(1, c.channel);
    updateNoteTailDirection(1, c.offset);
    EXPECT_EQ(stemBytes(channelBytes(1)), c.expected) << c.what;
  }
}

TEST_F(StemDirectionsTest, TablatureStavesAndBadArgumentsChangeNothing) {
  const Bytes run = cat({eighth(20, true), eighth(20, false)});
  setChannel(1, run);
  TabStave[1] = 1;
  updateNoteTailDirection(1, 0);
  EXPECT_EQ(channelBytes(1), run);
  TabStave[1] = 0;
  // The run takes 12 bytes. Offset 3 lies inside the first record, where no record starts, and at
  // 10 the five header bytes would pass the channel's end.
  for (int offset : {-1, 3, 10, 1 << 20}) updateNoteTailDirection(1, offset);
  for (int channel : {-1, 0, 15, 16, 1 << 16}) updateNoteTailDirection(channel, 0);
  EXPECT_EQ(channelBytes(1), run);
}

TEST_F(StemDirectionsTest, TheStavePassTurnsEveryRun) {
  // Each run starts with stems its average contradicts, 20 against stems up and 5 against stems
  // down, so both must turn.
  setChannel(1, cat({eighth(20, true), eighth(20, false), barlineRec(), eighth(4, true, true), eighth(6, false, true)}));
  updateNoteTailDirectionsInStave(1, false);
  EXPECT_EQ(stemBytes(channelBytes(1)), (std::vector<int>{0x20, 0x20, 0, 0}));
  updateNoteTailDirectionsInStave(-2, false);
  updateNoteTailDirectionsInStave(40, false);
}

}  // namespace
