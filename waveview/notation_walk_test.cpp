// Tests of the wave view's stave walk and notes from their notation: a
// song notated by the rhythm stage is drawn into an off-screen port, and
// heads and stems are probed where the time axis and the stave put them.
// One picture of the drawn bars is written beside the test program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/generate/clef_choice.h"
#include "score/render/music_font.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/notation_walk.h"
#include "waveview/paint_frame.h"
#include "waveview/staves.h"
#include "waveview/voices_in_bar.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kWalkWidth = 720, kWalkHeight = 200;
constexpr int kBandTop = 30;
const RGBColor kWalkBlack = RGB(0, 0, 0);

class StaveWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    CMusicFont::InitSymbols();
    TQRemoveAllTracks(false, false);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = 0.01;
    t.sampleBlockSize = 441;
    t.nSampleBlocks = 1000;
    t.amplitudeScale = 1.0f;
    t.nStaves = 1;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.keySignature = 0;
    g_TQCurrentTrack = 0;
    g_TQTempo = 120;
    waveviewTimeScale = 32.0f;
    waveviewTimeZoom = 4.0f;  // 128 pixels a second
    waveviewHScroll = 0;
    notationVScroll = 0;
    g_TQDrawHiresInLoresDisplay = true;
    port = tb::NewPort(kWalkWidth, kWalkHeight);
    saver = new tb::PortSaver(port);
    savedDC = GlobalDC;
    GlobalDC = port;
  }
  void TearDown() override {
    GlobalDC = savedDC;
    delete saver;
    tb::DisposePort(port);
    CMusicFont::DeleteSymbols();
    TQRemoveAllTracks(false, false);
    g_TQDrawHiresInLoresDisplay = false;
  }
  // Eight quarter notes of `midi` at 120, two 4/4 bars, notated.
  void notateQuarters(uint8_t midi) {
    for (unsigned i = 0; i < 8; ++i) ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, midi), nullptr);
    IRhythmStorage_Destroy();
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    ASSERT_GE(tunewrightTracks.track[0].nBarlines, 2u);
  }
  void drawWalk() {
    Clef clefs[4] = {};
    const int originX = waveviewTimeOrigin();
    drawTQNotation(0, 0, kWalkWidth, kBandTop, kWalkBlack, clefs, nullptr, 0, 0, originX, 0, 8.0, 0.0, 5.0, 0,
                   nullptr);
  }
  bool inked(int x, int y) const {
    const RGBColor c = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return tb::Channel8(c.red) < 200 || tb::Channel8(c.green) < 200;
  }
  int ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(kWalkHeight, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(kWalkWidth, right); ++x) n += inked(x, y);
    return n;
  }
  // The x where the walk puts a piece that starts at t: ten pixels after
  // time 0's x, two more on a barline.
  int pieceX(double t, bool onBarline) const {
    return waveviewTimeOrigin() + 10 + static_cast<int>(std::lround(t * 128.0)) + (onBarline ? 2 : 0);
  }

  tb::GrafPtr port = nullptr;
  tb::PortSaver* saver = nullptr;
  tb::GrafPtr savedDC = nullptr;
};

TEST_F(StaveWalk, QuartersOfABarGetHeadsAndUpStemsOnTheTimeAxis) {
  notateQuarters(67);  // G4: the second line of the treble stave
  const TunewrightTrack& t = tunewrightTracks.track[0];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.notes[i].notation.noteCount, 1);
    EXPECT_EQ(t.notes[i].notation.notes[0].valueCode, kTQValueQuarter);
  }
  drawWalk();
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_stave_walk.png"), nullptr, &error)) << error;
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int headY = s + 3 * g;  // line 14
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double start = 0.5 * i;
    bool onBarline = false;
    for (uint32_t b = 0; b < t.nBarlines; ++b) onBarline |= std::abs(t.barlineTime[b] - start) < 0.0001;
    const int x = pieceX(start, onBarline);
    EXPECT_GT(ink(x, headY - 3, x + hw, headY + 4), 20) << "a filled head on the second line";
    EXPECT_EQ(ink(x - 12, headY - 3, x - 3, headY) + ink(x - 12, headY + 1, x - 3, headY + 4), 0)
        << "nothing but the stave line before the head";
    // A stem up from the head's right side, past the top line.
    const int stemX = x + 6 * g / 5;
    EXPECT_GE(ink(stemX - 1, s + g / 2 - 1, stemX + 2, s + g / 2 + 2), 1) << "the stem between the top lines";
    EXPECT_GE(ink(stemX - 1, s - 3, stemX + 2, s - 2), 1) << "the stem reaches above the stave";
    EXPECT_EQ(ink(x - 2, s + g + 2, x, s + 2 * g - 2), 0) << "no stem on the left";
    EXPECT_EQ(t.notes[i].notation.notes[0].stemDirection, 0) << "up, written back";
  }
}

TEST_F(StaveWalk, HighNotesGetDownStemsAndLegerLines) {
  notateQuarters(84);  // C6: two leger lines above the treble stave
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int x = pieceX(0.5, false);
  EXPECT_GE(ink(x - 3, s - g - 1, x + hw, s - g), hw) << "the first leger line";
  EXPECT_GE(ink(x - 3, s - 2 * g - 1, x + hw, s - 2 * g), hw) << "the second leger line";
  EXPECT_GE(ink(x, s + g, x + 2, s + 2 * g), 3) << "a down stem on the head's left";
  EXPECT_EQ(tunewrightTracks.track[0].notes[1].notation.notes[0].stemDirection, 1);
}

TEST_F(StaveWalk, VoicesInABarAndTheNotationHeightOfATrackWithoutRhythm) {
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1) << "a track without notes";
  notateQuarters(67);
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1);
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.notes[5].voice = 1;
  EXPECT_EQ(TQNVoicesInBar(0, 0, 1), 2) << "bar 1 holds a note of voice 1";
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1) << "bar 0 does not";
  EXPECT_EQ(TQNVoicesInBar(0, 1, 1), 1) << "another stave";

  EXPECT_EQ(TQWaveviewNotationHeight(), g_TQDisplay_NotationHeight);
  t.flags |= kRhythmTrackNoRhythm;
  EXPECT_EQ(TQWaveviewNotationHeight(), 0) << "one track without rhythm: no notation world";
  tunewrightTracks.nTracks = 2;
  EXPECT_EQ(TQWaveviewNotationHeight(), g_TQDisplay_NotationHeight);
  tunewrightTracks.nTracks = 1;
}

}  // namespace
