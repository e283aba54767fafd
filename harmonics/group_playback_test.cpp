// Tests of the harmonic group playback and rendering as far as they stand
// without the resynthesis and the playback of audio output: nothing played
// or rendered is pretended, the formats come back, and the track's own
// recording is never written.
#include "harmonics/group_playback.h"

#include <gtest/gtest.h>

#include "audio_io/audio_test_support.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/wave_loader.h"
#include "harmonics/test_groups.h"
#include "song/track_edits.h"

namespace {

// Builds a small track in memory and checks what the playback and render calls return and what
// they must leave alone. The fixture inserts a track that owns its wave, gives it a mono 16-bit
// format and 50 sample blocks, and allocates the group store, which TearDown releases before the
// base class cleans up. The tests then put groups into that store or empty the block range. Where
// a call must leave no trace, they compare the track's format, the playback timebase, TEMP.fw or
// the recording's bytes with the state before it.
class GroupPlayback : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
    TunewrightTrack& t = TQCurrentTrack();
    t.waveFormat = {1, 1, 8000, 16000, 2, 16, 0, 0};
    // Duration and size of a block must agree with the rate: 8000 samples a second x 0.01 s = 80
    // samples, so 50 blocks make half a second.
    t.sampleBlockDuration = 0.01;
    t.sampleBlockSize = 80;
    t.nSampleBlocks = 50;
    t.amplitudeScale = 1.0f;
    ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
    g_TQDrawInstrumentHarmonicGroups = 0;
  }
  void TearDown() override {
    deallocateHarmonicGroupsMemory();
    AudioTest::TearDown();
  }
  std::string temp() const { return posixOf("TEMP.fw"); }
};

TEST_F(GroupPlayback, NothingSelectedPlaysNothing) {
  g_TQHarmonicGroup[g_TQNHarmonicGroups++] = makeTestGroup(0, 10, 1);
  EXPECT_EQ(playHiresExtractBuffer(), 1);
  EXPECT_FALSE(std::filesystem::exists(temp())) << "nothing rendered";
}

TEST_F(GroupPlayback, AuditionsKeepTheFormats) {
  HarmonicGroup& g = g_TQHarmonicGroup[g_TQNHarmonicGroups++] = makeTestGroup(5, 10, 1);
  g.harmonics[0]->selected = 1;
  const tWAVEFORMATEX before = TQCurrentTrack().waveFormat;
  // Cleared first, so that a sample rate set by any of the three calls would show as non-zero in
  // the last check.
  g_TQPlaybackFreqWaveInfo = {};
  EXPECT_EQ(playHiresExtractBuffer(), 1);
  EXPECT_EQ(playHarmonicGroup(&g), 1);
  EXPECT_FALSE(playOriginalWaveWithSelectedHarmonicGroupsMissing());
  EXPECT_EQ(std::memcmp(&TQCurrentTrack().waveFormat, &before, sizeof before), 0);
  EXPECT_EQ(g_TQPlaybackFreqWaveInfo.samplesPerSec, 0u) << "the playback timebase is left as it was";
}

TEST_F(GroupPlayback, AFailedRenderLeavesNoFile) {
  const tWAVEFORMATEX before = TQCurrentTrack().waveFormat;
  TQCurrentTrack().nSampleBlocks = 0;  // nothing to render: the render refuses
  EXPECT_FALSE(createWaveAudioFromHarmonicGroupsInTunewrightNotes(-1, -1, {}, pathOf("out.wav").c_str()))
      << "an empty range is not rendered";
  EXPECT_FALSE(std::filesystem::exists(temp()));
  EXPECT_FALSE(std::filesystem::exists(posixOf("out.wav")));
  EXPECT_EQ(std::memcmp(&TQCurrentTrack().waveFormat, &before, sizeof before), 0);
}

TEST_F(GroupPlayback, TheRecordingItselfIsNeverWritten) {
  EXPECT_FALSE(playOriginalWaveWithSelectedHarmonicGroupsMissing()) << "no recording to read";
  WaveSpec spec;
  spec.rate = 8000;
  std::vector<double> samples(400);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i % 100) * 10;
  writeFile(workWave(0), makeWave(spec, samples));
  // Taken before the call and compared after it as raw bytes, so a change in the header would fail
  // the test as well.
  const std::vector<uint8_t> recording = readFile(workWave(0));
  HarmonicGroup& g = g_TQHarmonicGroup[g_TQNHarmonicGroups++] = makeTestGroup(0, 5, 1);
  g.harmonics[0]->selected = 1;
  EXPECT_FALSE(playOriginalWaveWithSelectedHarmonicGroupsMissing()) << "nothing can play it yet";
  EXPECT_EQ(readFile(workWave(0)), recording);
}

TEST_F(GroupPlayback, CharacteristicsOfSelectedGroupsGoToTheClipboard) {
  HarmonicGroup& g = g_TQHarmonicGroup[g_TQNHarmonicGroups++] = makeTestGroup(0, 5, 1);
  // Groups are picked by their fundamental, so harmonics[0] is the one to select.
  g.harmonics[0]->selected = 1;
  EXPECT_TRUE(updateClipboardWithHarmonicGroupCharacteristics());
}

}  // namespace
