// Speed of the song's undo ring on a track of 200 bars and 600 notes, each
// with a harmonic group: storing one step before a one-note edit, and an
// undo (which first stores the present state with every group, then reads
// the previous step back and reattaches the groups).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/selection.h"
#include "song/track_storage.h"
#include "waveview/song_calls.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"

namespace {

// The engine at its start values with a song of 600 notes, in a fresh data
// folder.
class LargeSong {
 public:
  LargeSong() {
    TQInstallEngineCalls();
    TQCreateEngineMutexes();
    TQInstallWaveviewCalls();
    freeTQSongMemory({.keepTempFiles = true});
    TQResetSongModelState();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/undobench-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) folder_ = buf.data();
    Filename_PosixToSemiPosix(folder_.c_str(), MusicPagesPath, kPathMax);
    initialiseMusicPagesFolder(false);
    resetTQUndoBuffer();
    undo_test::buildSong(600, 0, 200);
  }
  ~LargeSong() {
    resetTQUndoBuffer();
    freeTQSongMemory({.keepTempFiles = true});
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

void BM_StoreUndoStep(benchmark::State& state) {
  LargeSong song;
  for (auto _ : state) {
    TQundonoteslist list;
    initNotesList(&list, 0u, 300u);
    benchmark::DoNotOptimize(updateTQUndoBuffer(&list));
    currTQUndoStored = false;
  }
}
BENCHMARK(BM_StoreUndoStep)->Unit(benchmark::kMillisecond);

void BM_UndoAfterAnEdit(benchmark::State& state) {
  LargeSong song;
  for (auto _ : state) {
    state.PauseTiming();
    TQundonoteslist list;
    initNotesList(&list, 0u, 300u);
    updateTQUndoBuffer(&list);
    tunewrightTracks.track[0].notes[300].startTime += 0.01f;
    currTQUndoStored = false;
    state.ResumeTiming();
    undoTQUndoBuffer(false);
  }
}
BENCHMARK(BM_UndoAfterAnEdit)->Unit(benchmark::kMillisecond);

}  // namespace
