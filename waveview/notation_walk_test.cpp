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
#include "waveview/test_window.h"
#include "waveview/display_defaults.h"
#include "waveview/notation_margin.h"
#include "waveview/notation_walk.h"
#include "waveview/paint_frame.h"
#include "waveview/staves.h"
#include "waveview/test_drawing_port.h"
#include "waveview/voices_in_bar.h"
#include "waveview/waveview_size.h"

namespace {

// Each drawing test fills track 0 with notes, gives them a notation, draws, and then counts ink in
// small boxes placed by the stave's top line and the time axis. The notation comes either from the
// rhythm stage or, in the second fixture, from values written by hand, which fixes beams, tuplets
// and chord members exactly. The song, the tempo and the display sizes are globals shared by the
// tests, so the fixture clears or restores them around each one. Notes must be appended before
// they are notated, and notated before the walk draws them.
constexpr int kWalkWidth = 720, kWalkHeight = 200;
constexpr int kBandTop = 30;
const RGBColor kWalkBlack = RGB(0, 0, 0);

// Derived fixtures must run this SetUp first, because it wipes the whole song.
class StaveWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    CMusicFont::InitSymbols();
    savedTempo = g_TQTempo;
    savedInstrumentWidth = g_TQDisplay_InstrumentWidth;
    // Zeroing also gives the defaults the tests lean on: no notes, no barlines, stave count 0
    // (drawn as one stave) and bar scores of 0, which the walk treats as bars with a rhythm.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = tunewrightTracks.track[0];
    // 1000 blocks of 0.01 s make 10 s, longer than the latest note used here, which ends at 5.95
    // s.
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 1000;
    t.keySignature = 0;
    SetTestTrackForNotation(t);
    g_TQCurrentTrack = 0;
    // pieceX converts times with kTQTestPixelsPerSecond, so its results hold only on this axis.
    TQUseTestTimeAxis();
  }
  void TearDown() override {
    CMusicFont::DeleteSymbols();
    // Removing the tracks frees their notes but leaves the rest of each
    // record (flags, bar scores) as it was: clear those too.
    TQRemoveAllTracks({});
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    g_TQDrawHiresInLoresDisplay = false;
    g_TQTempo = savedTempo;
    g_TQDisplay_InstrumentWidth = savedInstrumentWidth;
  }
  // Eight quarter notes of `midi` at 120, two 4/4 bars, notated.
  void notateQuarters(uint8_t midi) {
    // A quarter at 120 lasts 0.5 s, so the eight notes fill 4 s, each sounding 0.45 s. A failed
    // ASSERT in this helper ends the helper, not the test that called it.
    for (unsigned i = 0; i < 8; ++i) ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, midi), nullptr);
    IRhythmStorage_Destroy();
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    // The callers look at notes and voices in bars 0 and 1, so both must exist.
    ASSERT_GE(tunewrightTracks.track[0].nBarlines, 2u);
  }
  void drawWalk() {
    Clef clefs[4] = {};
    const int originX = waveviewTimeOrigin();
    // The shown range is 0 to 5 s of a song of 8 s, with no clipping on the left. The track is its
    // own reference, so the walk finds no later bars to fill with whole-bar rests.
    drawTQNotation(0, 0, kWalkWidth, kBandTop, kWalkBlack, clefs, nullptr, 0, 0, originX, 0, 8.0, 0.0, 5.0, 0,
                   nullptr);
  }
  bool inked(int x, int y) const { return picture.inked(x, y); }
  // Right and bottom are exclusive: a box from row 50 to 51 is one pixel high.
  int ink(int left, int top, int right, int bottom) const { return picture.ink(left, top, right, bottom); }
  // The x where the walk puts a piece that starts at t: ten pixels after
  // time 0's x, two more on a barline.
  int pieceX(double t, bool onBarline) const {
    return waveviewTimeOrigin() + 10 + static_cast<int>(std::lround(t * kTQTestPixelsPerSecond)) + (onBarline ? 2 : 0);
  }

  // Members are built before SetUp runs, so the port exists before anything is drawn.
  TQTestDrawingPort picture{kWalkWidth, kWalkHeight};
  uint32_t savedTempo = 0;
  int32_t savedInstrumentWidth = 0;
};

TEST_F(StaveWalk, QuartersOfABarGetHeadsAndUpStemsOnTheTimeAxis) {
  notateQuarters(67);  // G4: the second line of the treble stave
  const TunewrightTrack& t = tunewrightTracks.track[0];
  // The notation is checked before drawing, so a failure in the rhythm stage is not mistaken for
  // one in the walk.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.notes[i].notation.noteCount, 1);
    EXPECT_EQ(t.notes[i].notation.notes[0].valueCode, kTQValueQuarter);
  }
  drawWalk();
  picture.writePicture("waveview_stave_walk.png");
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  // The top line is F5, and each line below is a third lower: D5, B4, then G4 at three gaps.
  const int headY = s + 3 * g;  // line 14
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double start = 0.5 * i;
    bool onBarline = false;
    // A piece on a barline is drawn two pixels further right, so the barlines found by the rhythm
    // stage decide which x to expect.
    for (uint32_t b = 0; b < t.nBarlines; ++b) onBarline |= std::abs(t.barlineTime[b] - start) < 0.0001;
    const int x = pieceX(start, onBarline);
    EXPECT_GT(ink(x, headY - 3, x + hw, headY + 4), 20) << "a filled head on the second line";
    // The two boxes leave out row headY, where the stave line itself would count as ink.
    EXPECT_EQ(ink(x - 12, headY - 3, x - 3, headY) + ink(x - 12, headY + 1, x - 3, headY + 4), 0)
        << "nothing but the stave line before the head";
    // A stem up from the head's right side, past the top line.
    const int stemX = x + 6 * g / 5;
    // The box is three pixels wide to allow one pixel either side of the expected stem, and lies
    // midway between two lines so that neither adds ink.
    EXPECT_GE(ink(stemX - 1, s + g / 2 - 1, stemX + 2, s + g / 2 + 2), 1) << "the stem between the top lines";
    EXPECT_GE(ink(stemX - 1, s - 3, stemX + 2, s - 2), 1) << "the stem reaches above the stave";
    // The rows lie strictly between the second and third lines, so a stem is what could ink them
    // here.
    EXPECT_EQ(ink(x - 2, s + g + 2, x, s + 2 * g - 2), 0) << "no stem on the left";
    EXPECT_EQ(t.notes[i].notation.notes[0].stemDirection, 0) << "up, written back";
  }
}

// Four notes of G5 from 0 s are followed by eight of F2 from 2 s, which call for the bass clef.
// The walk should report the clef the stave starts with and draw the new one before the first low
// note.
TEST_F(StaveWalk, LowNotesChangeTheClefMidStave) {
  for (unsigned i = 0; i < 4; ++i) ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, 79), nullptr);
  for (unsigned i = 4; i < 12; ++i) ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, 41), nullptr);
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  Clef clefs[1] = {};
  drawTQNotation(0, 0, kWalkWidth, kBandTop, kWalkBlack, clefs, nullptr, 0, 0, waveviewTimeOrigin(), 0, 8.0, 0.0,
                 5.0, 0, nullptr);
  // A later change replaces the starting clef only if its note starts less than 36 pixels after
  // the shown start, and the note at 2 s is well beyond that.
  EXPECT_EQ(clefs[0].kind, kClefKindTreble) << "the stave starts in the treble clef";
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap;
  // F2 is written just below the bass clef's bottom line (two octaves and
  // more below the treble stave).
  const int x = pieceX(2.0, true), y = s + 4 * g + g / 2;
  EXPECT_GT(ink(x, y - 3, x + 12, y + 4), 20) << "the head under the bass stave";
  EXPECT_GT(ink(waveviewTimeOrigin() + static_cast<int>(2.0 * kTQTestPixelsPerSecond) - 24, s - 4, waveviewTimeOrigin() +
                static_cast<int>(2.0 * kTQTestPixelsPerSecond) - 2, s + 4 * g),
            60)
      << "a clef just before the change";
}

// The quarter at 0.5 s is missing, so the silence from there to 1.0 s must be notated. Rests are
// stored with the note that follows them, hence the check on note 1.
TEST_F(StaveWalk, AGapInTheVoiceIsARest) {
  for (float start : {0.0f, 1.0f, 1.5f, 2.0f}) ASSERT_NE(appendPlainNote(0, start, start + 0.45f, 67), nullptr);
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  const TunewrightTrack& t = tunewrightTracks.track[0];
  ASSERT_EQ(t.notes[1].notation.restCount, 1) << "a rest before the second note";
  drawWalk();
  picture.writePicture("waveview_stave_rest.png");
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap;
  const int x = pieceX(0.5, false);
  int inSpaces = 0;  // the rest's ink between the stave lines
  // Rows at a multiple of the gap are stave lines and are skipped, so the count holds ink in the
  // spaces alone.
  for (int y = s + 1; y < s + 4 * g; ++y)
    if ((y - s) % g != 0) inSpaces += ink(x - 4, y, x + 14, y + 1);
  EXPECT_GT(inSpaces, 20) << "a rest where the gap begins";
}

// A5 sits on the first leger line at s - g and C6 on the second at s - 2 * g.
TEST_F(StaveWalk, HighNotesGetDownStemsAndLegerLines) {
  notateQuarters(84);  // C6: two leger lines above the treble stave
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int x = pieceX(0.5, false);
  // The box is one row high and hw + 3 wide, so hw inked pixels mean a nearly unbroken line at
  // least as wide as the head.
  EXPECT_GE(ink(x - 3, s - g - 1, x + hw, s - g), hw) << "the first leger line";
  EXPECT_GE(ink(x - 3, s - 2 * g - 1, x + hw, s - 2 * g), hw) << "the second leger line";
  // Row s + g is a stave line and gives at most 2 pixels in a box 2 wide, so a count of 3 needs
  // ink from the stem.
  EXPECT_GE(ink(x, s + g, x + 2, s + 2 * g), 3) << "a down stem on the head's left";
  EXPECT_EQ(tunewrightTracks.track[0].notes[1].notation.notes[0].stemDirection, 1);
}

TEST_F(StaveWalk, VoicesInABarAndTheNotationHeightOfATrackWithoutRhythm) {
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1) << "a track without notes";
  notateQuarters(67);
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1);
  TunewrightTrack& t = tunewrightTracks.track[0];
  // Note 5 starts at 2.5 s, inside bar 1, which runs from 2 to 4 s.
  t.notes[5].voice = 1;
  EXPECT_EQ(TQNVoicesInBar(0, 0, 1), 2) << "bar 1 holds a note of voice 1";
  EXPECT_EQ(TQNVoicesInBar(0, 0, 0), 1) << "bar 0 does not";
  EXPECT_EQ(TQNVoicesInBar(0, 1, 1), 1) << "another stave";

  EXPECT_EQ(TQWaveviewNotationHeight(), g_TQDisplay_NotationHeight);
  t.flags |= kRhythmTrackNoRhythm;
  EXPECT_EQ(TQWaveviewNotationHeight(), 0) << "one track without rhythm: no notation world";
  // The second record is still zeroed and so lacks the flag; one track with rhythm is enough to
  // bring the height back.
  tunewrightTracks.nTracks = 2;
  EXPECT_EQ(TQWaveviewNotationHeight(), g_TQDisplay_NotationHeight);
  // Back to the one track that was set up before TearDown removes the tracks.
  tunewrightTracks.nTracks = 1;
}

// Draws the margin and the music side by side, then probes the strip left of time 0. The notes are
// all on stave 0, so stave 1 shows what is drawn for a stave without any.
TEST_F(StaveWalk, ATwoStaveTrackGetsOneBraceOneNameAndJoinedStaves) {
  g_TQDrawHiresInLoresDisplay = false;
  // Set before the time origin is asked for, and put back by TearDown.
  g_TQDisplay_InstrumentWidth = 60;
  TunewrightTrack& t = tunewrightTracks.track[0];
  const char16_t name[] = u"Piano";
  for (int i = 0; name[i]; ++i) t.instrumentName[i] = name[i];
  notateQuarters(67);
  t.nStaves = 2;  // the second stave empty
  // Both calls below write one clef per stave, so two entries are needed.
  Clef clefs[2] = {};
  // The band starts 20 pixels higher than in the other tests, so that two staves fit the port.
  drawTQNotationMargin(0, kBandTop - 20, kWalkBlack, clefs, nullptr, 0, 0, 0, nullptr);
  const int originX = waveviewTimeOrigin();
  drawTQNotation(0, originX, kWalkWidth, kBandTop - 20, kWalkBlack, clefs, nullptr, 0, 0, originX, 0, 8.0, 0.0, 5.0,
                 0, nullptr);
  picture.writePicture("waveview_stave_margin.png");
  EXPECT_EQ(clefs[0].kind, kClefKindTreble);
  const int g = g_TQDisplay_VLineGap, spacing = g_TQDisplay_TrackSpacing;
  const int top0 = TQStaveTopLine(kBandTop - 20), top1 = top0 + spacing;
  // With clipLeft 0 the stave's left edge is also its x in the picture. Two bands of one spacing
  // each have their middle one spacing below the first band's top.
  const int sx = g_TQScoreStaveLeft, middle = kBandTop - 20 + spacing;
  EXPECT_LT(sx, originX) << "the margin ends where time 0 begins";
  EXPECT_GT(sx, 30) << "room for the brace and the name";
  EXPECT_TRUE(inked(sx, top0 + g / 2) && inked(sx, top1 + g / 2)) << "the line starting each stave";
  // Ten pixels under the first stave's bottom line, where just the joining line can ink this
  // column.
  EXPECT_TRUE(inked(sx, top0 + 4 * g + 10)) << "the staves joined";
  EXPECT_GT(ink(sx - 21 + 8, middle - 30, sx - 21 + 28, middle + 30), 40) << "a brace";
  EXPECT_GT(ink(0, middle - 12, sx - 18, middle + 6), 20) << "the name left of the brace";
  EXPECT_EQ(ink(0, top0 - 10, sx - 40, middle - 20), 0) << "one name only";
  // Five stave lines across a box 24 wide make 120 pixels, so more than 160 needs at least 41 from
  // the clef.
  EXPECT_GT(ink(sx + 4, top0 - 12, sx + 28, top0 + 4 * g + 12), 5 * 20 + 60) << "a clef over the lines";
  EXPECT_LT(g_TQKeySigRect.left, g_TQTimeSigRect.right);
  // The key's area ends where the time signature's begins, with no strip between them that belongs
  // to neither.
  EXPECT_EQ(g_TQKeySigRect.right, g_TQTimeSigRect.left);
}

// Notes written by hand: pieces of one value each, bars of 2 s from 0.
class HandNotation : public StaveWalk {
 protected:
  void SetUp() override {
    StaveWalk::SetUp();
    TunewrightTrack& t = tunewrightTracks.track[0];
    // barlineTime[b] is the end of bar b, and scoreStart the beginning of bar 0: bar 0 runs from 0
    // to 2 s, bar 1 from 2 to 4 s.
    t.scoreStart = 0;
    t.nBarlines = 2;
    t.barlineTime[0] = 2.0f;
    t.barlineTime[1] = 4.0f;
  }
  // Appends a note and writes its single piece directly, without the rhythm stage, so a test
  // controls the exact value and beam. The reference returned lets the caller add more, such as
  // tuplet fields.
  NotesFound& add(float start, float end, uint8_t midi, uint8_t code, int32_t beam = kTQBeamNone) {
    NotesFound* n = appendPlainNote(0, start, end, midi);
    EXPECT_NE(n, nullptr);
    n->notation.noteCount = 1;
    n->notation.notes[0] = TQNotationNoteDuration{};
    n->notation.notes[0].valueCode = code;
    n->notation.notes[0].beamOrBars = beam;
    // Left open so that the drawing chooses the direction and writes it back, which the beam test
    // reads.
    n->notation.notes[0].stemDirection = kTQStemUnset;
    n->notation.notes[0].barIndex = start >= 2.0f ? 1 : 0;
    n->notation.restCount = 0;
    return *n;
  }
  // Black ink fails on the red channel and white paper on the green one, so neither passes for
  // red.
  bool red(int x, int y) const {
    const RGBColor c = picture.at(x, y);
    return tb::Channel8(c.red) > 150 && tb::Channel8(c.green) < 60;
  }
};

// F5 lies on the top line, where stems go down, so the beam hangs below the heads.
TEST_F(HandNotation, BeamedEighthsOnTheTopLineHangDownUnderOneLevelBeam) {
  const int codes[4] = {kTQBeamStart, kTQBeamMiddle, kTQBeamMiddle, kTQBeamEnd};
  for (int i = 0; i < 4; ++i) add(0.25f * i, 0.25f * i + 0.25f, 77, kTQValueEighth, codes[i]);
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap;
  const int first = pieceX(0.0, false), last = pieceX(0.75, false);
  const int beamRow = s + 18 * g / 5;  // the head on the top line, a stem's length below
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tunewrightTracks.track[0].notes[i].notation.notes[0].stemDirection, 1) << "down, written back";
  }
  // Equality means that every pixel of the row between the outer stems is inked, with no gap. The
  // row lies between the fourth and fifth stave lines, so no line helps the count.
  EXPECT_EQ(ink(first, beamRow, last + 1, beamRow + 1), last + 1 - first) << "one beam from the first to the last stem";
  // A second beam would lie nearer the heads, thus above this one.
  EXPECT_EQ(ink(first + 2, beamRow - 6, pieceX(0.25, false) - 2, beamRow - 4), 0) << "a single beam: eighths";
  EXPECT_EQ(ink(last + 3, beamRow - 1, last + 40, beamRow + 2), 0) << "the beam ends at the last stem";
}

TEST_F(HandNotation, TupletsShowOneFigureForTheirUsualRatioAndBothOtherwise) {
  // A triplet of eighths (3 in the time of 2) and five sixteenths in the
  // time of three.
  auto tuplet = [&](float start, float each, int count, uint8_t code, uint8_t actual, uint8_t normal) {
    for (int i = 0; i < count; ++i) {
      NotesFound& n = add(start + each * i, start + each * (i + 1), 67, code,
                          i == 0 ? kTQBeamStart : i + 1 == count ? kTQBeamEnd : kTQBeamMiddle);
      n.notation.notes[0].tupletActual = actual;
      n.notation.notes[0].tupletNormal = normal;
      // The first note opens the group and the last closes it; the bracket is drawn between those
      // two.
      n.notation.notes[0].tupletState = i == 0 ? kTQTupletStart : i + 1 == count ? kTQTupletEnd : kTQTupletInside;
    }
  };
  tuplet(0.5f, 0.5f, 3, kTQValueEighth, 3, 2);
  tuplet(2.5f, 0.3f, 5, kTQValue16th, 5, 3);
  drawWalk();
  const int bracketRow = kBandTop + 3 * g_TQDisplay_VLineGap / 2;
  // The figure stands in a break of the bracket's line, its baseline 6
  // pixels below it: measure its width just above the line.
  auto figureWidth = [&](double from, double to) {
    // The times are the starts of the first and last notes, not the group's end: 2.5 and 2.5 + 4 *
    // 0.3 = 3.7 for the five. The bracket reaches 12 pixels past the last start.
    const int left = pieceX(from, false), right = pieceX(to, false) + 12;
    EXPECT_TRUE(inked(left, bracketRow) && inked(right, bracketRow)) << "the bracket's ends";
    EXPECT_TRUE(inked(left, bracketRow + g_TQDisplay_VLineGap - 1)) << "a hook down to the stave";
    EXPECT_FALSE(inked(left, bracketRow - 3)) << "the hooks point down";
    int first = -1, last = -1;
    // The columns with the hooks and the row of the line are left out, so what is found belongs to
    // the figure. Ink from column 40 to 44 gives a width of 5.
    for (int x = left + 1; x < right; ++x)
      for (int y = bracketRow - 4; y < bracketRow; ++y)
        if (inked(x, y)) {
          if (first < 0) first = x;
          last = x;
        }
    return first < 0 ? 0 : last - first + 1;
  };
  const int three = figureWidth(0.5, 1.5), fiveToThree = figureWidth(2.5, 3.7);
  EXPECT_GT(three, 3) << "a figure 3";
  EXPECT_GT(fiveToThree, 2 * three) << "5:3 takes more room than 3";
}

TEST_F(HandNotation, AClusterPutsTheMiddleHeadOnTheFarSideOfTheStem) {
  add(0.5f, 1.0f, 60, kTQValueQuarter);  // C4, with D4 and E4 as chord members
  for (uint8_t pitch : {62, 64}) {
    NotesFound* member = appendPlainNote(0, 0.5f, 1.0f, pitch);
    ASSERT_NE(member, nullptr);
    // A chord member has no pieces of its own, and the walk skips it as a separate note; its head
    // is drawn with the note that carries the value.
    member->notation.noteCount = 0;
    member->notation.restCount = kTQRestCountChordMember;
  }
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, x = pieceX(0.5, false);
  const int shift = 6 * g / 5 - 1;
  // A step is half a gap: E4 is on the bottom line at 4 gaps, D4 at 4.5 and C4 on the leger line
  // at 5.
  const int d4 = s + 9 * g / 2, e4 = s + 4 * g, c4 = s + 5 * g;
  EXPECT_GT(ink(x + shift, d4 - 2, x + shift + 12, d4 + 3), 20) << "D4 moved right";
  EXPECT_EQ(ink(x - 2, d4 - 1, x + 2, d4 + 2), 0) << "not on the stem side";
  // The rows stop just above the stave line that E4 sits on, so the line adds nothing.
  EXPECT_GT(ink(x, e4 - 3, x + 6, e4), 6) << "E4 back on the stem side";
  EXPECT_EQ(ink(x + shift + 6, e4 - 3, x + shift + 12, e4), 0);
  EXPECT_GT(ink(x, c4 - 3, x + 6, c4), 6) << "C4 on the stem side, on its leger line";
}

// With a key of 0 F sharp needs a sign, which then holds until the barline at 2 s.
TEST_F(HandNotation, ASharpHoldsForTheRestOfItsBar) {
  add(0.5f, 1.0f, 66, kTQValueQuarter);  // F sharp 4, in the first space
  add(1.0f, 1.5f, 66, kTQValueQuarter);
  add(2.0f, 2.5f, 66, kTQValueQuarter);  // after the barline
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap;
  auto before = [&](double t, bool onBarline) {
    const int x = pieceX(t, onBarline);
    int n = 0;  // the ink left of the head, stave lines left out
    // The rows cover the room around the first space at 3.5 gaps, and the columns end before the
    // head, so ink found here is the sign's.
    for (int y = s + 2 * g + 1; y < s + 5 * g; ++y)
      if ((y - s) % g != 0) n += ink(x - 12, y, x - 1, y + 1);
    return n;
  };
  EXPECT_GT(before(0.5, false), 10) << "the first F sharp carries its sign";
  EXPECT_EQ(before(1.0, false), 0) << "the second in the bar does not";
  EXPECT_GT(before(2.0, true), 10) << "after the barline it is drawn again";
}

TEST_F(HandNotation, ABarWithoutRhythmShowsRedPlainHeadsAtTheNotesStarts) {
  add(0.5f, 1.0f, 67, kTQValueQuarter);
  add(2.5f, 3.0f, 67, kTQValueQuarter);
  // The walk treats a bar score of -1 as a bar without rhythm. Bar 1 keeps its score of 0 and is
  // notated as usual.
  tunewrightTracks.track[0].barScore[0] = -1.0;
  drawWalk();
  const int s = TQStaveTopLine(kBandTop), g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int plainX = pieceX(0.5, false) - 8;
  int redInk = 0;
  for (int y = s + 3 * g - 3; y <= s + 3 * g + 3; ++y)
    for (int x = plainX; x < plainX + hw; ++x) redInk += red(x, y);
  EXPECT_GT(redInk, 15) << "a red head 8 pixels before the note's place";
  // The boxes are where a stem would rise from the head's right side, with the stave lines left
  // out.
  EXPECT_EQ(ink(plainX + 9, s + 1, plainX + 12, s + g) + ink(plainX + 9, s + g + 1, plainX + 12, s + 2 * g), 0)
      << "no stem";
  const int x = pieceX(2.5, false);
  EXPECT_GT(ink(x, s + 3 * g - 3, x + hw, s + 3 * g + 4), 20) << "the next bar is notated";
  EXPECT_FALSE(red(x + hw / 2, s + 3 * g));
}

}  // namespace
