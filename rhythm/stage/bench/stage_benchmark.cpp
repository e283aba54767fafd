// Benchmark of the whole rhythm stage over a three-minute transcription of
// about 600 notes: barlines placed on the tempo grid, by the bar-length
// predictor or by the threaded search, then re-quantising, chords, voices,
// and every bar solved and written back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rhythm/stage/rhythm_stage.h"
#include "song/engine.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

// Track flags: 0x01 barlines on the tempo grid, 0x10 from the bar-length
// predictor, 0 searched.
void makeSong(std::uint8_t flags) {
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
  t.flags = flags;
  // 600 notes in three minutes at 100 bpm: 75 bars of two eighths, a
  // quarter, an eighth, two sixteenths and two eighths, with slight timing
  // noise.
  const float pattern[] = {0, 0.3f, 0.6f, 1.2f, 1.5f, 1.65f, 1.8f, 2.1f};
  const float lengths[] = {0.28f, 0.28f, 0.55f, 0.28f, 0.14f, 0.14f, 0.28f, 0.28f};
  std::srand(7);
  for (unsigned i = 0; i < 600; ++i) {
    TQAddNote(0);
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    const float jitter = (std::rand() % 21 - 10) * 0.001f;
    const float s = (i / 8) * 2.4f + pattern[i % 8] + jitter + 0.5f;
    n.startTime = n.origStartTime = n.harmonicStartTime = s;
    n.endTime = n.origEndTime = n.harmonicEndTime = s + lengths[i % 8];
    n.purifiedStartTime = n.purifiedEndTime = -1;
    n.pitch[0].midiPitch = static_cast<uint8_t>(60 + (i * 5) % 12);
  }
  // As the analysis hands notes over: in start order, with their chords.
  ensureTQNotesInChronologicalOrder(0, {.assignChords = true});
}

// New notes from the first on, with the track's flags and the options the
// analysis passes.
void BM_Stage(benchmark::State& state, std::uint8_t flags, unsigned options) {
  for (auto _ : state) {
    state.PauseTiming();
    makeSong(flags);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TQRhythm_ProcessNewNotes(0u, options));
  }
}
BENCHMARK_CAPTURE(BM_Stage, RegularGrid, 0x01, 0x400 | 0x800000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stage, PredictedBarlines, 0x10, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stage, SearchedBarlines, 0, 0x800000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
