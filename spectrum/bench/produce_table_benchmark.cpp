// Benchmarks of producing the frequency table from 60 seconds of mono
// 44.1 kHz audio, reported as a multiple of real time ("x_realtime": seconds
// of audio analysed per second of wall time):
//   RipCutMonophonic   the full monophonic road: multi-resolution spectra of
//                      every grid, merged into high-resolution magnitudes,
//                      loudness-weighted log-frequency peaks and clean-up;
//   FFTWReference      the same double-precision FFTs (sizes and counts) run
//                      through FFTW directly, the floor the analysis cannot
//                      go below;
//   Polyphonic         the block bookkeeping of the mode in use.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "song/engine.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/produce_table.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

namespace {

constexpr double kSeconds = 60.0;
constexpr uint32_t kRate = 44100;

void FreshTrack(bool monophonic) {
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.waveFormat.formatTag = 1;
  t.waveFormat.channels = 1;
  t.waveFormat.samplesPerSec = kRate;
  t.waveFormat.bitsPerSample = 16;
  g_TQRawSamples = {};
  g_TQRawSamples.format = t.waveFormat;
  TQMonophonic = monophonic;
  g_TQRipCutMonophonic = monophonic;
  gMinimumFrequency = 82.5f;
  gMaximumFrequency = 5000.0f;
  initialiseFrequencyTable();
}

void ReleaseTrack() {
  TunewrightTrack& t = tunewrightTracks.track[0];
  std::free(t.ftLoudest), std::free(t.ftOriginalLoudest), std::free(t.ftDetected);
  std::free(t.sampleBlockDurations);
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  deinitialiseFrequencyTable();
}

// A melody of held harmonic tones with E samples of silence on either side.
std::vector<int16_t> Melody(uint32_t pad) {
  const uint32_t n = static_cast<uint32_t>(kSeconds * kRate);
  std::vector<int16_t> s(pad + n + 2 * pad + 65536, 0);
  const double notes[] = {220.0, 246.94, 261.63, 293.66, 329.63, 293.66, 261.63, 246.94};
  for (uint32_t i = 0; i < n; ++i) {
    const double f = notes[(i / (kRate / 2)) % 8];
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * f * h * t) / h;
    s[pad + i] = static_cast<int16_t>(6000 * v);
  }
  return s;
}

void RunAnalysis(benchmark::State& state, bool monophonic) {
  TQInstallEngineCalls();
  TQCalculateEquivalentLoudnessPowerRatios();
  TQCalculateFundamentalHarmonicsBoosters();
  FreshTrack(monophonic);
  const uint32_t pad = FTToWaveformDisplacementSamples();
  const std::vector<int16_t> audio = Melody(pad);
  const uint32_t total = static_cast<uint32_t>(kSeconds * kRate);
  ReleaseTrack();
  for (auto _ : state) {
    FreshTrack(monophonic);
    uint32_t sample = 0;
    while (sample < total) {
      g_TQRawSamples.data = audio.data() + sample;  // the read's samples, E before it
      g_TQRawSamples.nSamples = static_cast<uint32_t>(audio.size()) - sample;
      const uint32_t next = produceFrequencyTable(sample);
      if (next == 0xFFFFFFFFu || next <= sample) {
        state.SkipWithError("the read did not advance");
        break;
      }
      sample = next;
    }
    benchmark::DoNotOptimize(tunewrightTracks.track[0].nSampleBlocks);
    ReleaseTrack();
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RipCutMonophonic(benchmark::State& state) { RunAnalysis(state, true); }
void BM_Polyphonic(benchmark::State& state) { RunAnalysis(state, false); }

// The FFTs of the monophonic road for 60 s: per grid, at each level l,
// B / 2^l transforms of 2 N 2^l points.
void BM_FFTWReference(benchmark::State& state) {
  FreshTrack(true);
  const uint32_t n = tunewrightTracks.track[0].spectrumSize, b = gridBlock.nBlocksPerGrid, levels = gridBlock.nLevels;
  const uint32_t grids = static_cast<uint32_t>(kSeconds * kRate / (n * b)) + 1;
  ReleaseTrack();
  std::vector<fftw_plan> plans(levels);
  std::vector<fftw_complex*> in(levels), out(levels);
  for (uint32_t l = 0; l < levels; ++l) {
    const int size = static_cast<int>(2 * n) << l;
    in[l] = fftw_alloc_complex(size);
    out[l] = fftw_alloc_complex(size);
    for (int i = 0; i < size; ++i) in[l][i][0] = std::sin(0.01 * i), in[l][i][1] = 0;
    plans[l] = fftw_plan_dft_1d(size, in[l], out[l], FFTW_FORWARD, FFTW_ESTIMATE);
  }
  for (auto _ : state) {
    for (uint32_t g = 0; g < grids; ++g)
      for (uint32_t l = 0; l < levels; ++l)
        for (uint32_t s = 0; s < (b >> l); ++s) fftw_execute(plans[l]);
    benchmark::DoNotOptimize(out[0][1][0]);
  }
  for (uint32_t l = 0; l < levels; ++l) {
    fftw_destroy_plan(plans[l]);
    fftw_free(in[l]);
    fftw_free(out[l]);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RipCutMonophonic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTWReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyphonic)->Unit(benchmark::kMillisecond);
