// The barline search on a loaded wave, whose notes are never identified (a
// wave analysed for several notes at once), with the beat importance of its
// unidentified notes as instrument recognition gives it (0.1 times one less
// the sensitivity byte, below the search's threshold of 0.1 for every
// doubtful note) and, for comparison, held at the threshold.
#include <cmath>
#include <cstdio>

#include "audio_io/audio_test_support.h"
#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"
#include "rhythm/stage/rhythm_stage.h"
#include "rhythm/stage/stage_calls.h"
#include "song/harmonic_group.h"
#include "spectrum/analysis_modes.h"

namespace {

constexpr uint32_t kWaveRate = 44100;

// The importance held at the threshold for unidentified notes.
class FlooredImportance final : public IRhythmStageCalls {
 public:
  float TQNoteInstrumentBeatImportance(uint32_t note) override {
    const NotesFound& n = TQCurrentTrack().notes[note];
    const HarmonicGroup* g = n.nPitches ? n.pitch[0].harmonicGroup : nullptr;
    const float importance = ::TQNoteInstrumentBeatImportance(note);
    if (g && (g->candidates[0].instrumentId == 0 || g->candidates[0].instrumentId == 0xFFFF))
      return std::max(importance, 0.1f);
    return importance;
  }
};

// Quarter notes at 120 beats a minute from 0.5 s, the first of every four
// louder, each a tone of six harmonics.
std::vector<double> quarterNotes(int count) {
  std::vector<double> x(static_cast<size_t>((0.5 + 0.5 * count + 1.0) * kWaveRate), 0.0);
  const double pitches[] = {261.63, 329.63, 392.0, 329.63};
  for (int k = 0; k < count; ++k) {
    const size_t from = static_cast<size_t>((0.5 + 0.5 * k) * kWaveRate);
    const size_t to = from + static_cast<size_t>(0.4 * kWaveRate);
    const double a = k % 4 == 0 ? 6000 : 3000;
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i - from) / kWaveRate;
      const double ramp = std::min({1.0, t / 0.005, (0.4 - t) / 0.005});
      for (int h = 1; h <= 6; ++h) x[i] += ramp * a / h * std::sin(2 * M_PI * pitches[k % 4] * h * t);
    }
  }
  for (double& v : x) v = std::lround(std::clamp(v, -32768.0, 32767.0));
  return x;
}

class BeatImportanceOnALoadedWave : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
    TQLoadInstrumentData(nullptr);
  }
  void TearDown() override {
    RhythmStage_InstallCalls(nullptr);
    TQInstallInstrumentCalls();
    TQFreeInstrumentData();
    AudioTest::TearDown();
  }
  static std::vector<float> barlines() {
    const TunewrightTrack& t = TQCurrentTrack();
    return std::vector<float>(t.barlineTime, t.barlineTime + t.nBarlines);
  }
  static void print(const char* what, const std::vector<float>& b) {
    std::printf("%s: %zu barlines:", what, b.size());
    for (float v : b) std::printf(" %.3f", v);
    std::printf("\n");
  }
};

TEST_F(BeatImportanceOnALoadedWave, UnidentifiedNotesStillPlaceTheBarlines) {
  g_TQMaxSimultaneousNotes = 2;  // a loaded wave: two notes sought, no identification
  const std::u16string path = writeWave("beats.wav", WaveSpec{}, quarterNotes(24));
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(waitForLoad(60.0));
  TunewrightTrack& t = TQCurrentTrack();
  ASSERT_GE(t.nNotes, 20u);
  t.timeSigNumerator = t.timeSigDenominator = 4;  // as a new song has it
  // The stage leaves a track that holds audio alone; the search runs on the
  // same notes as on a notation track, filtered by sensitivity as analysed.
  t.flags = static_cast<uint8_t>((t.flags & ~kTQTrackAnalysedAudio) | kTQTrackFilterAsAnalysed);
  uint32_t sensitive = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const HarmonicGroup* g = t.notes[i].pitch[0].harmonicGroup;
    if (g) {
      EXPECT_EQ(g->candidates[0].instrumentId, 0xFFFF) << "never identified";
    }
    sensitive += t.notes[i].sensitivity[2] > 0;
  }
  std::printf("%u notes, %u with a sensitivity byte above 0\n", t.nNotes, sensitive);

  std::printf("signature %d/%d, %u staves, %u blocks\n", t.timeSigNumerator, t.timeSigDenominator, t.nStaves,
              t.nSampleBlocks);
  print("after the load", barlines());
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  const std::vector<float> scaled = barlines();
  print("importance scaled by sensitivity", scaled);

  FlooredImportance floored;
  RhythmStage_InstallCalls(&floored);
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  print("importance held at the threshold", barlines());

  // The bars follow the played beats: every barline on a played onset (one
  // every half second from 0.5 s) and every bar a whole number of beats,
  // none collapsed between the notes. (Which beat of the four the search
  // takes for the first can differ from run to run.)
  ASSERT_GE(scaled.size(), 5u);
  for (size_t b = 0; b + 1 < scaled.size(); ++b) {
    const double beats = (scaled[b] - 0.5) / 0.5;
    EXPECT_NEAR(beats, std::round(beats), 0.1) << "barline " << b << " at " << scaled[b];
    if (b > 0) {
      EXPECT_GE(scaled[b] - scaled[b - 1], 0.9) << "barline " << b;
    }
  }
}

}  // namespace
