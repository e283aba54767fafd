// Tests of edits from the hi-res table: a note's volume or pitch edit
// rewrites its table blocks and resynthesises its stretch of the work wave
// with the change - the note's blocks change, the rest of the range stays
// as recorded, and nothing outside the range is touched; a long edit goes
// ahead only when the user says so.
#include "audio_io/phase_vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/playback_timebase.h"
#include "harmonics/test_groups.h"
#include "platform/alerts.h"
#include "song/hires_blocks.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"

namespace {

constexpr uint32_t kEditRate = 44100, kEditBlock = 256, kEditBlocks = 700;  // about 4 s
constexpr uint32_t kEditBins = 64;                                          // 10 Hz apart from 20 Hz up
constexpr uint32_t kNoteFirst = 300, kNoteEnd = 400;                        // blocks of the edited note
constexpr double kTone = 440.0, kToneAmp = 6000.0;                          // the note, below the cut-off
constexpr double kAir = 6000.0, kAirAmp = 1000.0;                           // above it
constexpr size_t kEditData = 60;                                            // data offset of the work wave

class HiresEdit : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    TunewrightTrack& t = oneTrackSongAt(kEditRate, kEditBlock, kEditBlocks);
    t.waveOwner = 0;
    TQSetupWavePlaybackFormatForTrack();
    t.ftBinSpacing = 20.0f;
    t.hiresBinSpacing = 10.0f;
    gridBlock.nHiresBins = kEditBins;
    // The note's blocks detect its pitch.
    t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(kEditBlocks, sizeof(DetectedFrequencies)));
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = kEditBlocks;
    setDetected(t.ftDetected, 0, static_cast<float>(kTone));

    WaveSpec spec;
    spec.fact = true;
    spec.fmtSize = 20;
    std::vector<double> samples(kEditBlocks * kEditBlock);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = std::round(kToneAmp * std::sin(2 * M_PI * kTone * i / kEditRate) +
                              kAirAmp * std::sin(2 * M_PI * kAir * i / kEditRate));
    writeFile(workWave(), makeWave(spec, samples));

    // Every block of the table has the tone as its loudest bin.
    t.nSampleBlocks = 0;
    ASSERT_EQ(openHiresFTFile(kFileAccessWrite, false), 1);
    t.nSampleBlocks = kEditBlocks;
    std::vector<double> row(kEditBins, -1.0);
    for (uint32_t i = 0; i < kEditBins; i += 4) row[i] = 2.0;
    row[hiresFreqBlockFromFreq(static_cast<float>(kTone), true)] = 500.0;
    CompressedHiresBuffer* b = allocCompressedHiresBuffer(kEditBins);
    TQEncodeHiresRow(row.data(), nullptr, kEditBins, b);
    for (uint32_t blk = 0; blk < kEditBlocks; ++blk) {
      seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, blk, true, false);
      updateFTDataLength(g_pHiresFTIndexFile, blk, writeHiresFTBlock(g_pHiresFTFile, b));
    }
    deallocCompressedHiresBuffer(b);
    closeHiresFTFile(false);
    Alert_ClearHistory();
  }
  void TearDown() override {
    closeHiresFTFile(false);
    freeFrequencyBlockCopy();
    TQCloseFTDataForTunewrightTrack(true);
    gridBlock.nHiresBins = 0;
    g_TQPlaybackFreqWaveInfo = {};
    Alert_ClearAnswers();
    AudioTest::TearDown();
  }

  // The note's blocks of a detected-frequency array starting at block first.
  static void setDetected(DetectedFrequencies* d, uint32_t first, float f) {
    for (uint32_t b = kNoteFirst; b < kNoteEnd; ++b) {
      d[b - first].nEntries = 1;
      d[b - first].entries[0].frequency = f;
    }
  }
  static std::string hiresData() {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, 0, kTQHiresDataExt);
    return Filename_SemiPosixToPosix(path);
  }
  static std::vector<double> samplesOf(const std::vector<uint8_t>& file) {
    std::vector<double> s((file.size() - kEditData) / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(readLE16(file, kEditData + 2 * i));
    return s;
  }
  // The amplitude of frequency f over blocks [b0, b1).
  static double amplitudeAt(const std::vector<double>& s, uint32_t b0, uint32_t b1, double f) {
    std::complex<double> sum = 0;
    for (size_t i = b0 * kEditBlock; i < b1 * kEditBlock; ++i)
      sum += s[i] * std::polar(1.0, -2 * M_PI * f * i / kEditRate);
    return 2 * std::abs(sum) / ((b1 - b0) * kEditBlock);
  }
  // Whether the bytes of the samples outside blocks [b0, b1) are the same.
  static bool sameOutside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t b0, uint32_t b1) {
    if (a.size() != b.size()) return false;
    const size_t from = kEditData + 2 * b0 * kEditBlock, to = kEditData + 2 * b1 * kEditBlock;
    return std::equal(a.begin(), a.begin() + from, b.begin()) && std::equal(a.begin() + to, a.end(), b.begin() + to);
  }
  static double largestDifference(const std::vector<double>& a, const std::vector<double>& b, uint32_t b0,
                                  uint32_t b1) {
    double d = 0;
    for (size_t i = b0 * kEditBlock; i < b1 * kEditBlock; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }
};

// A re-render changes nothing audible; halving the note's volume halves
// its tone in its blocks and leaves the sound above the cut-off, the rest
// of the range and everything outside it as recorded.
TEST_F(HiresEdit, AVolumeEditChangesTheNotesStretchOnly) {
  const std::vector<uint8_t> recorded = readFile(workWave());
  const std::vector<double> before = samplesOf(recorded);
  ASSERT_TRUE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(250, 450, {}, 0.0f, -1, nullptr));
  std::vector<uint8_t> file = readFile(workWave());
  EXPECT_TRUE(sameOutside(recorded, file, 250, 450));
  EXPECT_LT(largestDifference(before, samplesOf(file), 250, 450), 0.01 * kToneAmp) << "a re-render";

  writeFile(workWave(), recorded);
  ASSERT_TRUE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(250, 450, {}, 0.5f, -1, nullptr));
  file = readFile(workWave());
  const std::vector<double> after = samplesOf(file);
  EXPECT_TRUE(sameOutside(recorded, file, 250, 450));
  EXPECT_NEAR(amplitudeAt(after, kNoteFirst + 10, kNoteEnd - 10, kTone), kToneAmp / 2, 0.05 * kToneAmp);
  EXPECT_NEAR(amplitudeAt(after, kNoteFirst + 10, kNoteEnd - 10, kAir), kAirAmp, 0.05 * kAirAmp);
  EXPECT_LT(largestDifference(before, after, 250, kNoteFirst - 10), 0.01 * kToneAmp) << "before the note";
  EXPECT_LT(largestDifference(before, after, kNoteEnd + 10, 450), 0.01 * kToneAmp) << "after it";
  EXPECT_TRUE(alertTexts().empty());
}

// A pitch edit moves the note's tone to its new pitch; the range is kept to
// the blocks whose pitches were copied before the edit.
TEST_F(HiresEdit, APitchEditMovesTheNotesTone) {
  const double raised = kTone * std::pow(2.0, 1.0 / 12);
  frequencyBlockCopy.ftFirstBlockInMem = 200;
  frequencyBlockCopy.ftEndBlockInMem = 500;
  frequencyBlockCopy.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(300, sizeof(DetectedFrequencies)));
  setDetected(frequencyBlockCopy.ftDetected, 200, static_cast<float>(kTone));
  setDetected(TQCurrentTrack().ftDetected, 0, static_cast<float>(raised));

  const std::vector<uint8_t> recorded = readFile(workWave());
  const std::vector<double> before = samplesOf(recorded);
  ASSERT_TRUE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(0, kEditBlocks, {.frequencies = true}, 0.0f, -1, nullptr));
  const std::vector<uint8_t> file = readFile(workWave());
  const std::vector<double> after = samplesOf(file);
  EXPECT_TRUE(sameOutside(recorded, file, 200, 500));
  EXPECT_GT(amplitudeAt(after, kNoteFirst + 10, kNoteEnd - 10, raised), 0.8 * kToneAmp);
  EXPECT_LT(amplitudeAt(after, kNoteFirst + 10, kNoteEnd - 10, kTone), 0.1 * kToneAmp);
  EXPECT_NEAR(amplitudeAt(after, kNoteFirst + 10, kNoteEnd - 10, kAir), kAirAmp, 0.05 * kAirAmp);
  EXPECT_LT(largestDifference(before, after, 200, kNoteFirst - 10), 0.01 * kToneAmp);
  EXPECT_LT(largestDifference(before, after, kNoteEnd + 10, 500), 0.01 * kToneAmp);
}

// An edit of more than 511 blocks asks first: declined, the wave and the
// table stay as they were; accepted, the edit is made. An edit while the
// table is open elsewhere is refused.
TEST_F(HiresEdit, ALongEditGoesAheadOnlyWhenTheUserSaysSo) {
  const std::vector<uint8_t> recorded = readFile(workWave()), table = readFile(hiresData());
  struct Case {
    int answer;
    bool edited;
  } cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    Alert_ClearHistory();
    Alert_QueueAnswer(c.answer);
    EXPECT_EQ(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(50, 650, {}, 0.5f, -1, nullptr), c.edited)
        << "answer " << c.answer;
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0], message(3366));
    const std::vector<uint8_t> file = readFile(workWave());
    EXPECT_EQ(readFile(hiresData()) != table, c.edited) << "answer " << c.answer;
    EXPECT_TRUE(sameOutside(recorded, file, 50, 650));
    EXPECT_NEAR(amplitudeAt(samplesOf(file), kNoteFirst + 10, kNoteEnd - 10, kTone), c.edited ? kToneAmp / 2 : kToneAmp,
                0.05 * kToneAmp)
        << "answer " << c.answer;
  }

  writeFile(workWave(), recorded);
  ASSERT_EQ(openHiresFTFile(kFileAccessRead, false), 1);
  EXPECT_FALSE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(250, 450, {}, 0.5f, -1, nullptr));
  EXPECT_EQ(readFile(workWave()), recorded);
}

}  // namespace
