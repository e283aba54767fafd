// Tests of the wave view's coordinate mappings: diatonic lines and note
// names, the layout of the frequency area, frequency and semitone to y and
// back on both scales, and layouts that would divide by nothing.
#include "waveview/mappings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "score/generate/clef_choice.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"
#include "waveview/display_defaults.h"

namespace {

// Gives each test the layout of one fixed frequency range, so that expected pixels can be worked
// out by hand. SetUp runs setupWaveviewDisplayRanges into the members, and the tests hand these to
// the conversions. Scale mode, zoom fit and frequency limits are globals that outlive a test,
// which is why TearDown sets them again.
class WaveviewMappings : public ::testing::Test {
 protected:
  void SetUp() override {
    g_TQScaleMode = 32;
    waveviewFreqZoomFit = false;
    savedMinFrequency = g_TQDisplay_MinFrequency;
    savedMaxFrequency = g_TQDisplay_MaxFrequency;
    // The limits must be in place before setupWaveviewDisplayRanges runs, because the layout is
    // worked out from them; changing them later leaves the members as they were until it is called
    // again.
    g_TQDisplay_MinFrequency = kDefaultMinFrequency;
    g_TQDisplay_MaxFrequency = kDefaultMaxFrequency;
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  }
  void TearDown() override {
    // Tests may change the scale mode freely and leave it so. It and the zoom fit go to fixed
    // values here, while the frequency limits go back to what SetUp found.
    g_TQScaleMode = 32;
    waveviewFreqZoomFit = true;
    g_TQDisplay_MinFrequency = savedMinFrequency;
    g_TQDisplay_MaxFrequency = savedMaxFrequency;
  }
  // The display's range at start-up, in Hz: lines 13 (B0) to 63 (C#8).
  static constexpr int32_t kDefaultMinFrequency = 30, kDefaultMaxFrequency = 4434;
  int32_t savedMinFrequency = 0, savedMaxFrequency = 0;
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
};

// The offset is fixed at 0, so a test of offsets has to call GetNoteNameFromSemitones itself. The
// returned string is a copy up to the terminator, so the local buffer may go.
std::u16string noteName(int semitone, bool withOctave, const TQDiatonicName* naming) {
  char16_t text[kTQNoteNameLength];
  GetNoteNameFromSemitones(semitone, 0, text, withOctave, naming);
  return text;
}

TEST(WaveviewNaming, DiatonicLinesAndAccidentals) {
  // A line is 7 per octave plus the letter's place: 63 is 5 * 12 + 3, an Eb, so 5 * 7 + 2 = 37
  // with a flat. A transposition by whole octaves leaves the line alone: 62 with -24 stays on 36
  // and does not drop to 22.
  struct Case {
    int semitone, transposition, line, accidental;
    const char* shows;
  } cases[] = {
      {60, 0, 35, 0, "middle C on line 35"},
      {61, 0, 35, 1, "C# shares C's line"},
      {63, 0, 37, -1, "Eb sits on E's line"},
      {70, 0, 41, -1, "Bb on B's line"},
      {71, 0, 41, 0, "B"},
      {72, 0, 42, 0, "next octave's C"},
      {0, 0, 0, 0, "the lowest semitone"},
      {62, -24, 36, 0, "two octaves down names the same"},
      {60, 1, 35, 1, "a semitone up names C as C#"},
  };
  for (const Case& c : cases) {
    // No case expects -1 or -9, so an output that is never written fails the check.
    int line = -1, acc = -9;
    calculateDiatonicLineAndAccidental(c.semitone, 0, c.transposition, line, acc);
    EXPECT_EQ(line, c.line) << c.shows;
    EXPECT_EQ(acc, c.accidental) << c.shows;
  }
}

TEST(WaveviewNaming, ClefMovesTheLineOntoItsStave) {
  Clef treble{2, 0}, bass{8, 0}, trebleOctaveBelow{2, 1}, none{0, 0};
  int line = 0, acc = 0;
  // Starts away from 0 so that the check below shows that the call writes the deviation.
  float dev = 1.0f;
  EXPECT_EQ(convertSemitoneToDiatonic(60, 0, 0, line, acc, dev, &treble), 60);
  EXPECT_EQ(line, 35 - 25);
  EXPECT_EQ(dev, 0.0f);
  convertSemitoneToDiatonic(60, 0, 0, line, acc, dev, &bass);
  EXPECT_EQ(line, 35 + 12 - 25);
  convertSemitoneToDiatonic(60, 0, 0, line, acc, dev, &trebleOctaveBelow);
  EXPECT_EQ(line, 35 + 7 - 25);
  convertSemitoneToDiatonic(60, 0, 0, line, acc, dev, &none);
  EXPECT_EQ(line, 10);
}

TEST(WaveviewNaming, NoteNames) {
  EXPECT_EQ(noteName(60, true, nullptr), u"C4");
  EXPECT_EQ(noteName(61, true, nullptr), u"C#/Db4");
  EXPECT_EQ(noteName(69, false, nullptr), u"A");
  EXPECT_EQ(noteName(61, true, diatonicNoteNoKey), u"C#4");
  EXPECT_EQ(noteName(63, true, diatonicNoteNoKey), u"Eb4");
  // The octave is semitone / 12 - 1, so 10 falls in octave -1 and the minus sign becomes part of
  // the name.
  EXPECT_EQ(noteName(10, true, diatonicNoteNoKey), u"Bb-1");
  EXPECT_EQ(noteName(-1, true, nullptr), u"");
  char16_t text[kTQNoteNameLength];
  // The sum 60 - 61 = -1 decides, not the semitone alone, which would be a valid C4.
  GetNoteNameFromSemitones(60, -61, text, true, nullptr);
  EXPECT_EQ(text[0], 0) << "an offset below 0 gives no name";
}

TEST(WaveviewNaming, FrequencyDeviationFromItsSemitone) {
  int line = 0, acc = 0;
  float dev = 0;
  EXPECT_EQ(convertFrequencyToDiatonic(440.0f, 0, 0, line, acc, dev), 69);
  EXPECT_EQ(line, 40);
  EXPECT_NEAR(dev, 0.0f, 1e-4);
  // Three tenths of a semitone above A4 is about 447.7 Hz; it still rounds to 69, and the rest
  // comes back as the deviation.
  EXPECT_EQ(convertFrequencyToDiatonic(440.0f * std::pow(2.0f, 0.3f / 12), 0, 0, line, acc, dev), 69);
  EXPECT_NEAR(dev, 0.3f, 1e-3);
}

TEST_F(WaveviewMappings, DefaultRangeSnapsToSemitones) {
  EXPECT_NEAR(FL, 30.87f, 0.01f);   // B0
  EXPECT_NEAR(FH, 4434.92f, 0.01f);  // C#8
  EXPECT_EQ(DL, 13);
  EXPECT_EQ(DH, 63);
  EXPECT_EQ(accidental, 1);
  EXPECT_EQ(H, 450) << "50 lines at frequency zoom 3";
  // S spreads H over the natural log of the frequency ratio: 450 / ln(4434.92 / 30.87) is about
  // 90.6 pixels per unit, or some 5.2 pixels per semitone.
  EXPECT_NEAR(S, H / std::log(FH / FL), 1e-2);
}

TEST_F(WaveviewMappings, FrequencyScaleRoundTrips) {
  const int32_t base = waveviewBaseY();
  // Exact at the bottom, where ln FL - L0 is 0. At the top the product of S and the log may miss H
  // by a rounding, hence the tolerance of one pixel.
  EXPECT_EQ(convertFrequencyToLogY(FL, H, S, L0), base + H);
  EXPECT_NEAR(convertFrequencyToLogY(FH, H, S, L0), base, 1);
  EXPECT_EQ(convertFrequencyToLogY(0.0f, H, S, L0), -1);
  for (float f : {40.0f, 110.0f, 440.0f, 1000.0f, 4000.0f}) {
    const int32_t y = convertFrequencyToLogY(f, H, S, L0);
    const float back = convertLogYToFrequency(y, H, S, L0);
    // One pixel is 1/S of a natural-log unit.
    EXPECT_NEAR(std::log(back / f), 0.0, 1.0 / S) << f;
  }
  EXPECT_EQ(convertSemitoneToLogY(69, H, S, L0), convertFrequencyToLogY(getFrequencyFromSemitone(69, 440), H, S, L0));
  EXPECT_LT(convertSemitoneToLogY(70, H, S, L0), convertSemitoneToLogY(69, H, S, L0)) << "higher is smaller y";
}

TEST_F(WaveviewMappings, DiatonicScalePlacesLinesEvenly) {
  const int32_t base = waveviewBaseY();
  EXPECT_EQ(convertDiatonicLineToY(DL, H, DL, DH), base + H);
  EXPECT_EQ(convertDiatonicLineToY(DH, H, DL, DH), base);
  EXPECT_EQ(convertDiatonicLineToY(35, H, DL, DH), base + H - H * (35 - 13) / 50);
  // A sharp shares its letter's line; its frequency sits half a line up.
  EXPECT_EQ(convertSemitoneToDiatonicY(61, 0, 0, H, DL, DH), convertSemitoneToDiatonicY(60, 0, 0, H, DL, DH));
  const float c4 = getFrequencyFromSemitone(60, 440), cs4 = getFrequencyFromSemitone(61, 440);
  const float lineHeight = static_cast<float>(H) / 50;
  EXPECT_NEAR(convertFrequencyToDiatonicY(cs4, 0, 0, H, DL, DH, true),
              convertFrequencyToDiatonicY(c4, 0, 0, H, DL, DH, true) - lineHeight / 2, 1.0f);
}

TEST_F(WaveviewMappings, QuarterToneLiesBetweenItsNeighbours) {
  const float a4 = 440.0f, as4 = getFrequencyFromSemitone(70, 440);
  const float quarter = 440.0f * std::pow(2.0f, 0.5f / 12);  // about 452.9 Hz
  const int32_t ya = convertFrequencyToDiatonicY(a4, 0, 0, H, DL, DH, true);
  const int32_t yas = convertFrequencyToDiatonicY(as4, 0, 0, H, DL, DH, true);
  const int32_t yq = convertFrequencyToDiatonicY(quarter, 0, 0, H, DL, DH, true);
  EXPECT_NEAR(yq, (ya + yas) / 2.0, 1.0);
  const float lineHeight = static_cast<float>(H) / 50;
  EXPECT_NEAR(ya - yq, lineHeight / 4, 1.0) << "A4's line plus a quarter line";
}

TEST_F(WaveviewMappings, CacheAnswersLikeTheComputation) {
  // 123.4 Hz is no multiple of the cache's 1/16 Hz step, and 3000 Hz is above the cached range, so
  // both must still agree with the direct computation.
  for (float f : {31.0f, 123.4f, 440.0f, 2499.0f, 3000.0f}) {
    const int32_t direct = convertFrequencyToDiatonicY(f, 0, 0, H, DL, DH, true);
    EXPECT_EQ(convertFrequencyToDiatonicY(f, 0, 0, H, DL, DH), direct) << f;
    EXPECT_EQ(convertFrequencyToDiatonicY(f, 0, 0, H, DL, DH), direct) << f << " from the cache";
  }
  // Another height empties the cache rather than answering the old y.
  EXPECT_EQ(convertFrequencyToDiatonicY(440.0f, 0, 0, 2 * H, DL, DH),
            convertFrequencyToDiatonicY(440.0f, 0, 0, 2 * H, DL, DH, true));
}

TEST_F(WaveviewMappings, DiatonicYBackToFrequency) {
  // convertYToFrequency follows the scale mode, so it must be diatonic to invert the y computed
  // below.
  g_TQScaleMode = 16;
  for (int semitone : {30, 48, 60, 69, 84, 100}) {
    const float f = getFrequencyFromSemitone(semitone, 440);
    const int32_t y = convertFrequencyToDiatonicY(f, 0, 0, H, DL, DH, true);
    const float back = convertYToFrequency(y, 0, 0, H, FL, FH, S, L0, DL, DH);
    // The halving stops once its bounds are a pixel apart.
    EXPECT_NEAR(convertFrequencyToDiatonicY(back, 0, 0, H, DL, DH, true), y, 1) << semitone;
    // Where a whole tone spans one line, a semitone takes 4.5 pixels, so half a semitone allows an
    // error of about two pixels.
    EXPECT_NEAR(std::log2(back / f) * 12, 0.0, 0.5) << semitone;
  }
  const int32_t base = waveviewBaseY();
  // A y outside the area gives the limit itself, with no extrapolation.
  EXPECT_EQ(convertYToFrequency(base - 20, 0, 0, H, FL, FH, S, L0, DL, DH), FH) << "above the range";
  EXPECT_EQ(convertYToFrequency(base + H + 20, 0, 0, H, FL, FH, S, L0, DL, DH), FL) << "below the range";
}

TEST_F(WaveviewMappings, ScaleModeChoosesOrBlends) {
  const float f = 523.25f;
  // Both direct conversions ignore the scale mode, so they can serve as references while it
  // changes. For this C5 the diatonic y is base + 189 and the logarithmic one about 4 pixels
  // lower, so the blend differs from both.
  const int32_t yd = convertFrequencyToDiatonicY(f, 0, 0, H, DL, DH);
  const int32_t yl = convertFrequencyToLogY(f, H, S, L0);
  g_TQScaleMode = 16;
  EXPECT_EQ(convertFrequencyToY(f, 0, 0, H, FL, FH, S, L0, DL, DH), yd);
  g_TQScaleMode = 32;
  EXPECT_EQ(convertFrequencyToY(f, 0, 0, H, FL, FH, S, L0, DL, DH), yl);
  EXPECT_EQ(convertSemitoneToY(72, 0, 0, H, FL, FH, S, L0, DL, DH), convertSemitoneToLogY(72, H, S, L0));
  g_TQScaleMode = 48;
  EXPECT_EQ(convertFrequencyToY(f, 0, 0, H, FL, FH, S, L0, DL, DH), (yd + yl) / 2);
  // With neither scale bit set, both directions answer 0.
  g_TQScaleMode = 0;
  EXPECT_EQ(convertFrequencyToY(f, 0, 0, H, FL, FH, S, L0, DL, DH), 0);
  EXPECT_EQ(convertYToFrequency(100, 0, 0, H, FL, FH, S, L0, DL, DH), 0.0f);
}

TEST_F(WaveviewMappings, OneLineRangeDoesNotDivideByZero) {
  const int32_t base = waveviewBaseY();
  // DH - DL is 0 here, so there is no line height to divide by; everything lands on the bottom
  // edge.
  EXPECT_EQ(convertDiatonicLineToY(35, H, 35, 35), base + H);
  EXPECT_EQ(convertSemitoneToDiatonicY(60, 0, 0, H, 35, 35), base + H);
  const int32_t y = convertFrequencyToDiatonicY(261.63f, 0, 0, H, 35, 35, true);
  EXPECT_NEAR(y, base + H, 1);
  const float f = convertDiatonicYToFrequency(base + H, 0, 0, H, 35, 35, 250.0f, 270.0f);
  EXPECT_TRUE(std::isfinite(f));
  EXPECT_GE(f, 250.0f);
  EXPECT_LE(f, 270.0f);
}

TEST_F(WaveviewMappings, EqualFrequencyLimitsGiveAFiniteScale) {
  const int32_t savedMin = g_TQDisplay_MinFrequency;
  // Equal limits snap to the same semitone, so there are no lines to take a height from and ln(FH
  // / FL) is 0. H then falls back to the minimum height.
  g_TQDisplay_MinFrequency = g_TQDisplay_MaxFrequency;
  setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  g_TQDisplay_MinFrequency = savedMin;
  EXPECT_EQ(DL, DH);
  EXPECT_EQ(H, g_TQDisplay_MinFFTHeight);
  EXPECT_TRUE(std::isfinite(S));
}

}  // namespace

namespace {

TEST_F(WaveviewMappings, LinearScaleRoundTrips) {
  const int32_t base = waveviewBaseY();
  EXPECT_EQ(convertFrequencyToLinearY(FL, H, FL, FH), base + H);
  EXPECT_EQ(convertFrequencyToLinearY(FH, H, FL, FH), base);
  const int32_t y = convertFrequencyToLinearY(1000.0f, H, FL, FH);
  // One pixel is (4434.92 - 30.87) / 450, about 9.8 Hz, at every height of this scale; the
  // tolerance is two pixels.
  EXPECT_NEAR(convertLinearYToFrequency(y, H, FL, FH), 1000.0f, 2 * (FH - FL) / H);
  EXPECT_EQ(convertSemitoneToLinearY(69, H, FL, FH), convertFrequencyToLinearY(440.0f, H, FL, FH));
  EXPECT_EQ(convertFrequencyToLinearY(500.0f, H, 500.0f, 500.0f), base + H) << "an empty range";
}

TEST(WaveviewNaming, LineToSemitoneInvertsTheNaming) {
  for (int semitone = 0; semitone < 128; ++semitone) {
    int line = 0, accidental = 0;
    calculateDiatonicLineAndAccidental(semitone, 0, 0, line, accidental);
    // Semitones with an accidental share a natural's line, so only naturals can be recovered from
    // the line.
    if (accidental == 0) {
      EXPECT_EQ(semitoneFromDiatonicLine(line), semitone) << semitone;
    }
  }
  EXPECT_EQ(semitoneFromDiatonicLine(35), 60);
  // Negative lines have to round down to the octave below: line -1 is 11 - 12 = -1.
  EXPECT_EQ(semitoneFromDiatonicLine(-1), -1) << "B below MIDI 0";
}

TEST(WaveviewResolution, LowestRecognisableSemitone) {
  float f = 0;
  // Any distance satisfies a resolution of 0, so the search ends at semitone 0, nine semitones
  // below the 13.75 Hz A, about 8.18 Hz.
  EXPECT_EQ(getLowestRecognisableFrequency(0.0f, f), 0);
  EXPECT_FLOAT_EQ(f, 13.75f * std::pow(2.0f, -9 / 12.0f));
  // Semitones from A4 (69) up are at least 13 Hz apart.
  const int s = getLowestRecognisableFrequency(6.5f, f);
  // The answer is 57: from 220 Hz the next semitone is 13.08 Hz away, half of which is 6.54. From
  // 56 the half is only about 6.17, so the two checks below pin the lowest match from both sides.
  EXPECT_LE(s, 69);
  EXPECT_GE((getFrequencyFromSemitone(s + 1, 440) - getFrequencyFromSemitone(s, 440)) / 2, 6.5f - 0.01f);
  EXPECT_LT((getFrequencyFromSemitone(s, 440) - getFrequencyFromSemitone(s - 1, 440)) / 2, 6.5f);
  EXPECT_EQ(getLowestRecognisableFrequency(1e6f, f), 128);
  EXPECT_EQ(f, 40000.0f);
}

TEST(WaveviewResolution, RecognitionErrorByRange) {
  EXPECT_FLOAT_EQ(TQPitchRecognitionError(277.07446f), 1.0f);
  // The divisions are a global setting used by other code, so it is put back at the end; EXPECT
  // checks do not leave the test early, so that line is reached even after a failure.
  const float saved = g_TQSemitoneDivisions;
  g_TQSemitoneDivisions = 1.0f;
  EXPECT_FLOAT_EQ(TQPitchRecognitionError(17.317154f), 1.0f);
  g_TQSemitoneDivisions = 2.0f;
  EXPECT_FLOAT_EQ(TQPitchRecognitionError(138.53723f / 4), 0.25f);
  g_TQSemitoneDivisions = saved;
}

}  // namespace
