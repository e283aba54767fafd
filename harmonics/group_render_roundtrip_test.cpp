// A harmonic group rendered to a wave and analysed again: the analysis finds
// the group's pitch over the group's length, and so it does again when the
// group it found is rendered and analysed once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "harmonics/test_groups.h"
#include "song/engine.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "spectrum/recognition.h"

namespace {

constexpr uint32_t kWaveRate = 44100;

// What the analysis found: the longest note's pitch and span.
struct Found {
  int pitch = -1;
  double start = 0, end = 0;
  HarmonicGroup* group = nullptr;  // a copy on absolute blocks, owned
};

class GroupRenderRoundTrip : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
    g_TQPlaybackFreqWaveInfo = {};
  }
  void TearDown() override {
    for (HarmonicGroup* g : owned) {
      deleteHarmonicGroup(g, false, false);
      std::free(g);
    }
    AudioTest::TearDown();
  }

  // Renders a group on absolute blocks of a track of `blocks` blocks into a
  // 16-bit mono wave file.
  std::u16string renderToWave(HarmonicGroup* group, uint32_t blocks, const std::string& name) {
    const int32_t samples = playbackSampleFromHarmonicGroupSampleBlock(blocks, 0, 1.0);
    std::vector<float> wave(static_cast<size_t>(samples), 0.0f);
    superimposeWaveWithHarmonicGroup(wave.data(), group, g_TQCurrentTrack, 0, blocks, 3, nullptr, nullptr, nullptr, 0,
                                     0, 1.0f, 0, 1, 1, nullptr, {});  // every harmonic
    std::vector<double> values(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) values[i] = std::lround(std::clamp<double>(wave[i], -32768, 32767));
    return writeWave(name, WaveSpec{}, values);
  }

  Found analyse(const std::u16string& path) {
    freeTQSongMemory({.keepTempFiles = true});
    EXPECT_TRUE(TQOpenWaveformFile(path.c_str()));
    EXPECT_TRUE(waitForLoad(60.0)) << "the analysis ends";
    Found found;
    const TunewrightTrack& t = TQCurrentTrack();
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      const NotesFound& n = t.notes[i];
      const HarmonicGroup* g = n.nPitches ? n.pitch[0].harmonicGroup : nullptr;
      if (!g || n.harmonicEndTime - n.harmonicStartTime <= found.end - found.start) continue;
      std::vector<float> f(g->frequency, g->frequency + (g->endBlock - g->startBlock));
      std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
      found.pitch = getSemitoneFromFrequency(f[f.size() / 2], 440.0f);
      found.start = n.harmonicStartTime;
      found.end = n.harmonicEndTime;
      HarmonicGroup* copy = nullptr;
      if (!makeHarmonicGroupCopy(g, &copy, false)) continue;
      const int32_t s = static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime));
      copy->startBlock += s;
      copy->endBlock += s;
      owned.push_back(copy);
      found.group = copy;
    }
    return found;
  }
  std::vector<HarmonicGroup*> owned;
};

TEST_F(GroupRenderRoundTrip, TheSamePitchAndLengthComeBack) {
  // A track to render on: 44.1 kHz, 256-sample blocks, 2 s.
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  TunewrightTrack& t = TQCurrentTrack();
  t.waveFormat = {1, 1, kWaveRate, 2 * kWaveRate, 2, 16, 0, 0};
  t.sampleBlockSize = 256;
  t.sampleBlockDuration = 256.0 / kWaveRate;
  t.nSampleBlocks = static_cast<uint32_t>(2.0 / t.sampleBlockDuration);
  t.amplitudeScale = 1.0f;
  // 220 Hz with six harmonics from 0.2 s to 1.4 s, its phases running on.
  const int32_t first = static_cast<int32_t>(0.2 / t.sampleBlockDuration + 0.5);
  const int32_t last = static_cast<int32_t>(1.4 / t.sampleBlockDuration + 0.5);
  HarmonicGroup tone = makeTestGroup(first, last - first, 6);
  for (int32_t b = first; b < last; ++b) {
    tone.frequency[b - first] = 220.0f;
    for (int h = 0; h < 6; ++h) {
      amp(tone, h, b) = static_cast<uint16_t>(6000 / (h + 1));
      const double phase = 2 * M_PI * 220.0 * (h + 1) * (b - first) * 256.0 / kWaveRate;
      setHarmonicBlockPhase(&tone, h, b, TQ2PIAngleRange(phase + 0.3 * h), 0);
    }
  }
  for (auto& s : t.instrumentState) s.playbackVolume = 255;
  const uint32_t blocks = t.nSampleBlocks;
  const std::u16string firstWave = renderToWave(&tone, blocks, "group.wav");
  deleteHarmonicGroup(&tone, false, false);

  const Found once = analyse(firstWave);
  ASSERT_NE(once.group, nullptr) << "the rendered group is heard";
  EXPECT_EQ(once.pitch, 57);
  EXPECT_NEAR(once.start, 0.2, 0.05);
  EXPECT_NEAR(once.end - once.start, 1.2, 0.06);

  // The group the analysis found, rendered and analysed once more.
  for (auto& s : TQCurrentTrack().instrumentState) s.playbackVolume = 255;
  const std::u16string secondWave = renderToWave(once.group, TQCurrentTrack().nSampleBlocks, "again.wav");
  const Found twice = analyse(secondWave);
  ASSERT_NE(twice.group, nullptr);
  EXPECT_EQ(twice.pitch, once.pitch);
  EXPECT_NEAR(twice.start, once.start, 0.03);
  EXPECT_NEAR(twice.end - twice.start, once.end - once.start, 0.06);
}

}  // namespace
