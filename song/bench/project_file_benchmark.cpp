// Speed of saving and loading a project of 5 tracks x 5000 notes, each note
// with a harmonic group of 24 blocks and 6 harmonics.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/paths.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/project_file.h"
#include "song/track_storage.h"

namespace {

// Times the writing and reading of a large made-up project of 25,000 notes. Each benchmark
// prepares the shared folder, builds the song in the global track table outside the timed loop,
// and frees it at the end. Loading needs a file on disc, so that benchmark first saves the song it
// built.
constexpr uint32_t kTracks = 5;
constexpr uint32_t kNotes = 5000;

// Doubles as the mark that the set-up has been done: empty means not yet.
std::string g_folder;

// The library may call a benchmark function several times while it settles the iteration count, so
// the set-up has to run once per process.
void prepareFolder() {
  if (!g_folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "songbench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
  g_folder = mkdtemp(pattern.data());
  Filename_PosixToSemiPosix(g_folder.c_str(), MusicPagesPath, kPathMax);
  initialiseMusicPagesFolder(false);
  TQCreateEngineMutexes();
}

// The zeroed group is handed to a note's pitch, and nothing in this code frees it directly.
HarmonicGroup* makeGroup(uint32_t seed) {
  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  allocateHarmonicGroupMemory(g, 24, false, 1, 6, 0);
  g->startBlock = 0;
  g->endBlock = 24;
  g->nHarmonics = 6;
  for (auto& c : g->candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  // The seed shifts the values between 200 and 249, so neighbouring notes differ: seed 40 starts
  // at 240 and wraps to 200 at block 10.
  for (int i = 0; i < 24; ++i) g->frequency[i] = g->centre[i] = 200.0f + static_cast<float>((seed + i) % 50);
  for (int h = 0; h < 6; ++h) {
    g->harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
    // The largest value is 4000 + 23 x 7 = 4161, which fits 16 bits.
    for (int i = 0; i < 24; ++i) g->harmonics[h]->amplitudes[i] = static_cast<uint16_t>(4000 / (h + 1) + i * 7);
  }
  return g;
}

void buildSong() {
  freeTQSongMemory({.keepTempFiles = true});
  for (uint32_t t = 0; t < kTracks; ++t) {
    TQAddTrack(t, {.keepFiles = true});
    TunewrightTrack& tr = tunewrightTracks.track[t];
    tr.sampleBlockDuration = 0.0058;
    // 200,000 blocks of 5.8 ms are 1,160 s, enough for the last note, which ends at 999.95 s.
    tr.nSampleBlocks = 200000;
    // The count is set before the loop writes to notes[i].
    TQSetNumNotes(t, kNotes);
    for (uint32_t i = 0; i < kNotes; ++i) {
      NotesFound& n = tr.notes[i];
      setDefaultNoteProperties(&n, 1);
      // The defaults come first and are then overwritten. A note every 0.2 s puts five in each
      // one-second bar.
      n.startTime = n.harmonicStartTime = n.origStartTime = n.purifiedStartTime = i * 0.2f;
      n.endTime = n.harmonicEndTime = n.origEndTime = n.purifiedEndTime = i * 0.2f + 0.15f;
      n.pitch[0].frequency = 220.0f;
      n.pitch[0].midiPitch = 57;
      n.pitch[0].harmonicGroup = makeGroup(i);
      n.notation.noteCount = 1;
      n.notation.notes[0].valueCode = 5;
    }
    tr.nBarlines = 1000;
    for (uint32_t b = 0; b < tr.nBarlines; ++b) tr.barlineTime[b] = b * 1.0f;
  }
}

std::u16string projectPath() {
  char16_t out[kPathMax];
  Filename_PosixToSemiPosix((g_folder + "/bench.ttw").c_str(), out, kPathMax);
  return out;
}

void BM_SaveProject(benchmark::State& state) {
  prepareFolder();
  buildSong();
  const std::u16string path = projectPath();
  for (auto _ : state) benchmark::DoNotOptimize(SaveTQTTWFile(path.c_str(), {}, -1));
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
  prepareFolder();
  buildSong();
  const std::u16string path = projectPath();
  SaveTQTTWFile(path.c_str(), {}, -1);
  for (auto _ : state) benchmark::DoNotOptimize(LoadTTWFile(path.c_str(), {.keepTempFiles = true}));
  // Looks at the outcome after the timed loop, so it reflects the last load.
  if (g_TQLastProjectMessage != 0 || tunewrightTracks.track[4].nNotes != kNotes) state.SkipWithError("load failed");
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace
