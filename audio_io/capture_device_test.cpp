// The audio input device as the recorder sees it: the capture formats, the
// device buffer sized to whole sample blocks, the device list, and the
// lock-free hand-over between the callback and the write thread.
#include "audio_io/capture_device.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_filters.h"
#include "platform/audio_input.h"
#include "song/engine_settings.h"
#include "song/track_edits.h"

namespace {

// Checks the capture set-up, the hand-over ring and the filter's input size against fixed numbers,
// with an in-memory device in place of hardware. Tests on the CaptureDeviceTest fixture start from
// 1024-sample blocks, a 22050 Hz 16-bit mono format and the in-memory source, which they then
// adjust. The callback is called directly, without a running device. Globals outlive a test, so
// the teardown resets the device count and the raw wave's format, and the filter test restores the
// playback format.
TEST(CaptureFormats, EveryIndexExpandsToItsRateAndLayout) {
  struct Case {
    int index;
    uint32_t rate;
    uint16_t bits, channels;
  } cases[] = {
      {0, 48000, 8, 1},  {1, 48000, 16, 1}, {2, 48000, 8, 2},  {3, 48000, 16, 2}, {5, 44100, 16, 1},
      {9, 22050, 16, 1}, {14, 11025, 8, 2}, {19, 8000, 16, 2},
  };
  for (const Case& c : cases) {
    tWAVEFORMATEX f{};
    f.formatTag = 77;  // left alone
    ASSERT_TRUE(GetWaveFormatFromIndex(c.index, &f)) << c.index;
    EXPECT_EQ(f.samplesPerSec, c.rate) << c.index;
    EXPECT_EQ(f.bitsPerSample, c.bits) << c.index;
    EXPECT_EQ(f.channels, c.channels) << c.index;
    EXPECT_EQ(f.blockAlign, c.bits / 8 * c.channels) << c.index;
    EXPECT_EQ(f.avgBytesPerSec, f.blockAlign * c.rate) << c.index;
    EXPECT_EQ(f.formatTag, 77) << c.index;
  }
  // Beyond the table the rate stays as it was.
  tWAVEFORMATEX f{};
  f.samplesPerSec = 12345;
  // 21 / 4 = 5 lies past the five rates, while 21 % 4 = 1 still selects 16-bit mono.
  ASSERT_TRUE(GetWaveFormatFromIndex(21, &f));
  EXPECT_EQ(f.samplesPerSec, 12345u);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_FALSE(GetWaveFormatFromIndex(-1, &f));
}

class CaptureDeviceTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
    TQCurrentTrack().sampleBlockSize = 1024;
    // MatchFrameRateToFreqBlock reads two widths, the track's from here and the raw wave's through
    // g_wfxInput; both are 16, so its sums run in 2-byte samples.
    TQCurrentTrack().waveFormat.bitsPerSample = 16;
    GetWaveFormatFromIndex(9, &g_wfxInput);
    g_TQRawWave.format = &g_wfxInput;
    audio_input::UseSource(audio_input::Source::kMemory);
  }
  void TearDown() override {
    // The device is stopped while its source is still the selected one.
    audio_input::Stop();
    audio_input::UseSource(audio_input::Source::kSystem);
    // With a count of 0, currentInputDevice ignores the id list, whose entries stay behind, so the
    // next test gets the first device of its own source.
    g_nInputDevices = 0;
    g_TQRawWave.format = nullptr;
    AudioTest::TearDown();
  }
  static void useDevice(uint32_t minFrames, uint32_t maxFrames, std::vector<double> rates = {22050, 44100, 48000}) {
    audio_input::MemoryDevice d;
    d.minBufferFrames = minFrames;
    d.maxBufferFrames = maxFrames;
    d.rates = std::move(rates);
    audio_input::SetMemoryDevice(d);
  }
};

// Blocks of 1024 16-bit mono samples (2048 bytes).
TEST_F(CaptureDeviceTest, BufferFramesAreWholeSampleBlocksWithinTheDevicesRange) {
  // In the range 1100 to 2047, 1023 samples are over and the trim gives 1024 frames, below the
  // minimum; a block more is 2048, one past the maximum, so 2047 stands. In 64 to 1000 the trim
  // leaves 0 frames and one block is already 1024.
  struct Case {
    const char* what;
    uint32_t minFrames, maxFrames, expected;
  } cases[] = {
      {"the maximum already holds whole blocks", 64, 8192, 8192},
      {"the maximum is trimmed to whole blocks", 100, 3000, 2048},
      {"trimmed exactly to the minimum", 1024, 1500, 1024},
      {"trimming falls below the minimum, a block more passes the maximum", 1100, 2047, 2047},
      {"growing passes the maximum: the maximum is kept", 1100, 1500, 1500},
      {"less than one block: the maximum is kept", 64, 1000, 1000},
  };
  for (const Case& c : cases) {
    useDevice(c.minFrames, c.maxFrames);
    ASSERT_EQ(MatchFrameRateToFreqBlock(2), 0) << c.what;
    EXPECT_EQ(TQCaptureBufferFrames(), c.expected) << c.what;
    EXPECT_EQ(g_nAudioOverflowBytes, 0u) << c.what;
    ASSERT_NE(g_pAudioOverflowBuffer, nullptr) << c.what;
  }
}

TEST_F(CaptureDeviceTest, WithoutAnInputDeviceTheSetUpFailsWithAStatus) {
  audio_input::UseSource(audio_input::Source::kNone);
  enumerateRecordingDevices();
  EXPECT_EQ(g_nInputDevices, 0);
  EXPECT_NE(SetSampleRate(22050, false), 0);
  EXPECT_NE(MatchFrameRateToFreqBlock(2), 0);
  EXPECT_NE(ConfigureAU(g_wfxInput), 0);
  EXPECT_NE(TQScanAvailableInputFormats(), 0);
  // The scan clears the table before it looks for a device, so zeros are due here even if an
  // earlier scan had found formats.
  for (uint8_t supported : g_TQInputWaveQualitySupported) EXPECT_EQ(supported, 0);
  EXPECT_NE(StartOrStopRecord(true), 0);
}

TEST_F(CaptureDeviceTest, OnlyMonoFormatsAtTheDevicesRatesAreSupported) {
  audio_input::MemoryDevice d;
  // Two channels let stereo formats pass ConfigureAU's channel check, so their absence from the
  // result comes from the scan's own mono rule.
  d.channels = 2;
  d.rates = {22050, 44100};
  audio_input::SetMemoryDevice(d);
  enumerateRecordingDevices();
  ASSERT_EQ(g_nInputDevices, 1);
  EXPECT_EQ(std::u16string(g_InputDeviceName[0]), u"In-memory input");
  ASSERT_EQ(TQScanAvailableInputFormats(), 0);
  std::vector<int> supported;
  for (int i = 0; i < kTQInputFormats; ++i)
    if (g_TQInputWaveQualitySupported[i]) supported.push_back(i);
  // 4 and 5 are 44100 Hz mono in 8 and 16 bits, 8 and 9 the same at 22050 Hz. 6, 7, 10 and 11 have
  // these rates too but are stereo.
  EXPECT_EQ(supported, (std::vector<int>{4, 5, 8, 9}));
}

TEST(CaptureHandOver, StoresWholeFramesUpToItsCapacityAndCountsTheRest) {
  TQTempBuffer buffer(10, 2);
  std::vector<uint8_t> bytes(16);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  EXPECT_EQ(buffer.StoreData(bytes.data(), 6), 6);
  // 4 bytes free: of 7 offered, two whole frames are kept.
  EXPECT_EQ(buffer.StoreData(bytes.data() + 6, 7), 4);
  EXPECT_EQ(buffer.GetCurrentSize(), 10);
  // The 3 bytes are the third frame, which found no room, and the odd byte that was no whole
  // frame.
  EXPECT_EQ(buffer.DroppedBytes(), 3u);
  std::vector<uint8_t> out(16, 0);
  EXPECT_EQ(buffer.GetData(out.data(), 16), 10);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(buffer.GetCurrentSize(), 0);
  // Empty: nothing comes out.
  EXPECT_EQ(buffer.GetData(out.data(), 16), 0);
  // Across the end of the ring.
  EXPECT_EQ(buffer.StoreData(bytes.data(), 8), 8);
  EXPECT_EQ(buffer.GetData(out.data(), 16), 8);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
}

TEST_F(CaptureDeviceTest, TheCallbackHandsTheDevicesFramesOverInTheRecordingsFormat) {
  // A block of 1024 samples does not fit into 256 frames, so the sizing keeps the maximum of 256
  // and still returns 0.
  useDevice(64, 256);
  ASSERT_EQ(ConfigureAU(g_wfxInput), 0);
  // ConfigureAU has to come first, as it sets the g_bytesPerFrame passed here.
  ASSERT_EQ(MatchFrameRateToFreqBlock(g_bytesPerFrame), 0);
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  ASSERT_EQ(TQGetCaptureDeviceFormat(&channels, &bits, &rate), 0);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 1);
  // Without a hand-over buffer the callback does nothing.
  const int16_t frames[4] = {1, -2, 300, -32768};
  AudioInputCallback(frames, 4);
  g_tempBuffer = new TQTempBuffer(64, 2);
  AudioInputCallback(frames, 4);
  std::vector<int16_t> out(4);
  // Four mono frames of 2 bytes make 8; the format is 16-bit, so the values come back without
  // conversion, the extreme -32768 included.
  EXPECT_EQ(g_tempBuffer->GetData(reinterpret_cast<uint8_t*>(out.data()), 64), 8);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -2, 300, -32768}));
  // No write thread runs here to delete the buffer, so the test does; the pointer is cleared
  // because later callbacks would use it.
  delete g_tempBuffer;
  g_tempBuffer = nullptr;
}

}  // namespace

namespace {

// The playback buffers the filter sizes its input by: the smallest power
// of two not below a twentieth of the playback rate.
TEST(FilterInputSize, IsThePowerOfTwoAtLeastATwentiethOfThePlaybackRate) {
  const tWAVEFORMATEX kept = g_TQPlaybackFreqWaveInfo;
  // 11025 / 20 = 551.25 is past 512 and gives 1024; 48000 / 20 = 2400 gives 4096. The rate of 20
  // pins the low end: a twentieth of 1 is expected to give 2.
  struct Case {
    uint32_t rate, size;
  } cases[] = {{8000, 512}, {11025, 1024}, {22050, 2048}, {44100, 4096}, {48000, 4096}, {96000, 8192}, {20, 2}};
  for (const Case& c : cases) {
    g_TQPlaybackFreqWaveInfo.samplesPerSec = c.rate;
    EXPECT_EQ(TQFilterInputDataSize(), c.size) << c.rate;
  }
  // The loop uses EXPECT, not ASSERT, so a mismatch does not skip this restore.
  g_TQPlaybackFreqWaveInfo = kept;
}

}  // namespace
