// Benchmark of making a score from a three-minute transcription of 600
// notes in two tracks, a piano on a grand staff and a melody on one stave:
// the filler notes, the layout attempts with every page's candidates and
// system fitting, the writing of the pages into the score's channels, and
// the clean-up afterwards. The song is notated by the rhythm stage once,
// before the timing starts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rhythm/stage/rhythm_stage.h"
#include "runtime/paths.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/generate/score_generation.h"
#include "song/engine.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

constexpr float kBar = 2.0f;    // 4/4 at 120 quarter notes a minute
constexpr unsigned kBars = 90;  // three minutes

void useTemporaryMusicPages() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "scorebench-XXXXXX").string();
  folder = mkdtemp(pattern.data());
  Filename_PosixToSemiPosix(folder.c_str(), MusicPagesPath, kPathMax);
  initialiseMusicPagesFolder(false);
}

void addNote(uint32_t track, float start, float length, uint8_t pitch) {
  appendPlainNote(track, start, start + length, pitch);
}

// Per bar the piano plays two quarter notes in the right hand and two half
// notes in the left, the melody two eighths and a quarter: 7 notes a bar,
// 600 notes in 86 bars of the three minutes.
void makeSong() {
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  freeTQSongMemory({.keepTempFiles = true});
  g_TQTempo = 120;
  for (uint32_t t = 0; t < 2; ++t) {
    TQAddTrack(t, {.keepFiles = true});
    TunewrightTrack& track = tunewrightTracks.track[t];
    track.sampleBlockDuration = 0.01;
    track.sampleBlockSize = 441;
    track.nSampleBlocks = 18500;
    track.timeSigNumerator = 4;
    track.timeSigDenominator = 4;
    track.nStaves = t == 0 ? 2 : 1;
    track.flags = 0x01;  // barlines on the tempo grid
  }
  unsigned notes = 0;
  for (unsigned b = 0; b < kBars && notes < 600; ++b) {
    const float s = b * kBar;
    addNote(0, s, 0.45f, static_cast<uint8_t>(72 + b % 5));
    addNote(0, s + 0.5f, 0.45f, static_cast<uint8_t>(74 + b % 3));
    addNote(0, s, 0.95f, static_cast<uint8_t>(48 + b % 7));
    addNote(0, s + 1.0f, 0.95f, static_cast<uint8_t>(45 + b % 4));
    addNote(1, s, 0.24f, static_cast<uint8_t>(67 + b % 5));
    addNote(1, s + 0.25f, 0.24f, static_cast<uint8_t>(69 + b % 4));
    addNote(1, s + 0.5f, 0.45f, static_cast<uint8_t>(71 + b % 3));
    notes += 7;
  }
  for (uint32_t t = 0; t < 2; ++t) {
    g_TQCurrentTrack = t;
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  }
  g_TQCurrentTrack = 0;
}

void BM_MakeScore(benchmark::State& state) {
  useTemporaryMusicPages();
  makeSong();
  for (auto _ : state) {
    outputSaved = true;  // no question about the score made before
    makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr);
    state.PauseTiming();
    state.counters["pages"] = NumPages;
    DeleteScore(-1, false);
    state.ResumeTiming();
  }
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_MakeScore)->Unit(benchmark::kMillisecond);

}  // namespace
