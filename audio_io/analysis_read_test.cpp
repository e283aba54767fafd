// The monophonic road of reading new audio into the analysis: a short sung
// melody loaded as a wave becomes the frequency table's one pitch per block
// and then notes, through the analysis thread's reads.
#include "audio_io/analysis_read.h"

#include <cmath>
#include <vector>

#include "audio_io/analysis_seams.h"
#include "audio_io/audio_test_support.h"
#include "song/seams.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/cut_away.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"
#include "spectrum/test_models.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kRate = 44100;

class MonophonicReadTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        TQCalculateEquivalentLoudnessPowerRatios();
        TQCalculateFundamentalHarmonicsBoosters();
        saved_ = {gMinimumFrequency, gMaximumFrequency, gPreferredFFTSampleDuration, g_TQSemitoneDivisions};
        TQMonophonic = true;
        gMinimumFrequency = 82.5f;
        gMaximumFrequency = 5000.0f;
        gPreferredFFTSampleDuration = 0.03125f;
        g_TQSemitoneDivisions = 2.0f;
        g_TQUIForScoring = false;
        models.Instrument(52, 40, 84, 4);  // a voice ("choir aahs"), four partials
    }
    void TearDown() override {
        AudioTest::TearDown();
        TQMonophonic = false;
        g_TQRipCutMonophonic = false;
        gMinimumFrequency = saved_[0];
        gMaximumFrequency = saved_[1];
        gPreferredFFTSampleDuration = saved_[2];
        g_TQSemitoneDivisions = saved_[3];
        clearBasicFFTSpectrum(true);
        freeUnCutAwayHarmonics();
    }

    // Notes of `seconds` each with four harmonics, between short silences.
    std::vector<double> melody(const std::vector<int>& pitches, double seconds) {
        const uint32_t pad = kRate / 4, each = static_cast<uint32_t>(seconds * kRate);
        std::vector<double> s(2 * pad + each * pitches.size(), 0.0);
        for (std::size_t n = 0; n < pitches.size(); ++n) {
            const double f = 440.0 * std::pow(2.0, (pitches[n] - 69) / 12.0);
            for (uint32_t i = 0; i < each; ++i) {
                double v = 0;
                for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * f * h * i / kRate) / h;
                s[pad + n * each + i] = std::lround(6000 * v);
            }
        }
        return s;
    }

    // Loads the wave with the rip-cut spectra on (the loader itself clears
    // the flag), holding the first read back until the flag is set.
    void load(const std::vector<double>& samples) {
        const std::u16string path = writeWave("voice.wav", WaveSpec{1, 1, kRate, 16}, samples);
        {
            NTLockGuard hold(TQWaveProcessingMutex);
            ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
            g_TQRipCutMonophonic = true;
        }
        ASSERT_TRUE(waitForLoad(60.0));
    }

    std::vector<uint8_t> pitches() {
        std::vector<uint8_t> out;
        const TunewrightTrack& t = TQCurrentTrack();
        for (uint32_t i = 0; i < t.nNotes; ++i) out.push_back(t.notes[i].pitch[0].midiPitch);
        return out;
    }

    TestModels models;
    std::array<float, 4> saved_{};
};

TEST_F(MonophonicReadTest, FindsTheNotesOfASungMelody) {
    const std::vector<int> tune = {60, 64, 62, 67, 60};
    load(melody(tune, 0.5));
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(pitches(), std::vector<uint8_t>(tune.begin(), tune.end()));
    const TunewrightTrack& t = TQCurrentTrack();
    for (uint32_t i = 0; i < t.nNotes && i < tune.size(); ++i) {
        SCOPED_TRACE(i);
        // Each note within a couple of blocks of where it was sung.
        EXPECT_NEAR(t.notes[i].startTime, 0.25 + 0.5 * i, 3 * t.sampleBlockDuration);
        const double cents = 1200 * std::log2(t.notes[i].pitch[0].frequency / (440.0 * std::pow(2.0, (tune[i] - 69) / 12.0)));
        EXPECT_NEAR(cents, 0.0, 10.0);
    }
    // The last detection reached the end of the analysed blocks.
    EXPECT_EQ(g_TQLastTunewrightedSample, t.nSampleBlocks * t.sampleBlockSize);
    EXPECT_GT(t.nSampleBlocks * t.sampleBlockDuration, 2.75);
}

}  // namespace
