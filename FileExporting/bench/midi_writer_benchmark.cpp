// Benchmarks of a 20-page, 11-stave score: every page two systems of four
// bars on each stave, each bar eight quavers (two-note chords on every
// other stave, a tie across each barline of the first stave) and a
// repeated system on every page. Writing its MIDI file as Save writes it
// with repeats unrolled, and Play from its first page up to the first
// buffer the synthesiser renders (SoundFont already loaded, in-memory
// sound output).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileExporting/midi_writer.h"
#include "FileExporting/recorded_lengths.h"
#include "FileExporting/score_playback_calls_null.h"
#include "FileExporting/score_player.h"
#include "platform/audio_output.h"
#include "platform/midi_file_player.h"
#include "platform/midi_synth.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_channels.h"

namespace {

constexpr int kPages = 20;
constexpr int kStaves = 11;
constexpr int kSystemsPerPage = 2;
constexpr int kBarsPerSystem = 4;
constexpr int kQuaversPerBar = 8;
constexpr uint8_t kQuaverCode = 4;
// The barline type sits from bit 3 up, so a start repeat is 0x10 and an end repeat 0x18; both stay
// below 0x80, where the structural markers begin.
constexpr uint8_t kBarline = 0x00, kStartRepeat = 2 << 3, kEndRepeat = 3 << 3;
constexpr uint8_t kEndOfSystem = 0x80, kEndOfPage = 0x88, kEndOfScore = 0x90;

const char16_t* const kInstruments[kStaves] = {u"Flute", u"Oboe",  u"Clarinet", u"Bassoon", u"Horn",       u"Trumpet",
                                               u"Violin", u"Violin", u"Viola",   u"Cello",   u"Contrabass"};

std::vector<uint8_t> staveRecords(int stave) {
  std::vector<uint8_t> r;
  auto quaver = [&](int position, bool chord, bool tie) {
    const int heads = chord ? 2 : 1;
    // A note record is five bytes and then one byte a head: a two-note chord opens with (2 << 3) |
    // 4 = 20 and takes seven bytes. The head count must agree with the positions pushed below, or
    // a walk would lose its place.
    r.insert(r.end(), {static_cast<uint8_t>((heads << 3) | 4), static_cast<uint8_t>(kQuaverCode << 2), 0, 0, 0});
    r.push_back(static_cast<uint8_t>(position));
    if (chord) r.push_back(static_cast<uint8_t>(position + 2));
    if (tie) r.insert(r.end(), {(2 << 3) | 6, 0, 0, 0, 0});
  };
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystemsPerPage; ++system) {
      const bool repeated = system == 1;
      if (repeated) r.push_back(kStartRepeat);
      for (int bar = 0; bar < kBarsPerSystem; ++bar) {
        // Positions run from 8 to 16: q 7, bar 3 and stave 2 give 8 + 12 % 9 = 11, and the chord's
        // second head is at 13.
        for (int q = 0; q < kQuaversPerBar; ++q)
          quaver(8 + (q + bar + stave) % 9, stave % 2 == 0, stave == 1 && q == kQuaversPerBar - 1);
        // The end repeat closes the last bar of the second system and pairs with the start repeat
        // pushed before that system's first bar.
        r.push_back(repeated && bar == kBarsPerSystem - 1 ? kEndRepeat : kBarline);
      }
      r.push_back(kEndOfSystem);
    }
    r.push_back(kEndOfPage);
  }
  r.push_back(kEndOfScore);
  return r;
}

void buildScore() {
  CurrentScoreVersion = 5;
  // Every channel slot is emptied first, so that no stave of an earlier score stays behind;
  // setPageStats runs last, once the new channels are filled.
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  for (int s = 0; s <= kStaves; ++s) {
    const std::vector<uint8_t> bytes =
        s == 0 ? std::vector<uint8_t>{kEndOfSystem, kEndOfPage, kEndOfScore} : staveRecords(s);
    MoreManMem(s, static_cast<int>(bytes.size()) + 16);
    std::copy(bytes.begin(), bytes.end(), manuscriptArea[s]);
    manuscriptPtr[s] = static_cast<int32_t>(bytes.size());
    if (s > 0) {
      Uni_strncpy(StaveInstrument[s], kInstruments[s - 1], kInstrumentNameUnits);
      StaveNumLines[s] = 5;
    }
  }
  setPageStats();
}

// Lives at file scope because both benchmarks install its address, which must stay valid after
// either of them returns.
NoRecordedLengths g_noRecordedLengths;

// Setup stays outside the loop, so the time measured is that of SaveMIDIFile, which writes to the
// same path in each iteration.
void BM_WriteTwentyPageElevenStaveScore(benchmark::State& state) {
  Res_Load();
  MIDIWriter_InstallRecordedLengths(&g_noRecordedLengths);
  buildScore();
  OptimiseMIDIForPlayback = true;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-midi-writer-bench";
  std::filesystem::create_directories(dir);
  char16_t path[kPathMax] = {};
  Filename_PosixToSemiPosix((dir / "Score.mid").c_str(), path, kPathMax);
  for (auto _ : state) {
    if (!SaveMIDIFile(path, nullptr, nullptr, nullptr, false)) {
      state.SkipWithError("the MIDI file was not written");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "Score.mid"));
  state.counters["pages"] = NumPages;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteTwentyPageElevenStaveScore)->Unit(benchmark::kMillisecond);

// Playback that can be heard, with a clock that lets every play command
// through.
class BenchPlaybackCalls : public NullScorePlaybackCalls {
 public:
  bool canPlayback() override { return true; }
  // Each call moves the clock on by 100 whatever the real time: the first returns 1100, the next
  // 1200.
  int64_t now() override { return clock += 100; }
  int64_t clock = 1000;
};

void BM_PlayMIDIToTheFirstRenderedBuffer(benchmark::State& state) {
  Res_Load();
  MIDIWriter_InstallRecordedLengths(&g_noRecordedLengths);
  std::string error;
  if (!midi_file_player::LoadSynth(midisynth::kDefaultSoundFont, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  audio_output::UseOutput(audio_output::Output::kMemory);
  buildScore();
  CurrentPage = 1;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tw-score-player-bench";
  std::filesystem::create_directories(dir);
  Filename_PosixToSemiPosix(dir.c_str(), MusicPagesPath, kPathMax);
  BenchPlaybackCalls calls;
  // The installed pointer refers to a local object, so it is taken out again after the loop, which
  // a failed iteration also reaches through its break.
  ScorePlayback_InstallCalls(&calls);
  for (auto _ : state) {
    PlayMIDI();
    // This test must come before the wait: if nothing is playing, the frame count could stay at 0
    // and the loop below would spin for ever.
    if (!PlayingMIDI(false)) {
      state.SkipWithError("the score did not play");
      break;
    }
    while (midi_file_player::FramesRendered() == 0) std::this_thread::yield();
    // Stopping is kept out of the measured time, and it lets the next iteration start playback
    // afresh.
    state.PauseTiming();
    StopMIDI();
    state.ResumeTiming();
  }
  ScorePlayback_InstallCalls(nullptr);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlayMIDIToTheFirstRenderedBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
