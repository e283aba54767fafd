// The song render: a 3-minute song of 600 notes rendered off-line (it must
// run at least ten times faster than real time), and one live buffer of
// about 1/8 s of a 5-track song (it must be filled in well under 30 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/playback.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/test_groups.h"
#include "song/engine.h"
#include "song/note_blocks.h"
#include "song/plain_note.h"
#include "song/sample_blocks.h"
#include "song/track_storage.h"

namespace {

constexpr uint32_t kRate = 44100, kBlock = 256;
constexpr double kSongSeconds = 180;
constexpr int kNotes = 600, kHarmonics = 8;

// A song of `tracks` tracks, each with kNotes notes of 8 harmonics with
// stored phases spread over three minutes.
void buildSong(uint32_t tracks) {
  const auto blocks = static_cast<uint32_t>(kSongSeconds * kRate / kBlock);
  TunewrightTrack& first = oneTrackSongAt(kRate, kBlock, blocks);
  first.waveOwner = 0;
  tunewrightTracks.nTracks = tracks;
  for (uint32_t t = 1; t < tracks; ++t) tunewrightTracks.track[t] = first;
  for (uint32_t t = 0; t < tracks; ++t) {
    tunewrightTracks.track[t].notes = nullptr;
    tunewrightTracks.track[t].nNotes = tunewrightTracks.track[t].nNotesAllocated = 0;
    for (auto& s : tunewrightTracks.track[t].instrumentState) s.playbackVolume = 255;
  }
  g_TQCurrentTrack = 0;
  TQSetupWavePlaybackFormatForTrack();
  const double span = kSongSeconds / kNotes;
  for (uint32_t t = 0; t < tracks; ++t) {
    for (int i = 0; i < kNotes; ++i) {
      const auto start = static_cast<float>(i * span), end = static_cast<float>((i + 0.9) * span);
      NotesFound* n = appendPlainNote(t, start, end, 57);
      if (!n) std::abort();
      const auto length = static_cast<int32_t>(sampleBlockFromTime(end) - sampleBlockFromTime(start));
      auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
      *g = makeTestGroup(0, length, kHarmonics);
      const double f = 220.0 * std::pow(2.0, ((i * 7 + static_cast<int>(t) * 3) % 24) / 12.0);
      for (int32_t b = 0; b < length; ++b) {
        g->frequency[b] = static_cast<float>(f);
        for (int h = 0; h < kHarmonics; ++h) {
          amp(*g, h, b) = static_cast<uint16_t>(4000 / (h + 1));
          setHarmonicBlockPhase(g, h, b, TQ2PIAngleRange(b * 2 * M_PI * f * (h + 1) * kBlock / kRate), 0);
        }
      }
      n->pitch[0].harmonicGroup = g;
    }
  }
}

void Prepare(uint32_t tracks) {
  static bool ready = false;
  if (!ready) {
    TQCreateEngineMutexes();
    TQCreate16BitSineTable();
    ready = true;
  }
  freeTQSongMemory({.keepTempFiles = true});
  buildSong(tracks);
}

void BM_OfflineRenderOfAThreeMinuteSong(benchmark::State& state) {
  Prepare(1);
  const uint32_t blocks = TQCurrentTrack().nSampleBlocks;
  std::vector<float> out(static_cast<size_t>(playbackSampleFromHarmonicGroupSampleBlock(blocks, 0, 1.0)));
  for (auto _ : state) {
    superimposeWaveWithSelectedTQNotes(out.data(), 0, blocks, 1, {.currentTrackOnly = true});
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["song_seconds"] = kSongSeconds;
  state.counters["times_real_time"] =
      benchmark::Counter(kSongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_OfflineRenderOfAThreeMinuteSong)->Unit(benchmark::kMillisecond)->UseRealTime();

// One live buffer: 21 blocks (5376 samples, 1/8 s) plus the filter margin
// on both sides, mid-song, of all five tracks.
void BM_LiveBufferOfAFiveTrackSong(benchmark::State& state) {
  Prepare(5);
  const uint32_t first = 5000, end = first + 21, margin = 8;
  std::vector<float> out(
      static_cast<size_t>(playbackSampleFromHarmonicGroupSampleBlock(end + margin, first - margin, 1.0)));
  for (auto _ : state) {
    superimposeWaveWithSelectedTQNotes(out.data(), first - margin, end + margin, 1, {.live = true});
    benchmark::DoNotOptimize(out.data());
  }
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_LiveBufferOfAFiveTrackSong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
