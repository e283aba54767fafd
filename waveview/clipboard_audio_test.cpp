// Tests of the clipboard audio: a copied range on the pasteboard as a RIFF
// WAVE whose sizes match the range (read back with libsndfile, a reader
// independent of ours), a paste of it and of silence into the work wave,
// and the refusals that leave everything as it was.
#include "waveview/clipboard_audio.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sndfile.h>

#include <filesystem>

#include "audio_io/raw_wave.h"
#include "platform/alerts.h"
#include "platform/toolbox/pasteboard.h"
#include "song/engine_test_fixture.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/song_calls.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"

namespace {

using namespace undo_test;

// What libsndfile reads from a wave file.
struct SoundFile {
  SF_INFO info{};
  std::vector<short> samples;
  bool ok = false;
};

SoundFile readSound(const std::string& path) {
  SoundFile s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) return s;
  s.samples.resize(static_cast<size_t>(s.info.frames * s.info.channels));
  s.ok = sf_read_short(f, s.samples.data(), static_cast<sf_count_t>(s.samples.size())) ==
         static_cast<sf_count_t>(s.samples.size());
  sf_close(f);
  return s;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class ClipboardAudioTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = useFreshDataFolder("clipaudio");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    buildSong(2, 0, 1);
    tb::PasteboardClear();
    Alert_ClearHistory();
    g_TQClipboardObjectType = 0;
  }
  void TearDown() override {
    resetTQUndoBuffer();
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }
  std::vector<uint8_t> waveData() {
    const std::vector<uint8_t> file = readFile(workWavePath(0));
    return file.size() < 44 ? std::vector<uint8_t>{} : std::vector<uint8_t>(file.begin() + 44, file.end());
  }
  std::string clipboardFile() const { return Filename_SemiPosixToPosix(TQClipboardWavePath().c_str()); }

  std::string folder_;
};

TEST_F(ClipboardAudioTest, TheCopiedRangeIsAWholeWaveOnThePasteboard) {
  const std::vector<uint8_t> data = giveTrackWave(2, 16, 30 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(4, 3));

  std::vector<uint8_t> riff;
  ASSERT_TRUE(tb::PasteboardCopyFlavor(tb::kPasteboardFlavorWave, riff));
  const size_t frame = 4, first = 4 * kBlockSamples * frame, bytes = 3 * kBlockSamples * frame;
  EXPECT_EQ(u32At(riff, 4), riff.size() - 8) << "RIFF size";
  EXPECT_EQ(u32At(riff, 40), bytes) << "data size";
  const std::string path = folder_ + "/pasteboard.wav";
  writeFile(path, riff);
  const SoundFile sound = readSound(path);
  ASSERT_TRUE(sound.ok);
  EXPECT_EQ(sound.info.channels, 2);
  EXPECT_EQ(sound.info.samplerate, static_cast<int>(kRate));
  EXPECT_EQ(sound.info.frames, static_cast<sf_count_t>(3 * kBlockSamples));
  EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  EXPECT_EQ(std::vector<uint8_t>(riff.begin() + 44, riff.end()),
            std::vector<uint8_t>(data.begin() + static_cast<long>(first),
                                 data.begin() + static_cast<long>(first + bytes)));
  EXPECT_TRUE(std::filesystem::exists(clipboardFile()));
  EXPECT_NE(clipboardFile().find(std::to_string(getpid())), std::string::npos) << "one running copy's file";
}

TEST_F(ClipboardAudioTest, APasteInsertsTheCopiedAudioAndMovesTheRest) {
  const std::vector<uint8_t> data = giveTrackWave(1, 16, 20 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(2, 2));
  ASSERT_TRUE(pasteWavesFromClipboard(10, 1, 0));  // replaces block 10

  const size_t block = kBlockSamples * 2;
  std::vector<uint8_t> expected(data.begin(), data.begin() + static_cast<long>(10 * block));
  expected.insert(expected.end(), data.begin() + static_cast<long>(2 * block), data.begin() + static_cast<long>(4 * block));
  expected.insert(expected.end(), data.begin() + static_cast<long>(11 * block), data.end());
  EXPECT_EQ(waveData(), expected);
  const SoundFile sound = readSound(workWavePath(0));
  ASSERT_TRUE(sound.ok);
  EXPECT_EQ(sound.info.frames, static_cast<sf_count_t>(21 * kBlockSamples));
  EXPECT_EQ(u32At(readFile(workWavePath(0)), 4), expected.size() + 36);
  EXPECT_EQ(g_TQCurrentWaveFileWritePointer, expected.size());
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(TQClipboardTailPath().c_str())));
}

TEST_F(ClipboardAudioTest, SilenceIsTheMidpointOfEachSampleSize) {
  struct Case {
    uint16_t channels, bits;
    uint8_t silence;
  };
  for (const Case c : {Case{1, 8, 0x80}, Case{2, 8, 0x80}, Case{1, 16, 0}, Case{2, 16, 0}}) {
    const std::vector<uint8_t> data = giveTrackWave(c.channels, c.bits, 8 * kBlockSamples);
    ASSERT_TRUE(pasteWavesFromClipboard(8, 0, 2)) << c.channels << " x " << c.bits;  // at the end
    const std::vector<uint8_t> now = waveData();
    ASSERT_EQ(now.size(), data.size() * 10 / 8) << c.channels << " x " << c.bits;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), now.begin()));
    EXPECT_TRUE(std::all_of(now.begin() + static_cast<long>(data.size()), now.end(),
                            [&](uint8_t b) { return b == c.silence; }))
        << c.channels << " x " << c.bits;
  }
}

// Audio of another format is refused before anything changes.
TEST_F(ClipboardAudioTest, AnotherFormatIsRefusedAndNothingChanges) {
  giveTrackWave(1, 16, 10 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(0, 2));
  struct Case {
    const char* what;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
  };
  for (const Case c : {Case{"another rate", 1, 11025, 16}, Case{"another channel count", 2, kRate, 16},
                       Case{"another sample size", 1, kRate, 8}}) {
    writeFile(workWavePath(0), riffWave(c.channels, c.rate, c.bits, std::vector<uint8_t>(2048, 7)));
    const std::vector<uint8_t> before = readFile(workWavePath(0));
    Alert_ClearHistory();
    EXPECT_FALSE(pasteWavesFromClipboard(1, 0, 0)) << c.what;
    EXPECT_EQ(readFile(workWavePath(0)), before) << c.what;
    ASSERT_EQ(Alert_History().size(), 1u) << c.what;
    EXPECT_EQ(TQUndo.count, 0) << c.what;
  }
}

TEST_F(ClipboardAudioTest, ATrackWithoutItsOwnWaveIsLeftAlone) {
  tb::PasteboardPutText("kept");
  const uint32_t changes = tb::PasteboardChangeCount();
  EXPECT_TRUE(copyWavesToClipboard(0, 2));  // the song's track has no work wave
  EXPECT_EQ(tb::PasteboardChangeCount(), changes);
  EXPECT_FALSE(std::filesystem::exists(clipboardFile()));

  const std::vector<uint8_t> data = giveTrackWave(1, 16, 10 * kBlockSamples);
  track().waveOwner = kTQNoWaveOwner;
  EXPECT_TRUE(pasteWavesFromClipboard(1, 0, 2));
  EXPECT_EQ(waveData(), data);
  track().waveOwner = 0;
  EXPECT_TRUE(pasteWavesFromClipboard(11, 0, 2)) << "past the end";
  EXPECT_EQ(waveData(), data);
}

}  // namespace
