// Tests of phoneme location, syllable starts, note splitting and the removal
// of short quiet notes.
#include "spectrum/syllables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "song/engine.h"
#include "song/note_velocity.h"
#include "song/track_storage.h"
#include "spectrum/amplitude_histogram.h"
#include "spectrum/test_track.h"

namespace {

class SyllableTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    TQCreateEngineMutexes();
    useRate(44100);
  }
  void TearDown() override {
    freePhonemes();
    AnalysisTest::TearDown();
  }
  // Display columns of 256 samples (5.8 ms) with the given measures.
  void measures(const std::vector<double>& ratio, const std::vector<double>& magnitude) {
    TQDisplaySpectrum& s = g_TQDisplaySpectrum;
    clearBasicFFTSpectrum(true);
    s.step = 256, s.height = 4, s.binWidth = 10.77f;
    s.nColumns = static_cast<uint32_t>(ratio.size());
    s.columns = static_cast<uint32_t*>(std::calloc(s.nColumns * 4, sizeof(uint32_t)));
    g_TotalMagnitude = static_cast<double*>(std::realloc(g_TotalMagnitude, ratio.size() * sizeof(double)));
    g_TopHarmonicsRatio = static_cast<double*>(std::realloc(g_TopHarmonicsRatio, ratio.size() * sizeof(double)));
    g_TQnHistogramColumns = s.nColumns;
    for (std::size_t i = 0; i < ratio.size(); ++i)
      g_TopHarmonicsRatio[i] = ratio[i], g_TotalMagnitude[i] = magnitude[i];
  }
  NotesFound& add(float start, float end, uint8_t midi) {
    EXPECT_TRUE(TQAddNote(0));
    NotesFound& n = track().notes[track().nNotes - 1];
    n.startTime = n.origStartTime = n.harmonicStartTime = start;
    n.endTime = n.origEndTime = n.harmonicEndTime = end;
    n.nPitches = 1;
    n.pitch[0].midiPitch = midi;
    return n;
  }
};

TEST_F(SyllableTest, AConsonantPeakIsAHardPhonemeAndADipIsAGap) {
  const std::size_t n = 400;
  std::vector<double> ratio(n, 0.05), magnitude(n, 0.8);
  for (std::size_t i = 195; i <= 205; ++i)
    ratio[i] = 0.6 - 0.05 * (i > 200 ? i - 200 : 200 - i);  // a short bright peak
  for (std::size_t i = 290; i <= 310; ++i) magnitude[i] = 0.2 + 0.06 * (i > 300 ? i - 300 : 300 - i);  // a loudness dip
  measures(ratio, magnitude);
  ASSERT_TRUE(locatePhonemes());
  ASSERT_EQ(g_TQnHardPhonemes, 1u);
  EXPECT_NEAR(g_TQHardPhonemeTime[0].point, 200 * 256 / 44100.0, 1e-3);
  bool dip = false;
  for (uint32_t g = 0; g < g_TQnPhonemeGaps; ++g)
    dip |= g_TQPhonemeGapTime[g].source == 1 && std::fabs(g_TQPhonemeGapTime[g].point - 300 * 256 / 44100.0) < 1e-3;
  EXPECT_TRUE(dip);
}

TEST_F(SyllableTest, SyllableStartsSplitNotes) {
  makeWindow(300, 0.01);
  add(0.0f, 2.0f, 60);
  freePhonemes();
  const std::size_t cols = 100;  // room for a few events
  measures(std::vector<double>(cols, 0), std::vector<double>(cols, 0));
  ASSERT_TRUE(locatePhonemes());  // sizes the lists
  g_TQPhonemeGapTime[0] = {0.95f, 1.05f, 1.0f, 1};
  g_TQnPhonemeGaps = 1;
  addRemainingSyllableStartsToTQNotes(0);
  ASSERT_EQ(track().nNotes, 2u);
  EXPECT_FLOAT_EQ(track().notes[0].endTime, 1.0f);
  EXPECT_FLOAT_EQ(track().notes[1].harmonicStartTime, 1.0f);
  EXPECT_NE(ftBlock(100)->blockFlags & kTQBlockSyllableStart, 0);
}

TEST_F(SyllableTest, OverlapsAndShortQuietNotes) {
  makeWindow(100, 0.01);
  EXPECT_FALSE(rangeOverlapsTQFreqNoteStartOrEnd(0.5f, 0.5f));  // end block not after start
  ftBlock(40)->blockFlags |= kTQBlockSyllableStart;
  EXPECT_TRUE(rangeOverlapsTQFreqNoteStartOrEnd(0.3f, 0.5f));

  // Silent notes (the lowest velocity): a lone short note goes; one beside a
  // note of its own pitch stays.
  add(0.0f, 0.15f, 60);
  add(3.0f, 3.15f, 62);
  add(3.5f, 4.0f, 62);
  removeShortQuietNotes(0);
  ASSERT_EQ(track().nNotes, 2u);
  EXPECT_FLOAT_EQ(track().notes[0].startTime, 3.0f);
}

TEST_F(SyllableTest, AShortQuietNoteStaysOnlyBesideNotesNotMuchLouder) {
  makeWindow(700, 0.01);
  // A short silent note (velocity 32) before a long note at the peak
  // amplitude in every block (velocity 127) goes; the same before a long
  // silent note stays.
  add(1.0f, 1.1f, 60);
  add(1.5f, 2.5f, 64).pitch[0].pitchAmplitude = 100 * 262144;
  add(5.0f, 5.1f, 60);
  add(5.5f, 6.5f, 64);
  ASSERT_EQ(TQNoteMIDIVolume(1), 127);
  ASSERT_EQ(TQNoteMIDIVolume(3), 32);
  removeShortQuietNotes(0);
  std::vector<float> starts;
  for (uint32_t n = 0; n < track().nNotes; ++n) starts.push_back(track().notes[n].startTime);
  EXPECT_EQ(starts, (std::vector<float>{1.5f, 5.0f, 5.5f}));
}

}  // namespace
