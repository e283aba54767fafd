// Benchmark of the whole rhythm stage over a three-minute transcription of
// about 600 notes: barlines found by the threaded search, re-quantising,
// chords, voices, and every bar solved and written back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "rhythm/stage/rhythm_stage.h"
#include "song/engine.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

void makeSong(bool regular) {
  TQCreateEngineMutexes();
  TunewrightTrack& t = tunewrightTracks.track[0];
  std::free(t.notes);
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  g_TQTempo = 100;
  t.sampleBlockDuration = 0.01;
  t.sampleBlockSize = 441;
  t.nSampleBlocks = 18500;
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  t.nStaves = 1;
  t.flags = regular ? 0x01 : 0;
  // 600 notes at 100 bpm: a repeating bar of quarter, two eighths, quarter,
  // dotted quarter and eighth, with slight timing noise.
  const float pattern[] = {0, 0.6f, 0.9f, 1.2f, 1.8f, 2.7f};
  const float lengths[] = {0.55f, 0.28f, 0.28f, 0.55f, 0.85f, 0.28f};
  std::srand(7);
  for (unsigned i = 0; i < 600; ++i) {
    TQAddNote(0);
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    const float jitter = (std::rand() % 21 - 10) * 0.001f;
    const float s = (i / 6) * 2.4f + pattern[i % 6] + jitter + 0.5f;
    n.startTime = n.origStartTime = n.harmonicStartTime = s;
    n.endTime = n.origEndTime = n.harmonicEndTime = s + lengths[i % 6];
    n.purifiedStartTime = n.purifiedEndTime = -1;
    n.pitch[0].midiPitch = static_cast<uint8_t>(60 + (i * 5) % 12);
  }
}

void BM_RegularGridStage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    makeSong(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TQRhythm_ProcessNewNotes(0u, 0x400 | 0x800000));
  }
}
BENCHMARK(BM_RegularGridStage)->Unit(benchmark::kMillisecond);

void BM_SearchedBarlinesStage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    makeSong(false);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TQRhythm_ProcessNewNotes(0u, 0x800000));
  }
}
BENCHMARK(BM_SearchedBarlinesStage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
