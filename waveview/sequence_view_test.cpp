// Tests of the sequence view of a track without notation: the band, the
// pitch trace at its place on the band's frequency scale and only over
// the note's time, and no trace rows below the notation area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/test_picture.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/sequence_view.h"
#include "waveview/test_drawing_port.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kSeqWidth = 720, kSeqHeight = 200, kSeqTrackY = 20;

class SequenceView : public ::testing::Test {
 protected:
  void SetUp() override {
    TQRemoveAllTracks({});
    tunewrightTracks.nTracks = 2;
    for (int i = 0; i < 2; ++i) {
      TunewrightTrack& t = tunewrightTracks.track[i];
      t.sampleBlockDuration = 0.01;
      t.sampleBlockSize = 441;
      t.nSampleBlocks = 500;
      t.amplitudeScale = 1.0f;
      t.timeSigNumerator = 4;
      t.timeSigDenominator = 4;
    }
    tunewrightTracks.track[1].flags = 0x80;  // no rhythm
    tunewrightTracks.track[1].nBarlines = 1;
    tunewrightTracks.track[1].barlineTime[0] = 2.0f;
    g_TQCurrentTrack = 1;
    TQUseTestTimeAxis();
    // A4 from 0.5 s to 1.5 s with a group of 100 blocks at 440 Hz.
    NotesFound* n = appendPlainNote(1, 0.5f, 1.5f, 69);
    ASSERT_NE(n, nullptr);
    auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    ASSERT_TRUE(allocateHarmonicGroupMemory(g, 100, false, 1, 1, 0));
    g->startBlock = 0;
    g->endBlock = 100;
    g->nHarmonics = 1;
    for (int i = 0; i < 100; ++i) g->frequency[i] = g->centre[i] = 440.0f;
    n->pitch[0].harmonicGroup = g;
    savedHeight = g_TQDisplay_NotationHeight;
  }
  void TearDown() override {
    g_TQDisplay_NotationHeight = savedHeight;
    TQRemoveAllTracks({});
    g_TQDrawHiresInLoresDisplay = false;
  }
  void draw() {
    drawTQSequence(1, 0, kSeqTrackY, RGB(0, 0, 0), kSeqWidth, 24, waveviewTimeOrigin(), 0, 0.0, 5.0, kSeqWidth,
                   nullptr);
  }
  RGBColor at(int x, int y) const { return picture.at(x, y); }
  int timeX(double t) const { return waveviewTimeOrigin() + static_cast<int>(t * kTQTestPixelsPerSecond); }

  TQTestDrawingPort picture{kSeqWidth, kSeqHeight};
  int32_t savedHeight = 0;
};

TEST_F(SequenceView, ThePitchIsTracedInTheMiddleOfItsRangeOverTheNotesTime) {
  draw();
  picture.writePicture("waveview_sequence.png");
  const int middle = kSeqTrackY + g_TQDisplay_TrackSpacing / 2;
  const RGBColor band = at(timeX(2.5), middle);
  EXPECT_TRUE(band == g_TQColour_Performance_UltraSoundBackground) << "the band's backdrop";
  // A4 alone: the 24 semitones shown are centred on it (the pixel row
  // rounds down, so the trace may lie one row lower).
  const int row = at(timeX(1.0), middle) != band ? middle : middle + 1;
  int traced = 0;
  for (int x = timeX(0.6); x < timeX(1.4); ++x) traced += at(x, row) != band;
  EXPECT_EQ(traced, timeX(1.4) - timeX(0.6)) << "the trace runs along the band's middle";
  EXPECT_TRUE(at(timeX(1.0), row - 2) == band && at(timeX(1.0), row + 2) == band) << "one row thick";
  EXPECT_GT(tb::Channel8(at(timeX(1.0), row).blue), tb::Channel8(at(timeX(1.0), row).red))
      << "in the instrument's colour";
  EXPECT_TRUE(at(timeX(0.3), row) == band) << "nothing before the note";
  EXPECT_TRUE(at(timeX(1.7), row) == band) << "nor after it";
}

TEST_F(SequenceView, TraceRowsBelowTheNotationAreaAreNotWritten) {
  const int middle = kSeqTrackY + g_TQDisplay_TrackSpacing / 2;
  g_TQDisplay_NotationHeight = middle - 1;  // the trace's rows lie just outside
  draw();
  const RGBColor band = at(timeX(2.5), middle);
  for (int x = timeX(0.6); x < timeX(1.4); ++x)
    ASSERT_TRUE(at(x, middle) == band && at(x, middle + 1) == band) << x;
}

}  // namespace
