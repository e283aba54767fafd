// The analysis driver: a tone in the raw buffer, read grid by grid as the
// analysis thread reads it, becomes notes of its pitch up to its end,
// whether the reading marks its last grid or ends before one and the end of
// the analysis forms the rest.
#include "audio_io/analysis_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "harmonics/loaded_wave_track.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/produce_table.h"
#include "spectrum/raw_samples.h"

namespace {

constexpr uint32_t kDriverRate = 44100;
constexpr double kToneSeconds = 1.0;
constexpr double kToneHz = 220.0;  // A3
constexpr uint8_t kToneMidi = 57;

class AnalysisDriverTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    saved_ = {gMinimumFrequency, gMaximumFrequency};
    savedNotes_ = g_TQMaxSimultaneousNotes;
  }
  void TearDown() override {
    deallocateHarmonicGroupsSliceMemory();
    freeHiresBuffer();
    deinitialiseFrequencyTable();
    g_TQRawSamples = {};
    gMinimumFrequency = saved_[0];
    gMaximumFrequency = saved_[1];
    g_TQMaxSimultaneousNotes = savedNotes_;
    AudioTest::TearDown();
  }

  // The tone of five harmonics, with the silence the reads look ahead into
  // before and after it.
  std::vector<int16_t> tone(uint32_t pad) const {
    const uint32_t n = static_cast<uint32_t>(kToneSeconds * kDriverRate);
    std::vector<int16_t> s(pad + n + 2 * pad + 65536, 0);
    for (uint32_t i = 0; i < n; ++i) {
      double v = 0;
      for (int h = 1; h <= 5; ++h) v += std::sin(2 * M_PI * kToneHz * h * i / kDriverRate) / h;
      s[pad + i] = static_cast<int16_t>(6000 * v);
    }
    return s;
  }

  // Reads the tone grid by grid through the driver; markLast: the grid
  // that reaches the tone's end is marked last.
  void readTone(bool markLast) {
    // A fresh song of one track of a loaded mono wave, its frequency table
    // and windows.
    deinitialiseFrequencyTable();
    freeHiresBuffer();
    ASSERT_TRUE(freshLoadedWaveAnalysis(kDriverRate, 2));  // two notes, as for every loaded file
    const uint32_t pad = FTToWaveformDisplacementSamples();
    const std::vector<int16_t> audio = tone(pad);
    const uint32_t total = static_cast<uint32_t>(kToneSeconds * kDriverRate) + pad;
    const uint32_t N = TQCurrentTrack().sampleBlockSize;
    ASSERT_GT(N, 0u);
    g_TQFirstGridBlock = true;
    uint32_t sample = 0;
    while (sample < total) {
      g_TQRawSamples.data = audio.data() + sample;
      g_TQRawSamples.nSamples = static_cast<uint32_t>(audio.size()) - sample;
      g_TQRawSamples.sampleOffset = sample - pad;  // modulo 2^32 on the first read
      const uint32_t next = analyseFrequencyTableRead(sample);
      ASSERT_NE(next, kTQFrequencyTableFailed);
      ASSERT_GT(next, sample) << "the read advances";
      createHarmonicGroupSlicesFromHiresGridBlock(markLast && next >= total, sample / N);
      sample = next;
    }
  }

  // The end of the tone's last-ending note, 0 without one.
  static float latestEnd() {
    float end = 0;
    const TunewrightTrack& t = TQCurrentTrack();
    for (uint32_t i = 0; i < t.nNotes; ++i)
      if (t.notes[i].pitch[0].midiPitch == kToneMidi) end = std::max(end, t.notes[i].endTime);
    return end;
  }

  std::array<float, 2> saved_{};
  int32_t savedNotes_ = 0;
};

TEST_F(AnalysisDriverTest, AToneBecomesItsNotesWhereverTheReadingEnds) {
  struct Case {
    const char* what;
    bool markLast;
  };
  for (const Case& c :
       {Case{"the last grid marked", true}, Case{"the reading ends before a grid marked last", false}}) {
    SCOPED_TRACE(c.what);
    readTone(c.markLast);
    EXPECT_EQ(g_TQHarmonicGroupsSlice == nullptr, c.markLast) << "the last grid's groups close the window";
    const float endBeforeFinish = latestEnd();
    TQFinishGridAnalysis();
    EXPECT_EQ(g_TQHarmonicGroupsSlice, nullptr) << "the end of the analysis forms the rest and closes the window";
    // The tone's own pitch (the clean-up that ends a load, not run here,
    // would drop the ghosts beside it) from its start to its end.
    const TunewrightTrack& t = TQCurrentTrack();
    float firstStart = kToneSeconds;
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      ASSERT_NE(t.notes[i].pitch[0].harmonicGroup, nullptr) << "notes are made from harmonic groups";
      if (t.notes[i].pitch[0].midiPitch == kToneMidi) firstStart = std::min(firstStart, t.notes[i].startTime);
    }
    EXPECT_LT(firstStart, 0.1);
    EXPECT_GT(latestEnd(), kToneSeconds - 0.15) << "the notes last to the tone's end, its rest formed too";
    if (!c.markLast) {
      EXPECT_LT(endBeforeFinish, kToneSeconds - 0.15) << "the rest waited for the end";
    }
  }
}

}  // namespace
