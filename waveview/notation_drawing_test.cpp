// Tests of the wave view's staves and notation glyphs, drawn into an
// off-screen port and probed at positions worked out from the display
// settings: stave lines at their y, barlines at the reference track's
// mapped times with the closing double barline, connections to the stave
// above, the warning under a failed bar, clefs, key and time signatures,
// flagged notes and the fitting of instrument names. One picture of a
// notated band is written beside the test program for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "harmonics/display_settings.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/text.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/windows.h"
#include "score/generate/clef_choice.h"
#include "score/render/music_font.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/notation_glyphs.h"
#include "waveview/song_calls.h"
#include "waveview/staves.h"
#include "waveview/waveview_size.h"

namespace {

// The height leaves room for two bands: the second one in the picture test starts at 130 and, with
// the default band of 120 pixels, ends at 250.
constexpr int kWidth = 640, kHeight = 260;  // the picture, pixels
const RGBColor kBlack = RGB(0, 0, 0);
const RGBColor kBlue = RGB(0, 0, 200);

// Copies at most kTQInstrumentNameLength - 1 code units, so the terminator written after the loop
// stays inside the stored array even for a name that is too long. Units behind the terminator keep
// their old values, so readers must stop at the zero.
void setName(uint32_t track, const char16_t* name) {
  uint16_t* out = tunewrightTracks.track[track].instrumentName;
  size_t i = 0;
  for (; name[i] && i + 1 < kTQInstrumentNameLength; ++i) out[i] = name[i];
  out[i] = 0;
}

// Each test gets a zeroed song with one 4/4 track and a fresh port standing in GlobalDC, which the
// drawing code uses as its target. Tests change the globals freely and call the probes below on
// the same port; what the fixture doesn't put back, a test must restore itself.
class NotationDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    CMusicFont::InitSymbols();
    // The wipe comes before the fields are set, so whatever isn't named below is zero or null: no
    // notes, key signature 0, no flags, an empty instrument name.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 400;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    // Barlines at 0, 1, 2 and 3 seconds.
    t.nBarlines = 4;
    for (int i = 0; i < 4; ++i) t.barlineTime[i] = static_cast<float>(i);
    waveviewTimeScale = 32.0f;
    waveviewTimeZoom = 4.0f;  // 128 pixels a second
    g_TQDrawHiresInLoresDisplay = true;
    port = tb::NewPort(kWidth, kHeight);
    saver = new tb::PortSaver(port);
    // The old GlobalDC is kept before it is replaced, so that TearDown can hand it back to
    // whatever runs next in the process.
    savedDC = GlobalDC;
    GlobalDC = port;
  }
  void TearDown() override {
    // Teardown goes in the opposite order to SetUp: GlobalDC stops pointing at the port and the
    // saver made on it is deleted before the port itself is disposed of, so neither is left
    // holding a dead port.
    GlobalDC = savedDC;
    delete saver;
    tb::DisposePort(port);
    CMusicFont::DeleteSymbols();
    // Clears the song's note pointers too, which a test may have aimed at a local variable.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    g_TQDrawHiresInLoresDisplay = false;
  }

  RGBColor at(int x, int y) const { return tb::PixelColor(port, tb::GetBufferPixel(port, x, y)); }
  // Blue alone is not looked at. Black, kBlue (0, 0, 200) and mid grey (128) count as ink because
  // red or green is below 200, while white and faint edge pixels at 200 or more count as blank.
  bool inked(int x, int y) const { return tb::Channel8(at(x, y).red) < 200 || tb::Channel8(at(x, y).green) < 200; }
  bool white(int x, int y) const { return !inked(x, y); }
  // Counts the ink pixels of a box whose right and bottom edges are exclusive. The box is clipped
  // to the picture, so callers may pass x - 4 or an edge beyond the port without reading outside
  // it.
  int ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(kHeight, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(kWidth, right); ++x) n += inked(x, y);
    return n;
  }
  // Mean row of the ink in a box, -1 without ink.
  double inkRow(int left, int top, int right, int bottom) const {
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, top); y < std::min(kHeight, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(kWidth, right); ++x)
        if (inked(x, y)) sum += y, ++n;
    // Rows are never negative, so -1 can't be mistaken for a mean; callers that go on to subtract
    // rows check for it first.
    return n ? sum / n : -1;
  }
  // x of the time t with the scroll offset.
  int barX(double t, int xOffset) const {
    // The offset is added after truncation, as whole pixels. At 32 * 4 = 128 pixels a second, t =
    // 1 with offset -2 lands 126 pixels right of the time origin.
    return static_cast<int>(waveviewTimeOrigin() + t * waveviewTimeScale * waveviewTimeZoom) + xOffset;
  }

  tb::GrafPtr port = nullptr;
  tb::PortSaver* saver = nullptr;
  tb::GrafPtr savedDC = nullptr;
};

TEST_F(NotationDrawing, StaveLinesLieGapApartInTheMiddleOfTheBand) {
  // Half of what the band leaves over goes above the stave: (120 - 4 * 8) / 2 = 44. Band 20 thus
  // has its lines at 64, 72, 80, 88 and 96.
  const int band = 20, s = TQStaveTopLine(band), g = g_TQDisplay_VLineGap;
  EXPECT_EQ(s, band + 44) << "the defaults: band 120, gap 8";
  // A colour other than the black being drawn, so that the last check would notice if the call
  // left its own colour selected.
  Wimp_SetColour(kBlue);
  drawStavelines(10, band, 300, kBlack);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(inked(10, s + i * g));
    EXPECT_TRUE(inked(310, s + i * g));
    EXPECT_TRUE(white(311, s + i * g)) << "the line ends at x + width";
    // Four gaps lie between five lines; below the fifth there is no gap to probe.
    if (i < 4) {
      EXPECT_TRUE(white(150, s + i * g + g / 2));
    }
  }
  EXPECT_TRUE(white(150, s - 1));
  EXPECT_TRUE(white(150, s + 4 * g + 1));
  EXPECT_TRUE(CurrColour == kBlue) << "the drawing colour is given back";
}

TEST_F(NotationDrawing, BarlinesStandAtTheMappedTimesAndTheLastClosesTheSong) {
  const int band = 0, s = TQStaveTopLine(band), g = g_TQDisplay_VLineGap, offset = -2;
  Wimp_SetColour(kBlue);
  // The 99.0 is the song's end in seconds. It lies far off the picture, because with barlines
  // present the closing one has to come from the last barline's time and not from this value.
  drawBarlines(band, kBlack, 99.0, offset, 0, 0);
  for (double t : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(t);
    // The probes two pixels to either side leave a column free next to the line, so its thickness
    // and rounding by one pixel don't matter.
    const int x = barX(t, offset);
    EXPECT_TRUE(inked(x, s)) << "from the top line";
    EXPECT_TRUE(inked(x, s + 4 * g)) << "to the bottom line";
    EXPECT_TRUE(white(x, s - 1));
    EXPECT_TRUE(white(x - 2, s + g));
    EXPECT_TRUE(white(x + 2, s + g));
  }
  // The last barline is the closing double barline, pushed right by the
  // wave's end on the stave.
  const int xe = static_cast<int>(waveviewTimeOrigin() + g_TQDisplay_WaveEndXOnStave +
                                  3.0 * waveviewTimeScale * waveviewTimeZoom) +
                 2 + offset;
  // From the right edge xe leftwards the closing barline is five thick columns (xe - 4 to xe), a
  // blank gap whose two ends are probed (xe - 5 and xe - 8) and one thin column at xe - 9: ten
  // pixels in total.
  for (int x = xe - 4; x <= xe; ++x) EXPECT_TRUE(inked(x, s + 2 * g)) << x;
  EXPECT_TRUE(white(xe + 1, s + 2 * g));
  EXPECT_TRUE(white(xe - 5, s + 2 * g));
  EXPECT_TRUE(inked(xe - 9, s + 2 * g)) << "the thin line";
  EXPECT_TRUE(white(xe - 8, s + 2 * g));
  // Depending on the wave-end setting, the ordinary position can coincide with the thin line or
  // with the thick line's left edge. Ink there would say nothing about an extra barline, so the
  // check is left out.
  if (barX(3.0, offset) != xe - 9 && barX(3.0, offset) != xe - 4) {
    EXPECT_TRUE(white(barX(3.0, offset), s + 2 * g)) << "no ordinary barline at the last one";
  }
  EXPECT_TRUE(CurrColour == kBlue);
}

TEST_F(NotationDrawing, OneBarlineOrNoneDrawsOnlyTheClosingBarline) {
  const int s = TQStaveTopLine(0), g = g_TQDisplay_VLineGap;
  // The first case passes 2.5 s as the song's end but expects the closing line at its single
  // barline, 1 s; the second has no barline to use and falls back on 2.5 s.
  const struct {
    const char* what;
    uint32_t nBarlines;
    double closing;  // seconds
  } cases[] = {{"one barline at 1 s", 1, 1.0}, {"no barlines: the song's end, 2.5 s", 0, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share one port, so the earlier picture has to go before ink is counted.
    tb::EraseRect(port->portRect);
    tunewrightTracks.track[0].nBarlines = c.nBarlines;
    // The time stays in the array when nBarlines is 0, so the second case also shows that the
    // count decides and a stale entry is not drawn.
    tunewrightTracks.track[0].barlineTime[0] = 1.0f;
    drawBarlines(0, kBlack, 2.5, 0, 0, 0);
    const int xe = static_cast<int>(waveviewTimeOrigin() + g_TQDisplay_WaveEndXOnStave +
                                    c.closing * waveviewTimeScale * waveviewTimeZoom) +
                   2;
    EXPECT_TRUE(inked(xe, s + g));
    EXPECT_TRUE(inked(xe - 9, s + g));
    // The stave lines were not drawn here, so a single inked pixel left of the closing barline
    // would be a stray barline. The box ends at xe - 10, one column short of the thin line.
    EXPECT_EQ(ink(0, s, xe - 10, s + 4 * g + 1), 0) << "nothing else on the stave";
  }
}

TEST_F(NotationDrawing, BarlinesReachUpToTheStaveAbove) {
  tunewrightTracks.nTracks = 2;
  // The whole track is copied so that both have the same barlines; the name is set separately for
  // each case below.
  tunewrightTracks.track[1] = tunewrightTracks.track[0];
  tunewrightTracks.track[1].notes = nullptr;
  tunewrightTracks.track[1].nNotes = 0;
  setName(0, u"Flute");
  // With band 120 the lower stave starts at 164. The barline at 1 s is a middle one, which keeps
  // the closing double barline out of the probes.
  const int band = 120, s = TQStaveTopLine(band), x = barX(1.0, 0);
  const int between = s - 10;  // between the stave above and this one
  // On a track's first stave the connection depends on the names of this track and the one before,
  // compared without regard to case. A later stave belongs to the same instrument and is joined
  // whatever the names are.
  const struct {
    const char* what;
    const char16_t* name;
    int stave;
    bool connected;
    bool grey;
  } cases[] = {
      {"first stave, same instrument (other case)", u"FLUTE", 0, true, true},
      {"first stave, another instrument", u"Oboe", 0, false, false},
      {"second stave always, in its own colour", u"Oboe", 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tb::EraseRect(port->portRect);
    setName(1, c.name);
    drawBarlines(band, kBlue, 99.0, 0, 1, c.stave);
    EXPECT_EQ(inked(x, between), c.connected);
    if (c.connected) {
      const RGBColor colour = at(x, between);
      // Blue tells the two colours apart: the grey of a joint between tracks has 128 there, the
      // kBlue passed in has 200. An unjoined case would read the white background, hence the
      // condition.
      EXPECT_EQ(tb::Channel8(colour.blue), c.grey ? 128 : 200);
    }
    // The row is 164 - 120 + 32 = 76, the bottom line of the stave above. The connection stops
    // short of it, so that line keeps its own look.
    EXPECT_TRUE(white(x, s - g_TQDisplay_TrackSpacing + 4 * g_TQDisplay_VLineGap)) << "the bottom line above is left";
  }
}

TEST_F(NotationDrawing, TheWarningNamesTheEarlierFailure) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.nBarlines = 8;
  // Barline i stands at i seconds, which makes the expected bar easy to work out: 2.5 s lies
  // between barlines 2 and 3 and so belongs to bar 3.
  for (int i = 0; i < 8; ++i) t.barlineTime[i] = static_cast<float>(i);
  // When both faults exist the lower bar number wins: bar 3 against bar 5 in the first two cases,
  // with the kinds of fault swapped. The other two cases have one fault and none.
  const struct {
    const char* what;
    int barWithoutRhythm;  // -1 none
    float noVoiceNoteStart;  // -1 none
    short text;
    int bar;
  } cases[] = {
      // Bar b is the one barline b closes: a note at 4.5 s lies in bar 5.
      {"bar 3 without rhythm before a voiceless note in bar 5", 3, 4.5f, kTQBarWithoutRhythmWarning, 3},
      {"a voiceless note in bar 3 before bar 5 without rhythm", 5, 2.5f, kTQNoteWithoutVoiceWarning, 3},
      {"only a voiceless note", -1, 1.5f, kTQNoteWithoutVoiceWarning, 2},
      {"neither", -1, -1.0f, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A negative score marks a bar without rhythm. All eight entries are rewritten for each case,
    // so no mark is carried over from the one before.
    for (int i = 0; i < 8; ++i) t.barScore[i] = i == c.barWithoutRhythm ? -1.0 : 1.0;
    NotesFound note{};
    note.startTime = note.origStartTime = note.harmonicStartTime = c.noVoiceNoteStart;
    note.endTime = note.origEndTime = note.harmonicEndTime = c.noVoiceNoteStart + 0.25f;
    note.nPitches = 1;
    note.pitch[0].midiPitch = 60;
    // 0xFE is the value that stands for a note without a voice. The note is otherwise complete,
    // with a pitch and a length of a quarter second, so the missing voice is its one fault.
    note.voice = 0xFE;
    t.notes = c.noVoiceNoteStart >= 0 ? &note : nullptr;
    t.nNotes = c.noVoiceNoteStart >= 0 ? 1 : 0;
    short text = 0;
    int bar = -1;
    EXPECT_EQ(TQNotationWarning(0, &text, &bar), c.text != 0);
    if (c.text) {
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(bar, c.bar);
    }
    // The text stands above the stave, from the time origin.
    tb::EraseRect(port->portRect);
    drawBarlines(0, kBlack, 99.0, 0, 0, 0);
    const int s = TQStaveTopLine(0);
    // A first stave of the first track has nothing above to connect to, so without a warning the
    // strip over the top line is blank. Any ink there, right of the time origin, must be the text.
    EXPECT_EQ(ink(waveviewTimeOrigin(), 0, kWidth, s - 1) > 0, c.text != 0);
    // The note is a local of this loop pass, so the track must let go of it before the pass ends.
    t.notes = nullptr;
    t.nNotes = 0;
  }
}

TEST_F(NotationDrawing, ClefsStandOnTheirLinesWithTheirOctaveMarks) {
  const int band = 0, s = TQStaveTopLine(band), g = g_TQDisplay_VLineGap, x = 40;
  Clef treble{kClefKindTreble, kClefOctaveNone};
  // The advance is a fixed 24 pixels, the same whether the clef is measured or drawn, so a layout
  // pass can rely on it.
  EXPECT_EQ(drawClef(&treble, x, band, kBlack, true), 24);
  EXPECT_EQ(ink(0, 0, kWidth, kHeight), 0) << "measuring draws nothing";
  EXPECT_EQ(drawClef(&treble, x, band, kBlack, false), 24);
  EXPECT_GT(ink(x, s, x + 24, s + 4 * g), 40) << "the treble clef over the stave";
  // The treble clef itself reaches beyond the stave at both ends, so its own ink there is counted
  // first. A mark must then add more than ten pixels to that, not merely leave some ink.
  const int plainBelow = ink(x - 4, s + 4 * g + 3, x + 28, kHeight);
  const int plainAbove = ink(x - 4, 0, x + 28, s - 8);

  const struct {
    const char* what;
    int octave;
    bool below;
  } marks[] = {{"8 below", kClefOctaveBelow, true},
               {"8 above", kClefOctaveAbove, false},
               {"15 below", kClefTwoOctavesBelow, true},
               {"15 above", kClefTwoOctavesAbove, false}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.what);
    tb::EraseRect(port->portRect);
    Clef clef{kClefKindTreble, m.octave};
    drawClef(&clef, x, band, kBlack, false);
    // The boxes are four pixels wider than the clef on each side, because a mark's x comes from
    // the clef's geometry and needn't lie inside the 24 pixels.
    if (m.below)
      EXPECT_GT(ink(x - 4, s + 4 * g + 3, x + 28, kHeight), plainBelow + 10);
    else
      EXPECT_GT(ink(x - 4, 0, x + 28, s - 8), plainAbove + 10);
  }

  // A bass clef sits on the upper lines: its ink lies higher than the
  // treble clef's.
  tb::EraseRect(port->portRect);
  Clef bass{kClefKindBass, kClefOctaveNone};
  drawClef(&bass, x, band, kBlack, false);
  // The mean row shows where the glyph's weight lies without depending on its outline. For the
  // bass clef it must fall between rows 44 and 60, the upper half of the stave.
  const double bassRow = inkRow(x, 0, x + 24, kHeight);
  tb::EraseRect(port->portRect);
  drawClef(&treble, x, band, kBlack, false);
  EXPECT_LT(bassRow, inkRow(x, 0, x + 24, kHeight));
  EXPECT_GT(bassRow, s);
  EXPECT_LT(bassRow, s + 2 * g);
}

TEST_F(NotationDrawing, ThreeFlatsInTheTrebleClef) {
  // Heights 5, 8 and 4 half gaps: the middle line, the top space and the
  // third space from the top, 10 pixels apart.
  const int band = 0, x = 100;
  Clef treble{kClefKindTreble, kClefOctaveNone};
  // Band 0 puts the base row at 45 + 36 = 81, so the flats' baselines are 81 - 20 = 61, 81 - 32 =
  // 49 and 81 - 16 = 65.
  drawKeySig(&treble, -3, x, band, kBlack, false);
  double rows[3];
  for (int j = 0; j < 3; ++j) {
    // Each box takes nine of the ten columns of a sign, leaving out the last one next to the
    // following sign.
    rows[j] = inkRow(x + 10 * j, 0, x + 10 * j + 9, kHeight);
    ASSERT_GT(rows[j], 0) << j;
  }
  const int g = g_TQDisplay_VLineGap;
  // Differences are compared, not rows: the distance from a flat's baseline to the middle of its
  // ink is the same for each and cancels out. Here 61 - 49 = 12 and 65 - 61 = 4, with 1.5 pixels
  // allowed for rounding.
  EXPECT_NEAR(rows[0] - rows[1], 3 * g / 2.0, 1.5) << "the second flat a line and a half higher";
  EXPECT_NEAR(rows[2] - rows[0], g / 2.0, 1.5) << "the third half a gap below the first";
  EXPECT_EQ(ink(x + 30, 0, kWidth, kHeight), 0) << "three signs only";
}

TEST_F(NotationDrawing, KeySignaturesReserveTheSongsWidestKey) {
  Clef treble{kClefKindTreble, kClefOctaveNone};
  tunewrightTracks.nTracks = 2;
  tunewrightTracks.track[0].keySignature = 0;
  tunewrightTracks.track[1].keySignature = 4;
  // The key passed is 0, yet 4 * 10 pixels are reserved, so that what follows the signature starts
  // at the same x on each stave.
  EXPECT_EQ(drawKeySig(&treble, 0, 10, 0, kBlack, true), 40) << "another notated track has four sharps";
  // 0x80 is the flag of a track without rhythm. With track 1 skipped, track 0's empty signature is
  // the widest left.
  tunewrightTracks.track[1].flags = 0x80;
  EXPECT_EQ(drawKeySig(&treble, 0, 10, 0, kBlack, true), 0) << "a track without rhythm is left out";
  EXPECT_EQ(ink(0, 0, kWidth, kHeight), 0);
}

TEST_F(NotationDrawing, TimeSignatures) {
  const int band = 0, s1 = TQStaveTopLine(band) + 1, g = g_TQDisplay_VLineGap, x = 200;
  // The wider number decides: "12" takes two digits of 10 pixels, "8" takes one, so the result is
  // max(20, 10) = 20.
  EXPECT_EQ(drawTimeSig(12, 8, x, band, kBlack, true), 20);
  EXPECT_EQ(ink(0, 0, kWidth, kHeight), 0);
  EXPECT_EQ(drawTimeSig(12, 8, x, band, kBlack, false), 20);
  EXPECT_GT(ink(x, s1 - 2, x + 20, s1 + 2 * g), 10) << "12 above the middle line";
  // Both numbers start at x and are not centred on each other, so the single 8 is looked for in
  // the first ten columns.
  EXPECT_GT(ink(x, s1 + 2 * g, x + 10, s1 + 4 * g), 10) << "8 below it";
  EXPECT_EQ(drawTimeSigNumber(3, 0, 0, true), 10);
  EXPECT_EQ(drawTimeSigNumber(128, 0, 0, true), 30);

  // With the symbol flag, a current track in 4/4 shows common time
  // whatever is passed.
  tunewrightTracks.track[0].commonTimeSymbol = 1;
  EXPECT_EQ(drawTimeSig(3, 4, x, band, kBlack, true), 10);
  tunewrightTracks.track[0].timeSigNumerator = 3;
  EXPECT_EQ(drawTimeSig(3, 4, x, band, kBlack, true), 10) << "3/4 has no symbol: one digit each";
  // 2/2 is the other signature with a symbol. The 6/8 passed here is ignored in the same way.
  tunewrightTracks.track[0].timeSigNumerator = 2;
  tunewrightTracks.track[0].timeSigDenominator = 2;
  EXPECT_EQ(drawTimeSig(6, 8, x, band, kBlack, true), 10) << "cut time";
}

TEST_F(NotationDrawing, FlaggedNotesTakeTheirWidth) {
  // The width counts from x to the rightmost column inclusive. With the stem at 50 + 9 = 59, a
  // crotchet gives 59 - 50 + 1 = 10 and a flagged kind adds 7 for the flag: 17. Kinds 7 and 8 have
  // no stem but use their own offsets, 11 and 15. Kinds outside 0 to 8 take no room.
  const struct {
    int kind;
    int width;  // from x, at scale 8
  } cases[] = {{0, 17}, {4, 17}, {5, 10}, {6, 10}, {7, 12}, {8, 16}, {9, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(drawFlaggedNote(c.kind, 50, 100, 8.0f, 28, kBlack, true), c.width);
  }
  EXPECT_EQ(ink(0, 0, kWidth, kHeight), 0);
  // A crotchet: the head right of x on y, the stem up from it at x + 9.
  drawFlaggedNote(5, 50, 100, 8.0f, 28, kBlack, false);
  EXPECT_TRUE(inked(59, 90));
  EXPECT_TRUE(inked(59, 75));
  EXPECT_TRUE(white(59, 70)) << "the stem is 28 long";
  EXPECT_GT(ink(50, 96, 60, 104), 10) << "the head";
  // A quaver has its flag to the right of the stem's top.
  tb::EraseRect(port->portRect);
  drawFlaggedNote(4, 50, 100, 8.0f, 28, kBlack, false);
  // The box starts one column right of the stem at 59, so the stem can't pass for a flag.
  EXPECT_GT(ink(60, 70, 68, 90), 3);
}

TEST_F(NotationDrawing, InstrumentNamesAreCutToTheirColumn) {
  // The widths are measured in GlobalDC with whatever font is selected there, so the font must be
  // set before the first measurement.
  Font_SetFont(tb::kFontTimes, 0, 16);
  auto width = [](const std::u16string& s) {
    TextSize16 size;
    UniGetTextExtentPoint32(GlobalDC, s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
  };
  const std::u16string name = u"Ab Cdefghijklmnop";
  int w = width(name);
  // w goes in as the room available and comes back as the width of the text returned, which is why
  // it is set anew before each call.
  EXPECT_EQ(std::u16string(calcStringSizeAndAbbrForArea(name.c_str(), w)), name) << "room for all of it";
  EXPECT_EQ(w, width(name));
  // Room for "Ab ." but not "Ab C.": the prefix that ends in a blank is
  // passed over.
  w = width(u"Ab .");
  ASSERT_LT(w, width(u"Ab C."));
  EXPECT_EQ(std::u16string(calcStringSizeAndAbbrForArea(name.c_str(), w)), u"Ab.");
  EXPECT_EQ(w, width(u"Ab."));
  // No room at all: the shortest text tried.
  w = 0;
  // Cutting stops at one letter and a full stop, even though that is wider than the room. The
  // returned width then exceeds what was asked for, and the caller can see it.
  EXPECT_EQ(std::u16string(calcStringSizeAndAbbrForArea(name.c_str(), w)), u"A.");
  EXPECT_EQ(w, width(u"A."));

  // Drawn ending 4 pixels left of x.
  drawInstrumentName(u"Flute", 300, 100, 200, kBlack);
  // The text ends at 300 - 4 = 296, so columns from 297 on must be blank over the full height of
  // the picture.
  EXPECT_GT(ink(200, 80, 297, 104), 20);
  EXPECT_EQ(ink(297, 0, kWidth, kHeight), 0);
}

// Naming a track's instrument makes the names' column as wide as the
// widest name of the song's tracks, and narrower again when that name goes.
TEST_F(NotationDrawing, TheInstrumentColumnIsAsWideAsTheWidestName) {
  // Without the installed calls the song code's setTQInstrumentName has no way to reach the wave
  // view's width update.
  TQInstallWaveviewCalls();
  const int32_t saved = g_TQDisplay_InstrumentWidth;
  auto width = [](const std::u16string& s) {
    // Selects the font at the size the column is measured with; this is not the enlarged size in
    // which drawInstrumentName writes the names.
    Font_SetFont(tb::kFontTimes, 0, g_TQInstrumentPointSize);
    TextSize16 size;
    UniGetTextExtentPoint32(GlobalDC, s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
  };
  auto name = [](const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); };
  tunewrightTracks.nTracks = 2;
  tunewrightTracks.track[1] = tunewrightTracks.track[0];
  setName(1, u"Flute");
  // The cases rest on this order of widths, which depends on the font in use, so it is checked
  // before they are.
  ASSERT_GT(width(u"Contrabass Clarinet"), width(u"Flute"));
  ASSERT_GT(width(u"Flute"), width(u"Oboe"));
  // Track 1 stays "Flute" throughout. The long name comes first, so that the second case has to
  // shrink the column: after "Oboe" the widest is track 1's name, not the one just set.
  struct Case {
    const char16_t* current;
    const char16_t* widest;
  } cases[] = {{u"Contrabass Clarinet", u"Contrabass Clarinet"}, {u"Oboe", u"Flute"}};
  for (const Case& c : cases) {
    setTQInstrumentName(name(c.current), 0, false);
    EXPECT_EQ(g_TQDisplay_InstrumentWidth, width(c.widest)) << "case " << (&c - cases);
  }
  tunewrightTracks.nTracks = 0;
  Waveview_Calls().TQUpdateInstrumentNameWidth();
  EXPECT_EQ(g_TQDisplay_InstrumentWidth, 0) << "no tracks, no names";
  // The width and the installed calls are globals that TearDown doesn't touch, so they are put
  // back here for the tests that follow.
  g_TQDisplay_InstrumentWidth = saved;
  Waveview_InstallCalls(nullptr);
  HarmonicsDisplay_InstallSettings(nullptr);
}

TEST_F(NotationDrawing, PictureOfANotatedBand) {
  tunewrightTracks.nTracks = 2;
  tunewrightTracks.track[1] = tunewrightTracks.track[0];
  // Equal names on both tracks let the lower band's barlines connect to the band above, so the
  // picture shows that as well.
  setName(0, u"Flute");
  setName(1, u"Flute");
  tunewrightTracks.track[0].keySignature = -3;
  tunewrightTracks.track[1].keySignature = 2;
  const int width = kWidth - 20;
  for (int track = 0; track < 2; ++track) {
    const int band = 10 + track * g_TQDisplay_TrackSpacing;
    drawStavelines(4, band, width, kBlack);
    // The offset of 60 moves the barlines right, away from the clef and signatures at the left
    // edge.
    drawBarlines(band, kBlack, 4.0, 60, track, 0);
    Clef clef{track == 0 ? kClefKindTreble : kClefKindBass, track == 0 ? kClefOctaveBelow : kClefOctaveNone};
    drawClef(&clef, 8, band, kBlack, false);
    // The widest key has three signs, so the signature takes 34 to 64 and leaves six pixels before
    // the time signature at 70.
    drawKeySig(&clef, tunewrightTracks.track[track].keySignature, 34, band, kBlack, false);
    drawTimeSig(4, 4, 70, band, kBlack, false);
    for (int k = 0; k <= 8; ++k)
      drawFlaggedNote(k, 120 + 30 * k, TQStaveTopLine(band) + 2 * g_TQDisplay_VLineGap, 8.0f, 28, kBlue, false);
  }
  drawBarNumber(200, 8, kBlack, 3);
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_notation.png"), nullptr, &error)) << error;
}

}  // namespace
