// The bar being played, found among the barlines of the drawn-object index:
// a bar runs from its barline to the next bar's, the page's first bar from
// the stave's left end and the last to its right end; entries of other
// channels, other records, offsets past the channel and staves not drawn
// do not count.
#include "score/render/playback_band.h"

#include <gtest/gtest.h>

#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"
#include "score/render/drawn_objects.h"

namespace {

// Channel 1: a clef, then three bars closed by barlines at offsets 7, 13
// and 19, and a system-end marker at 20.
const Bytes kPlayedChannel = cat({{0x01, 0x00},
                                  {0x04, 0, 0, 0, 0},
                                  {0x00},
                                  {0x04, 0, 0, 0, 0},
                                  {0x00},
                                  {0x04, 0, 0, 0, 0},
                                  {0x00},
                                  {0x80}});

// Playback's count for the test: the barlines at offsets 7, 13 and 19
// open bars 1 to 3 of system 0; nothing else lies in a bar.
bool CountBarlines(int page, int, int offset, int* bar, int* system) {
  const int barlines[] = {7, 13, 19};
  for (int i = 0; i < 3; ++i)
    if (offset == barlines[i]) {
      *bar = i + 1;
      *system = 0;
      return page == 0;
    }
  return false;
}

class PlaybackBandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    setChannel(1, kPlayedChannel);
    setChannel(2, kPlayedChannel);
    CurrentPage = 1;
    clearDrawnObjects();
    ndstaves = 2;
    dstavexst[0] = 60;
    dstavexen[0] = 400;
    updatedrawndata(70, 80, 0, 10, 0, 1, 0);      // the clef
    updatedrawndata(100, 102, 0, 10, 0, 1, 7);    // barline of bar 1
    updatedrawndata(150, 160, 0, 10, 0, 1, 8);    // a note
    updatedrawndata(200, 202, 0, 10, 0, 1, 13);   // barline of bar 2
    updatedrawndata(300, 302, 0, 10, 0, 1, 19);   // barline of bar 3
    updatedrawndata(390, 391, 0, 10, 0, 1, 20);   // system end
    updatedrawndata(250, 252, 0, 10, 1, 2, 13);   // channel 2's barline of bar 2
    updatedrawndata(500, 502, 0, 10, 0, 1, 900);  // past the channel's end
    updatedrawndata(600, 602, 0, 10, 9, 1, 19);   // on a stave not drawn
  }
  void TearDown() override {
    clearDrawnObjects();
    ndstaves = 0;
    emptyAllChannels();
  }
};

TEST_F(PlaybackBandTest, ABarRunsBetweenItsBarlineAndTheNext) {
  struct Case {
    const char* shows;
    int channel, bar, system;
    bool found;
    int stave, left, right;
  };
  const Case cases[] = {
      {"the page's first bar starts at the stave's left end", 1, 0, 0, true, 0, 60, 102},
      {"a middle bar", 1, 1, 0, true, 0, 100, 202},
      {"the last bar runs to the stave's right end", 1, 3, 0, true, 0, 300, 400},
      {"a bar not on the page", 1, 5, 0, false, 0, 0, 0},
      {"another system", 1, 1, 1, false, 0, 0, 0},
      {"another channel's barlines only", 2, 2, 0, true, 1, 250, 410},
      {"a channel past the table", kChannelSlots, 1, 0, false, 0, 0, 0},
  };
  dstavexst[1] = 50;
  dstavexen[1] = 410;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    PlayedBar bar;
    ASSERT_EQ(FindPlayedBar(c.channel, c.bar, c.system, CountBarlines, &bar), c.found);
    if (!c.found) continue;
    EXPECT_EQ(bar.stave, c.stave);
    EXPECT_EQ(bar.left, c.left);
    EXPECT_EQ(bar.right, c.right);
  }
}

TEST_F(PlaybackBandTest, NothingIsFoundWithoutACountOrWithAnEmptyIndex) {
  PlayedBar bar;
  EXPECT_FALSE(FindPlayedBar(1, 1, 0, nullptr, &bar));
  ndstaves = 0;  // no stave drawn: no entry counts
  EXPECT_FALSE(FindPlayedBar(1, 1, 0, CountBarlines, &bar));
}

}  // namespace
