// Fuzz target of the Standard MIDI File import (LoadMIDIFile): any bytes are
// imported as a MIDI file over a song of two tracks; a refused file must
// leave the song in memory exactly as it was, and an imported one gives
// tracks whose notes lie inside them.
#include <string>

#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_song.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "song/midi_files.h"
#include "song/time_edits.h"
#include "song/waveview_calls_null.h"

namespace {

// The wave view pastes the blank time the note tracker asks for by adding
// it to the song, as the real one does.
struct TimeAddingWaveview : NullWaveviewCalls {
  int pasteTimeFromClipboard(float time, int, float duration, bool) override {
    return addTimeToSong(time, duration, false);
  }
  int pasteWavesFromClipboard(uint32_t, int, uint32_t) override { return 1; }
};

TimeAddingWaveview g_waveview;
std::string g_before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  fuzz::StartEngine();
  Waveview_InstallCalls(&g_waveview);
  fuzz::BuildSong();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own exports of the song: real time, real time with
    // bends and key pressure, and score timing.
    const std::u16string path = fuzz::ColonPathOf("seed.mid");
    const std::string posix = fuzz::PathOf("seed.mid");
    struct Seed {
      const char* name;
      bool scoreTiming, withBends;
    };
    for (const Seed& s : {Seed{"real-time.mid", false, false}, Seed{"bends.mid", false, true},
                          Seed{"score-timing.mid", true, false}}) {
      g_TQSaveTracks = 2;
      if (SaveTQMIDIFile(path.c_str(), {.scoreTiming = s.scoreTiming, .withBends = s.withBends}, 0, -1.0f, -1.0f))
        fuzz::WriteSeed(s.name, fuzz::ReadFile(posix));
    }
    std::exit(0);
  }
  g_before = fuzz::SongSnapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.mid");
  static const std::u16string path = fuzz::ColonPathOf("input.mid");
  fuzz::WriteFile(posix, data, size);
  const int loaded = LoadMIDIFile(path.c_str());
  Alert_ClearHistory();
  if (!loaded) {
    fuzz::Check(fuzz::SongSnapshot() == g_before, "a refused MIDI file changed the song in memory");
    return 0;
  }
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    const TunewrightTrack& tr = tunewrightTracks.track[t];
    const float end = static_cast<float>(tr.nSampleBlocks * tr.sampleBlockDuration);
    for (uint32_t i = 0; i < tr.nNotes; ++i)
      fuzz::Check(tr.notes[i].startTime <= tr.notes[i].endTime && tr.notes[i].endTime <= end + 0.001f,
                  "an imported note outside its track");
  }
  // The file was taken: put the song back for the next input.
  fuzz::BuildSong();
  g_before = fuzz::SongSnapshot();
  return 0;
}
