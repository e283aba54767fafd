// Benchmark of the polyphonic analysis of four seconds of mono 44.1 kHz
// audio (a held tone under a melody: the two notes a loaded file seeks), grid by grid as the analysis thread
// runs it: the frequency table, the dominant-harmonic search with its
// fundamental workers, the slices, and the groups and notes formed from
// them. The arguments are the number of processor cores the analysis may
// assume and the notes sought at once: two, as for every loaded file (at
// most two workers then), or four, where the workers follow the cores.
// "x_realtime" is seconds of audio analysed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio_io/analysis_driver.h"
#include "harmonics/loaded_wave_track.h"
#include "pitch/dominant_search.h"
#include "runtime/threads/threads.h"
#include "song/engine.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/produce_table.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

namespace {

constexpr double kSeconds = 4.0;
constexpr uint32_t kRate = 44100;

void FreshTrack(int32_t notes) {
  freshLoadedWaveAnalysis(kRate, notes);
  g_TQCheckForNewNotesWhenFull = false;
}

// A held A3 (with C#4 and E4 above it for more than two notes) under a
// melody of eighth notes, with pad samples of silence before and after.
std::vector<int16_t> Music(uint32_t pad, bool chord) {
  const uint32_t n = static_cast<uint32_t>(kSeconds * kRate);
  std::vector<int16_t> s(pad + n + 2 * pad + 65536, 0);
  const double melody[] = {659.26, 587.33, 523.25, 587.33, 659.26, 659.26, 659.26, 587.33};
  for (uint32_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = melody[(i / (kRate / 4)) % 8];
    double v = 0;
    for (int h = 1; h <= 5; ++h) {
      v += (std::sin(2 * M_PI * 220.0 * h * t) + std::sin(2 * M_PI * f * h * t)) / h;
      if (chord) v += (std::sin(2 * M_PI * 277.18 * h * t) + std::sin(2 * M_PI * 329.63 * h * t)) / h;
    }
    s[pad + i] = static_cast<int16_t>((chord ? 2500 : 4000) * v);
  }
  return s;
}

void BM_PolyphonicAnalysis(benchmark::State& state) {
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  if (!g_TQ16BitSine) TQCreate16BitSineTable();
  TQCalculateEquivalentLoudnessPowerRatios();
  TQCalculateFundamentalHarmonicsBoosters();
  const int32_t notesSought = static_cast<int32_t>(state.range(1));
  FreshTrack(notesSought);
  const uint32_t pad = FTToWaveformDisplacementSamples();
  const std::vector<int16_t> audio = Music(pad, notesSought > 2);
  const uint32_t total = static_cast<uint32_t>(kSeconds * kRate);
  const uint32_t savedCores = g_NumberOfProcessorCores;
  g_NumberOfProcessorCores = static_cast<uint32_t>(state.range(0));
  uint32_t notes = 0;
  for (auto _ : state) {
    FreshTrack(notesSought);
    g_TQFirstGridBlock = true;
    const uint32_t N = TQCurrentTrack().sampleBlockSize;
    uint32_t sample = 0;
    while (sample < total) {
      g_TQRawSamples.data = audio.data() + sample;  // the read's samples, pad before it
      g_TQRawSamples.nSamples = static_cast<uint32_t>(audio.size()) - sample;
      g_TQRawSamples.sampleOffset = sample - pad;  // modulo 2^32 on the first read
      const uint32_t next = analyseFrequencyTableRead(sample);
      if (next == kTQFrequencyTableFailed || next <= sample) {
        state.SkipWithError("the read did not advance");
        break;
      }
      createHarmonicGroupSlicesFromHiresGridBlock(next >= total, sample / N);
      sample = next;
    }
    TQFinishGridAnalysis();
    notes = TQCurrentTrack().nNotes;
  }
  g_NumberOfProcessorCores = savedCores;
  state.counters["notes"] = notes;
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PolyphonicAnalysis)
    ->ArgNames({"cores", "notes"})
    ->ArgsProduct({{1, 2, static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency()))}, {2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
