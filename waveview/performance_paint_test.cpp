// Tests of the performance area's ground and note blocks, painted into a
// headless window: a note block between the semitone lines of its
// neighbours, red for a pitch sung half a semitone sharp, barlines at
// their mapped x with the closing one left out, and the band of a note's
// harmonic group in the bend display. Positions come from the mappings.
// One picture (waveview_performance.png) is written beside the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "harmonics/group_creation.h"
#include "harmonics/test_groups.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/note_storage.h"
#include "song/pitch_functions.h"
#include "song/plain_note.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls_null.h"
#include "spectrum/display_spectrum.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/test_window.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"

namespace {

// Wide enough that the instrument panel at the right stays clear of the
// times the tests look at.
constexpr int kPerfWindowWidth = 1100, kPerfWindowHeight = 700;
// The product of the waveviewTimeScale (32) and waveviewTimeZoom (4) that SetUp sets. x() relies
// on it, so a change to either must be made here too.
constexpr double kPerfPixelsPerSecond = 128.0;
// A semitone is a factor of 2^(1/12), so half of one raises 440 Hz to about 452.9 Hz.
const float kPerfHalfSemitoneSharp = 440.0f * std::pow(2.0f, 0.5f / 12.0f);

// Colours are compared as 8-bit channels, so a pixel read from the port can be tested for equality
// against the colour constants split by GetR, GetG and GetB.
struct PerfPixel {
  unsigned r, g, b;
  bool operator==(const PerfPixel&) const = default;
};

// Each test adds notes or changes globals, calls drawRawWaveData again and reads pixels back
// through at(). The painter works from global state, so the fixture saves the display settings it
// overrides and puts them back. A test that changes other globals has to restore them itself.
class PerformancePaint : public ::testing::Test {
 protected:
  // Sets up an empty six-second track and a display whose mappings are known, then opens the
  // window and paints once. The track and settings must be in place before that paint, because the
  // mapping values taken after it depend on them.
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    // The view at its start, with no track change animating it.
    waveviewHScroll = 0;
    g_TQTrackTransitionPos = 0;
    savedNoteMode = g_TQNoteMode;
    savedScaleMode = g_TQScaleMode;
    // Clearing the whole structure also leaves the note list empty, so the first note a test
    // appends has index 0.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 600;  // 6 seconds
    savedMinFrequency = g_TQDisplay_MinFrequency;
    savedMaxFrequency = g_TQDisplay_MaxFrequency;
    // The range still has to hold the pitches the tests probe. MIDI 60 (about 262 Hz) and MIDI 80
    // (about 831 Hz) are the outermost ones, used by the drag rectangle.
    g_TQDisplay_MinFrequency = 200;  // a narrow range: semitones far apart
    g_TQDisplay_MaxFrequency = 1000;
    t.ftBinSpacing = 10.0f;
    t.amplitudeScale = 1.0f;
    t.waveFormat.samplesPerSec = 44100;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.nBarlines = 3;
    t.barlineTime[0] = 2.5f;
    t.barlineTime[1] = 4.5f;
    t.barlineTime[2] = 5.5f;  // closes the song: not drawn
    g_TQNoteMode = 4;
    // 32 is the frequency scale, with guide lines on the semitone rows. The tests of the stave and
    // the accidentals switch to 16, the diatonic scale.
    g_TQScaleMode = 32;
    g_TQDrawBeatLines = false;
    savedHires = g_TQDrawHiresInLoresDisplay;
    g_TQDrawHiresInLoresDisplay = false;  // the note view with its guide lines
    waveviewTimeScale = 32.0f;
    waveviewTimeZoom = 4.0f;  // 128 pixels a second
    waveviewHScroll = 0;
    waveviewVScroll = 0;
    waveviewTimeZoomFit = false;
    // A fatal failure here makes gtest skip the test body but still run TearDown.
    ASSERT_TRUE(testWindow.open(20, 20, kPerfWindowWidth, kPerfWindowHeight));
    window = testWindow.window;
    port = testWindow.port;
    GetWaveviewWinClientRect(window, &client);
    // A first paint adopts this window's stave gap, which moves the time
    // origin: the positions the tests compute are those of later paints.
    drawRawWaveData(window, client);
    // Fills the fixture's mapping fields, which y() and the tests' own conversions use. Tests that
    // change the scale mode afterwards go on using the values obtained here.
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  }
  // Frees what the test attached to the track before the track is cleared, since the harmonic
  // groups can only be reached through the notes and the notes only through the track.
  void TearDown() override {
    testWindow.close();
    for (uint32_t i = 0; i < tunewrightTracks.track[0].nNotes; ++i)
      if (HarmonicGroup* g = tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup) {
        // This releases the memory the group holds; the delete that follows releases the group
        // object itself, which the test made with new.
        freeHarmonicGroupMemory(g, false);
        delete g;
        tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup = nullptr;
      }
    std::free(tunewrightTracks.track[0].notes);
    // Leaves no pointer to the freed notes behind for the next test.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    g_TQDisplay_MinFrequency = savedMinFrequency;
    g_TQDisplay_MaxFrequency = savedMaxFrequency;
    g_TQDrawHiresInLoresDisplay = savedHires;
    g_TQNoteMode = savedNoteMode;
    g_TQScaleMode = savedScaleMode;
    tb::ResetEventLoopForTesting();
  }

  // Reads one pixel of the window's buffer, turns the port's pixel value into an RGBColor and
  // narrows each channel to 8 bits.
  PerfPixel at(int x, int y) const {
    const RGBColor c = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return PerfPixel{tb::Channel8(c.red), tb::Channel8(c.green), tb::Channel8(c.blue)};
  }
  PerfPixel background() const {
    return PerfPixel{GetR(g_TQColour_Performance_Background), GetG(g_TQColour_Performance_Background),
                     GetB(g_TQColour_Performance_Background)};
  }
  // Holds only while waveviewHScroll is 0, as there is no scroll term. The fraction is cut off:
  // 2.2 s is 281.6 pixels and gives the origin plus 281.
  int x(double seconds) const { return waveviewTimeOrigin() + static_cast<int>(seconds * kPerfPixelsPerSecond); }
  // Higher pitches have smaller y, so y(70) lies above y(68) on the screen.
  int y(int semitone) const { return convertSemitoneToLogY(semitone, H, S, L0); }
  // A row halfway between two semitone lines, away from the guide lines.
  int between(int semitone) const { return (y(semitone) + y(semitone + 1)) / 2; }

  // The window and port are borrowed from testWindow, which opens and closes them.
  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;
  TQTestWaveviewWindow testWindow;
  RECT client{};
  uint32_t savedNoteMode = 0, savedScaleMode = 0;
  int32_t savedMinFrequency = 0, savedMaxFrequency = 0;
  bool savedHires = true;
  // Outputs of setupWaveviewDisplayRanges, kept so that the tests convert pitches with the same
  // values as the painter.
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
};

TEST_F(PerformancePaint, ANoteBlockLiesBetweenTheLinesOfItsNeighbours) {
  ASSERT_NE(appendPlainNote(0, 1.0f, 2.0f, 69), nullptr);  // 440 Hz: in tune
  NotesFound* sharp = appendPlainNote(0, 3.0f, 4.0f, 72);
  ASSERT_NE(sharp, nullptr);
  // MIDI 72 is three semitones above 69, so the 452.9 Hz is raised by 2^(3/12) to about 538.6 Hz,
  // halfway between 72 (523.3 Hz) and 73 (554.4 Hz). The note itself stays a 72.
  sharp->pitch[0].frequency = kPerfHalfSemitoneSharp * std::pow(2.0f, 3.0f / 12.0f);
  ASSERT_GT(y(68) - y(70), 12) << "semitones far enough apart to probe between";
  drawRawWaveData(window, client);

  const int middle = x(1.5);
  EXPECT_NE(at(middle, y(69)), background()) << "the block covers its own semitone";
  // Comparing with the same row at a time without notes keeps the test independent of the guide
  // line's colour.
  EXPECT_EQ(at(middle, y(68)), at(x(0.5), y(68))) << "but not the line below (a guide line, as before the note)";
  EXPECT_EQ(at(middle, y(70)), at(x(0.5), y(70))) << "nor the line above";
  // Shows that y() really hits the guide lines; otherwise the two comparisons above could pass on
  // bare background.
  EXPECT_NE(at(x(0.5), y(68)), background()) << "the guide lines lie on the semitones' rows";
  EXPECT_EQ(at(x(0.5), between(68)), background());
  const PerfPixel inTune = at(middle, y(69));
  EXPECT_NEAR(static_cast<int>(inTune.r), static_cast<int>(inTune.g), 8) << "an in-tune pitch is not red";
  // Both times are free of notes, so the row shows the same guide line at each.
  EXPECT_EQ(at(x(0.5), y(69)), at(x(5.0), y(69))) << "nothing before the note";
  EXPECT_EQ(at(x(2.2), y(69)), at(x(5.0), y(69))) << "nothing after it";

  // Two rows down from the semitone's own row, to read the block's fill and not a line on that
  // row.
  const PerfPixel red = at(x(3.5), y(72) + 2);
  EXPECT_GT(static_cast<int>(red.r), static_cast<int>(red.g) + 100) << "half a semitone sharp fills red";
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_performance.png")));
}

TEST_F(PerformancePaint, ArrowsShowAPitchSungFlatOrSharp) {
  // The block of MIDI 69 covers the middle half between its neighbours'
  // lines (4 pixels below the lower, 3 above the upper).
  const int below = y(68) + 4, above = y(70) - 3, q = (above - below) / 4;
  // above is smaller than below, so q is negative and both edges move inwards. With y(68) = 300
  // and y(70) = 264, below is 304, above is 261 and q is -43 / 4 = -10, which gives a top of 271
  // and a bottom of 294.
  const int top = above - q, bottom = below + q;
  // The probes sit 3 pixels inside each edge, so a lower block would bring them together and the
  // top and bottom checks could no longer be told apart.
  ASSERT_GT(bottom - top, 8);
  const int left = x(1.0);
  const struct {
    const char* what;
    float cents;
    bool down, up;  // a white arrow's wide end at the block's top or bottom
  } cases[] = {
      {"in tune", 0.0f, false, false},
      {"a fifth of a semitone flat", -20.0f, false, false},
      {"half a semitone flat", -50.0f, true, false},
      {"half a semitone sharp", 50.0f, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty list. The pointer and both counts are reset together, so that
    // appendPlainNote doesn't build on the freed array.
    std::free(tunewrightTracks.track[0].notes);
    tunewrightTracks.track[0].notes = nullptr;
    tunewrightTracks.track[0].nNotes = tunewrightTracks.track[0].nNotesAllocated = 0;
    NotesFound* note = appendPlainNote(0, 1.0f, 2.0f, 69);
    ASSERT_NE(note, nullptr);
    // There are 1200 cents to an octave, so -50 gives about 427.5 Hz. Only the frequency moves;
    // the note stays a 69 and its block stays in place.
    note->pitch[0].frequency = 440.0f * std::pow(2.0f, c.cents / 1200.0f);
    drawRawWaveData(window, client);
    // The block is 128 pixels wide, so 60 pixels in is near its middle, clear of an arrow at its
    // left end. Each arrow probe is compared with the fill on its own row, so vertical shading
    // doesn't count as an arrow.
    const PerfPixel fillNearTop = at(left + 60, top + 3), fillNearBottom = at(left + 60, bottom - 3);
    EXPECT_EQ(at(left + 6, top + 3) != fillNearTop, c.down);
    EXPECT_EQ(at(left + 6, bottom - 3) != fillNearBottom, c.up);
  }
}

TEST_F(PerformancePaint, DraggedNotesLeaveGhostsOfLongEnoughNotes) {
  ASSERT_NE(appendPlainNote(0, 1.0f, 2.0f, 69), nullptr);
  // Stands for the notes as they were before the drag. The loop moves this copy to 3 s, while the
  // live note stays at 1 s, so ghost and note can be probed separately.
  NotesFound before[1] = {tunewrightTracks.track[0].notes[0]};
  TQSelectedNote selected[1] = {{0, 0}};
  TQSelectedNote* const selectionStorage = g_TQSelectedNotes;
  // The selection and the original notes now point at local arrays, so they must be reset before
  // the test returns. The checks after this point are EXPECTs, which let a failing test still
  // reach the resetting lines.
  g_TQSelectedNotes = selected;
  g_TQnSelectedNotes = 1;
  g_TQOverNote = 0;
  g_TQOriginalNotes = before;
  g_TQDraggingObject = 1;
  const struct {
    const char* what;
    float end;  // of the ghost, which starts at 3 s
    bool drawn;
  } cases[] = {
      {"a ghost of a second", 4.0f, true},
      {"a ghost of two blocks", 3.02f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    before[0].startTime = before[0].harmonicStartTime = 3.0f;
    before[0].endTime = before[0].harmonicEndTime = c.end;
    drawRawWaveData(window, client);
    // Two blocks are 0.02 s, or about 2.6 pixels, so one pixel past the start would still hit the
    // short ghost if it were drawn. A miss therefore means that it was left out.
    EXPECT_EQ(at(x(3.0) + 1, y(69)) != at(x(5.0), y(69)), c.drawn);
    EXPECT_NE(at(x(1.5), y(69)), at(x(5.0), y(69))) << "the dragged note itself";
  }
  // SetUp doesn't assign these globals, so a drag left on here would carry over into later tests.
  g_TQDraggingObject = 0;
  g_TQOriginalNotes = nullptr;
  g_TQSelectedNotes = selectionStorage;
  g_TQnSelectedNotes = 0;
  g_TQOverNote = -1;
}

TEST_F(PerformancePaint, ADragSelectionIsOutlinedAndFilledWhenTranslucent) {
  TQDraggingSelection = true;
  // Left is greater than right, and top, at the lower pitch, is greater than bottom. The painter
  // has to put both pairs in order to draw anything.
  TQDraggingSelectionRect = RECT{x(2.0), y(60), x(1.0), y(80)};  // corners in either order
  const PerfPixel edge{GetR(g_TQColour_Performance_SelRectNote), GetG(g_TQColour_Performance_SelRectNote),
                       GetB(g_TQColour_Performance_SelRectNote)};
  const bool savedTransparencies = g_TQDrawTransparencies;
  const int row = between(70);
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent);
    g_TQDrawTransparencies = translucent;
    drawRawWaveData(window, client);
    // Compares a point inside the rectangle with one outside it on the same row.
    EXPECT_EQ(at(x(1.5), row) != at(x(3.0), row), translucent) << "filled only when translucent";
    // The exact colour is checked only for the opaque outline. For the translucent one it is
    // enough that it differs from the ground, which is tested next.
    if (!translucent) {
      EXPECT_EQ(at(x(1.0), row), edge) << "an opaque outline";
    }
    EXPECT_NE(at(x(1.0), row), at(x(3.0), row));
  }
  g_TQDrawTransparencies = savedTransparencies;
  TQDraggingSelection = false;
}

TEST_F(PerformancePaint, TheDiatonicScaleWritesSharpsAndFlatsBeforeTheirBlocks) {
  g_TQScaleMode = 16;
  ASSERT_NE(appendPlainNote(0, 1.0f, 2.0f, 66), nullptr);  // F sharp
  NotesFound* flat = appendPlainNote(0, 3.0f, 4.0f, 70);   // B flat
  ASSERT_NE(flat, nullptr);
  flat->pitch[0].frequency = getFrequencyFromSemitone(70, 440.0f);
  // The first note is reached by its index and flat is last used before the next append, so
  // nothing relies on the note array staying at one address while it grows.
  tunewrightTracks.track[0].notes[0].pitch[0].frequency = getFrequencyFromSemitone(66, 440.0f);
  ASSERT_NE(appendPlainNote(0, 4.5f, 5.0f, 69), nullptr);  // A: none
  drawRawWaveData(window, client);
  // Read after the paint, because painting adopts the window's stave gap.
  const int gap = g_TQDiatonicStavelineGap;
  ASSERT_GT(gap, 2);
  // Dark pixels just before a note's start beyond those of the stave lines,
  // counted over the same rows at a time with no note near.
  auto ink = [&](int from, int yy) {
    int n = 0;
    for (int xx = from - 2 * gap; xx < from - 1; ++xx)
      for (int r = yy - 2 * gap; r <= yy + 2 * gap; ++r) n += at(xx, r).r < 128;
    return n;
  };
  // Subtracting the count at 0.5 s, over the same rows, cancels the stave lines and leaves only
  // the ink of a sign.
  auto inkBefore = [&](double start, int semitone) {
    const int yy = convertSemitoneToDiatonicY(semitone, 0, 0, H, DL, DH);
    return ink(x(start), yy) - ink(x(0.5), yy);
  };
  EXPECT_GT(inkBefore(1.0, 66), 0) << "a sharp";
  EXPECT_GT(inkBefore(3.0, 70), 0) << "a flat";
  // A barline also stands at 4.5 s, but the strip stops short of that column, so the line adds no
  // ink.
  EXPECT_EQ(inkBefore(4.5, 69), 0) << "a natural note has no sign";
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_performance_diatonic.png")));
}

TEST_F(PerformancePaint, TheDebuggingSpectrumShowsLoudBinsOfItsColumns) {
  // Ten columns of 0.1 s from 1 s, bins of 10 Hz: 440 Hz loud (magnitude
  // 200 of 255 for 16-bit samples), 600 Hz below the threshold of 16.
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.waveFormat.bitsPerSample = 16;
  // One row of 100 bins for each column. The display spectrum set below points into this vector,
  // so the saved one has to be put back before the vector goes out of scope.
  std::vector<uint32_t> columns(10 * 100, 0);
  for (uint32_t j = 0; j < 10; ++j) {
    // Index 43 is the 440 Hz bin because index 0 stands for 10 Hz: (43 + 1) * 10 = 440. In the
    // same way index 59 is 600 Hz. For 16-bit samples 4096 units make one step of magnitude.
    columns[j * 100 + 43] = 200 * 4096;
    columns[j * 100 + 59] = 10 * 4096;
  }
  const TQDisplaySpectrum saved = g_TQDisplaySpectrum;
  // At the track's 44100 samples a second, a column of 4410 samples lasts 0.1 s, so the ten
  // columns end at 2 s.
  g_TQDisplaySpectrum = TQDisplaySpectrum{columns.data(), 10.0f, 10, 100, 4410, 44100};
  const bool savedShown = DrawBasicFFT, savedLog = DrawLogFFT;
  const int inBar = y(69) + 2,  // below the semitone's guide line
      quietBar = convertFrequencyToLogY(600.0f, H, S, L0);
  // 55 is 255 less the loud bins' magnitude of 200.
  const PerfPixel grey{55, 55, 55};

  DrawBasicFFT = false;
  drawRawWaveData(window, client);
  EXPECT_EQ(at(x(1.05), inBar), background()) << "off unless asked for";

  DrawBasicFFT = true;
  drawRawWaveData(window, client);
  EXPECT_EQ(at(x(1.05), inBar), grey) << "the logarithmic scale greys loud bins";
  EXPECT_EQ(at(x(1.95), inBar), grey) << "the last column";
  EXPECT_EQ(at(x(0.5), inBar), background()) << "before the first column";
  // The 3 pixels step clear of the barline at 2.5 s, which would otherwise be read in place of the
  // background.
  EXPECT_EQ(at(x(2.5) + 3, inBar), background()) << "after the last column";
  EXPECT_EQ(at(x(1.05), quietBar), background()) << "a quiet bin";

  // The linear scale colours the bin by loudness: magnitude 200 is yellow
  // with blue 200.
  DrawLogFFT = false;
  drawRawWaveData(window, client);
  bool found = false;
  // The bar's row on the linear scale isn't computed here, so the whole column is searched until
  // the colour turns up.
  for (int row = 0; row < kPerfWindowHeight && !found; ++row) found = at(x(1.05), row) == PerfPixel{255, 255, 200};
  EXPECT_TRUE(found) << "a heat-coloured bar in the column";

  DrawBasicFFT = savedShown;
  DrawLogFFT = savedLog;
  g_TQDisplaySpectrum = saved;
}

TEST_F(PerformancePaint, BarlinesStandAtTheirMappedTimes) {
  drawRawWaveData(window, client);
  // A row between guide lines, where a pixel other than the background can only come from a line
  // drawn at that time.
  const int row = between(75);
  const struct {
    const char* what;
    double time;
    bool drawn;
  } cases[] = {
      {"the first barline", 2.5, true},
      {"the second barline", 4.5, true},
      {"the closing barline is not drawn", 5.5, false},
      {"between the barlines", 3.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(at(x(c.time), row) != background(), c.drawn);
    EXPECT_EQ(at(x(c.time) + 3, row), background()) << "a line one pixel wide";
  }
}

TEST_F(PerformancePaint, InTheDiatonicScaleBarlinesSpanTheStave) {
  // The treble stave's lines, E4 (64) to F5 (77), lie in the range shown;
  // a barline runs from below the bottom line to the top line.
  g_TQScaleMode = 16;
  drawRawWaveData(window, client);
  const int bottom = convertSemitoneToDiatonicY(64, 0, 0, H, DL, DH);
  const int top = convertSemitoneToDiatonicY(77, 0, 0, H, DL, DH);
  ASSERT_GT(bottom - top, 10);
  // In the space between the B4 and D5 lines, clear of the stave lines.
  const int middle =
      (convertSemitoneToDiatonicY(71, 0, 0, H, DL, DH) + convertSemitoneToDiatonicY(74, 0, 0, H, DL, DH)) / 2;
  EXPECT_NE(at(x(2.5), middle), at(x(3.5), middle)) << "the first barline, within the stave";
  EXPECT_NE(at(x(4.5), middle), at(x(3.5), middle)) << "the second";
  // Both probes share a row, so whatever runs across the whole width there cancels out and only a
  // barline reaching this far down would make them differ.
  EXPECT_EQ(at(x(2.5), bottom + 30), at(x(3.5), bottom + 30)) << "not far below the stave";
}

TEST_F(PerformancePaint, InTheDiatonicScaleTheTrebleStavesLinesAreDrawnAtTheirRows) {
  g_TQScaleMode = 16;
  drawRawWaveData(window, client);
  const PerfPixel black{0, 0, 0};
  for (const int semitone : {64, 67, 71, 74, 77}) {  // E4 G4 B4 D5 F5
    SCOPED_TRACE(semitone);
    // The solid row of a stave line lies one pixel above the mapped y, so one is taken off here
    // and in the probes below.
    const int row = convertSemitoneToDiatonicY(semitone, 0, 0, H, DL, DH) - 1;
    EXPECT_EQ(at(x(1.0), row), black) << "the solid row of the line";
    EXPECT_EQ(at(x(3.5), row), black);
    EXPECT_NE(at(x(1.0), row - 3), black) << "one row thin, with a faint edge";
    EXPECT_NE(at(x(1.0), row + 3), black);
  }
  // D4 and G5 lie just outside the stave; the other four are the spaces between its lines.
  for (const int semitone : {62, 65, 69, 72, 76, 79}) {  // the spaces and the notes beyond the stave
    SCOPED_TRACE(semitone);
    EXPECT_NE(at(x(1.0), convertSemitoneToDiatonicY(semitone, 0, 0, H, DL, DH) - 1), black);
  }
  const int topLine = convertSemitoneToDiatonicY(77, 0, 0, H, DL, DH) - 1;
  // The last bar closes at 5.5 s and the stave lines run on by g_TQDisplay_WaveEndXOnStave pixels.
  // Two more pixels get past their end.
  EXPECT_NE(at(x(5.5) + g_TQDisplay_WaveEndXOnStave + 2, topLine), black) << "they end after the last bar";
  g_TQScaleMode = 32;
  drawRawWaveData(window, client);
  EXPECT_NE(at(x(1.0), topLine), black) << "the frequency scale has no stave lines";
}

TEST_F(PerformancePaint, ABarlineBeyondTheRecordingIsDrawnDottedAtItsEnd) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.nSampleBlocks = 500;  // 5 seconds
  // Moves the second barline past the 5 s end of the recording. The closing one moves on to 6 s,
  // so that the barline at 5.5 s isn't the last, which is left out in any case.
  t.barlineTime[1] = 5.5f;
  t.barlineTime[2] = 6.0f;
  drawRawWaveData(window, client);
  const int row = between(75);
  // Counts the pixels that differ from the background in four successive rows of one column: 4 for
  // a solid line, 0 for none and something between for a dotted one.
  auto marked = [&](int column) {
    int n = 0;
    for (int r = row - 2; r <= row + 1; ++r) n += at(column, r) != background();
    return n;
  };
  EXPECT_EQ(marked(x(2.5)), 4) << "a barline inside the recording is solid";
  const int end = marked(x(5.0));
  EXPECT_GT(end, 0) << "the end of the track is marked";
  EXPECT_LT(end, 4) << "dotted";
  for (int r = row - 2; r <= row + 1; ++r)
    EXPECT_EQ(at(x(5.5), r), (PerfPixel{GetR(g_TQColour_Border), GetG(g_TQColour_Border), GetB(g_TQColour_Border)}))
        << "nothing at the barline's own time: the border beyond the recording";
}

TEST_F(PerformancePaint, BeatLinesTakeTheirSchemesGreys) {
  g_TQDrawBeatLines = true;
  const struct {
    const char* what;
    bool withoutRhythm;
    unsigned grey;
  } cases[] = {
      {"a beat in the light scheme", false, 192},
      {"a beat in the dark scheme", true, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Bit 0x80 of the track's flags selects the case without rhythm, which the painter shows in
    // the dark scheme.
    tunewrightTracks.track[0].flags = c.withoutRhythm ? 0x80 : 0;
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
    drawRawWaveData(window, client);
    // 4/4 from the score start at 0 to the first barline at 2.5 s: beats
    // every 0.625 s.
    EXPECT_EQ(at(x(0.625), between(75)), (PerfPixel{c.grey, c.grey, c.grey}));
    EXPECT_EQ(at(x(1.25), between(75)), (PerfPixel{c.grey, c.grey, c.grey}));
  }
  g_TQDrawBeatLines = false;
}

// Calls that say a time selection is shown, so that the paint draws the
// one the test sets without the wave view's own editing.
class ShowingTimeSelection final : public NullWaveviewCalls {
 public:
  bool TQDisplayingTimeSelection() override { return true; }
};

TEST_F(PerformancePaint, ATimeSelectionIsABandOrACaret) {
  ShowingTimeSelection calls;
  // calls is a local object, so it must be uninstalled before the test returns; the last line does
  // that by installing null.
  Waveview_InstallCalls(&calls);
  const bool savedGradients = g_TQDrawGradients;
  g_TQDrawGradients = false;
  const PerfPixel base{GetR(g_TQBlockBaseColour), GetG(g_TQBlockBaseColour), GetB(g_TQBlockBaseColour)};
  // Moves a channel about halfway to white in integer arithmetic, as 127 / 255 is just under a
  // half. A channel of 100 becomes 100 + 155 * 127 / 255 = 177. The band is compared exactly, so
  // the rounding matters.
  auto lighter = [](unsigned c) { return c + (255 - c) * 127 / 255; };
  const PerfPixel band{lighter(base.r), lighter(base.g), lighter(base.b)};
  const int row = between(75);

  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = 1.0f;
  drawRawWaveData(window, client);
  EXPECT_EQ(at(x(1.0), row), base) << "a selection of no length is a caret";
  EXPECT_EQ(at(x(1.0) + 3, row), background()) << "and no band";

  g_TQSelectedTimeEnd = 2.0f;
  drawRawWaveData(window, client);
  EXPECT_EQ(at(x(1.5), row), band) << "the band between the edges";
  EXPECT_EQ(at(x(1.0), row), base) << "its start edge";
  // The end edge is the last column inside the selection, one pixel before the end time's own x.
  EXPECT_EQ(at(x(2.0) - 1, row), base) << "its end edge";
  EXPECT_EQ(at(x(2.0) + 2, row), background()) << "nothing after it";

  g_TQDrawGradients = true;
  drawRawWaveData(window, client);
  // With gradients on, the band's strength depends on the height, so the probe moves to the middle
  // of the performance area.
  const int middle = waveviewBaseY() + H / 2;
  EXPECT_NE(at(x(1.5), middle), at(x(3.0), middle)) << "a gradient band is full in its middle third";

  // A start and end of -1 stand for no selection, so later tests paint without a band or caret.
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
  g_TQDrawGradients = savedGradients;
  Waveview_InstallCalls(nullptr);
}

TEST_F(PerformancePaint, TheHiresDisplayLeavesTheGroundUnpainted) {
  g_TQDrawHiresInLoresDisplay = true;
  drawRawWaveData(window, client);
  // This is the row where the frequency scale otherwise draws the guide line of MIDI 69. Plain
  // white shows that neither the line nor the ground colour was painted.
  EXPECT_EQ(at(300, y(69)), (PerfPixel{255, 255, 255})) << "no guide line";
}

TEST_F(PerformancePaint, TheBendDisplayDrawsTheGroupAsABand) {
  NotesFound* note = appendPlainNote(0, 1.0f, 2.0f, 69);
  ASSERT_NE(note, nullptr);
  // 100 blocks of 0.01 s cover the note's one second. The group is made after the check on note
  // and handed to it below, and TearDown then frees it through the note.
  auto* group = new HarmonicGroup(makeTestGroup(0, 100, 1));
  for (int b = 0; b < 100; ++b) {
    group->frequency[b] = 440.0f;
    amp(*group, 0, b) = 1000;
  }
  note->pitch[0].harmonicGroup = group;
  g_TQNoteMode = 8;
  drawRawWaveData(window, client);
  // The painter's own frequency mapping gives the band's centre row for the group's constant 440
  // Hz.
  const int row = convertFrequencyToY(440.0f, 0, 0, H, FL, FH, S, L0, DL, DH);
  EXPECT_NE(at(x(1.5), row), at(x(5.0), row)) << "the band follows the group's frequency";
  // Twelve rows higher the note's time looks the same as an empty one, so the band is thinner than
  // a block filling that height would be.
  EXPECT_EQ(at(x(1.5), row - 12), at(x(5.0), row - 12)) << "a band a few pixels high";
  EXPECT_EQ(at(x(0.5), row), at(x(5.0), row)) << "nothing before the note";
}

}  // namespace
