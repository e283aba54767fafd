// Tests of the page finishing of slurs and ties: extents from chord counts,
// slurs that become ties, slurs removed, and a page left with no slur.
#include "score/generate/page_finishing.h"

#include <gtest/gtest.h>

#include "score/generate/writer_test_util.h"

namespace {

class PageFinishingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWriterWorld();
    readScan.numStaves = 2;
    TabStave[1] = 0;
  }
  void TearDown() override {
    setupTempManuscriptAreas();
    TabStave[1] = 0;
  }
};

// A chord record of voice v with value code `code` and the given heads.
WBytes finishChord(int v, int code, std::initializer_list<uint8_t> heads) {
  WBytes r{static_cast<uint8_t>((heads.size() << 3) | 4), static_cast<uint8_t>(code << 2), 0, 0,
           static_cast<uint8_t>(v << 3)};
  for (uint8_t h : heads) r.push_back(h);
  return r;
}

WBytes finishSlur(uint8_t further, uint8_t first = 0x8e) { return {first, further, 0, 1, 136}; }

WBytes finishJoin(std::initializer_list<WBytes> parts) {
  WBytes out;
  for (const WBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const WBytes kFinishTie{0x96, 1, 0, 1, 136};
const WBytes kFinishTieMarked{0x96, 0, 0, 1, 136};

TEST_F(PageFinishingTest, SlursBecomeTiesOrAreRemoved) {
  const WBytes a3 = finishChord(0, 5, {12, 14, 16});
  struct Case {
    const char* name;
    WBytes page;
    uint8_t slurAfter;  // first byte of the curve (record 0, or 1 after a tie)
    int slurIndex;
    bool tablature;
  };
  const Case cases[] = {
      {"two chords with the same three heads", finishJoin({finishSlur(0), a3, a3}), 0x96, 0, false},
      {"one head of three matching", finishJoin({finishSlur(0), a3, finishChord(0, 5, {12, 20, 22})}), 0xfe, 0, false},
      {"a slur after a tie of the same chord", finishJoin({kFinishTieMarked, finishSlur(0), a3, a3}), 0xfe, 1, false},
      {"a span past the channel's end", finishJoin({finishSlur(3), a3, a3}), 0x96, 0, false},
      {"a span past the end after a tie", finishJoin({kFinishTieMarked, finishSlur(3), a3}), 0xfe, 1, false},
      {"a curve that never met its end", finishJoin({WBytes{0x8e, 255, 255, 1, 136}, a3, a3}), 0xfe, 0, false},
      {"a slur not to become a tie", finishJoin({finishSlur(0, 0xf6), a3, a3}), 0xfe, 0, false},
      {"a half tied to a quarter", finishJoin({finishSlur(0), finishChord(0, 6, {16}), finishChord(0, 5, {16})}), 0x96,
       0, false},
      {"three chords under one slur are not a tie",
       finishJoin({finishSlur(1), finishChord(0, 6, {16}), finishChord(0, 5, {16}), finishChord(0, 5, {16})}), 0xfe, 0,
       false},
      {"another voice's chord between", finishJoin({finishSlur(1), a3, finishChord(1, 5, {20}), a3}), 0x96, 0, false},
      {"tablature compares strings",
       finishJoin({finishSlur(0), finishChord(0, 5, {32 + 3}), finishChord(0, 5, {32 + 5})}), 0x96, 0, true},
      {"an ordinary stave compares positions",
       finishJoin({finishSlur(0), finishChord(0, 5, {32 + 3}), finishChord(0, 5, {32 + 5})}), 0xfe, 0, false},
  };
  for (const Case& k : cases) {
    TabStave[1] = k.tablature ? 1 : 0;
    setTempChannel(1, k.page);
    EXPECT_EQ(FinishPage(), 1);
    const std::vector<WBytes> records = tempRecords(1);
    ASSERT_EQ(manuscriptPtrT[1], static_cast<int32_t>(k.page.size())) << k.name;
    ASSERT_GT(records.size(), static_cast<size_t>(k.slurIndex)) << k.name;
    EXPECT_EQ(records[k.slurIndex][0], k.slurAfter) << k.name;
    if (k.slurAfter == 0x96) {
      EXPECT_EQ(records[k.slurIndex][1], 1) << k.name;
      EXPECT_EQ(records[k.slurIndex][2] & 63, 0) << k.name;
    }
    for (const WBytes& r : records) {
      EXPECT_NE(r[0], 0x8e) << k.name;
      EXPECT_NE(r[0], 0xf6) << k.name;
    }
  }
}

TEST_F(PageFinishingTest, ExtentCountsTheChordsAfterTheFirstInTheSlursVoice) {
  struct Case {
    const char* name;
    WBytes page;
    WBytes slur;
  };
  const Case cases[] = {
      {"two quarters",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), finishChord(0, 5, {16})}),
       {0x8e, 32, 0, 1, 136}},
      {"a chord of voice 1 counts as a chord, not as time",
       finishJoin({finishSlur(1), finishChord(1, 5, {16}), finishChord(0, 5, {20}), finishChord(1, 4, {16})}),
       {0x8e, 16, 64, 1, 136}},
      {"a rest of the voice adds its time",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), WBytes{85, 0}, finishChord(0, 5, {16})}),
       {0x8e, 64, 0, 1, 136}},
      {"a ten-bar rest adds ten whole notes",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), WBytes{(10 << 4) + 13, 0}, finishChord(0, 7, {16})}),
       {0x8e, (1280 + 128) & 255, (1280 + 128) >> 8, 1, 136}},
      {"too few chords",
       finishJoin({finishSlur(2), finishChord(0, 5, {16}), finishChord(0, 5, {16})}),
       {0x8e, 0, 0, 1, 136}},
      {"an unended curve", finishJoin({WBytes{0xf6, 255, 255, 1, 136}, finishChord(0, 5, {16})}), {0xfe, 0, 0, 1, 136}},
  };
  for (const Case& k : cases) {
    WBytes bytes = k.page;
    int end = static_cast<int>(bytes.size());
    setSTTiming(reinterpret_cast<char*>(bytes.data()), 0, &end);
    EXPECT_EQ(WBytes(bytes.begin(), bytes.begin() + 5), k.slur) << k.name;
    EXPECT_EQ(end, static_cast<int>(k.page.size())) << k.name;
  }
}

}  // namespace
