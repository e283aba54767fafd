// Benchmark of drawing a dense page of a piano score: a grand staff of
// sixteenth notes in both hands, made into a score once before the timing
// starts, then page 1 drawn through the page walk into an off-screen port
// at zoom 1.33, and laid out by the measuring pass that paints nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/toolbox/qd_gworld.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/graphics/colours.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/generate/score_generation.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk.h"
#include "score/render/renderer_state.h"
#include "song/engine.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

using R = CScoreRenderer;
constexpr int kBenchPortW = 1200, kBenchPortH = 1700;

void useTemporaryMusicPages() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "drawbench-XXXXXX").string();
  folder = mkdtemp(pattern.data());
  Filename_PosixToSemiPosix(folder.c_str(), MusicPagesPath, kPathMax);
  initialiseMusicPagesFolder(false);
}

void addNote(float start, float length, uint8_t pitch, uint8_t stave) {
  appendPlainNote(0, start, start + length, pitch, stave);
}

// A piano of 24 bars at 120: sixteenths in the right hand, eighths in the
// left; made into a score.
void makeScore() {
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  freeTQSongMemory({.keepTempFiles = true});
  g_TQTempo = 120;
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& track = tunewrightTracks.track[0];
  track.sampleBlockDuration = 0.01;
  track.sampleBlockSize = 441;
  track.nSampleBlocks = 6000;
  track.timeSigNumerator = 4;
  track.timeSigDenominator = 4;
  track.nStaves = 2;
  track.flags = 0x01;  // barlines on the tempo grid
  for (unsigned b = 0; b < 24; ++b) {
    const float s = b * 2.0f;
    for (unsigned k = 0; k < 16; ++k) addNote(s + k * 0.125f, 0.1f, static_cast<uint8_t>(72 + (b + k) % 12), 0);
    for (unsigned k = 0; k < 8; ++k) addNote(s + k * 0.25f, 0.2f, static_cast<uint8_t>(43 + (b + k) % 10), 1);
  }
  g_TQCurrentTrack = 0;
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  outputSaved = true;
  makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr);
  CurrentPage = 1;
}

struct BenchWorld {
  tb::GWorldPtr world = nullptr;
  BenchWorld() {
    const tb::Rect bounds{0, 0, kBenchPortH, kBenchPortW};
    tb::NewGWorld(&world, 32, &bounds);
    tb::SetGWorld(world, nullptr);
    GlobalDC = world;
    CMusicFont::InitSymbols();
    R::m_OutimageHeight1To1 = kNoOutimageStrip;
    R::SetAbsoluteZoomFactor(1.33, false);
    setOutputSize(true);
  }
  ~BenchWorld() {
    CMusicFont::DeleteSymbols();
    tb::DisposeGWorld(world);
  }
  void draw(bool measure) {
    BlankDraw = measure;
    tb::Rect rect{0, 0, kBenchPortH, kBenchPortW};
    RedrawOutput(0, 0, nullptr, &rect, false, nullptr);
    BlankDraw = false;
  }
};

void BM_DrawDensePage(benchmark::State& state) {
  useTemporaryMusicPages();
  makeScore();
  BenchWorld world;
  for (auto _ : state) world.draw(false);
  state.counters["records"] = ndrawndata;
  state.counters["pages"] = NumPages;
}
BENCHMARK(BM_DrawDensePage)->Unit(benchmark::kMillisecond);

void BM_MeasureDensePage(benchmark::State& state) {
  useTemporaryMusicPages();
  makeScore();
  BenchWorld world;
  for (auto _ : state) world.draw(true);
  state.counters["records"] = ndrawndata;
}
BENCHMARK(BM_MeasureDensePage)->Unit(benchmark::kMillisecond);

}  // namespace
