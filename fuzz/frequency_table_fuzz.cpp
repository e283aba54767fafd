// Fuzz target of the frequency-table file reader: any bytes are read as a
// ".ftb" file; reading never touches the song, and a file it accepts is
// installed into the current track and released again.
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_io/wave_loader.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/ftb_file.h"

namespace {

// Each input travels through a real file: it is written to the private folder, read into a local
// table object, and the raw bytes of tunewrightTracks are compared across the read. That
// comparison covers the records and the pointers in them, not the arrays they point to. An
// accepted table goes into the current track, so initialization must have added track 0 first. In
// seed mode that track is filled by hand and saved instead, and no input is run.
std::string trackBytes() {
  return std::string(reinterpret_cast<const char*>(&tunewrightTracks), sizeof tunewrightTracks);
}

// A track of three blocks with peaks and a detected entry, as the analysis
// leaves it, for the writer.
void buildAnalysedTrack() {
  TunewrightTrack& t = tunewrightTracks.track[0];
  const uint32_t n = 3;
  t.waveFormat = tWAVEFORMATEX{1, 1, 44100, 88200, 2, 16, 0, 0};
  t.sampleBlockDuration = static_cast<double>(256.0f / 44100.0f);
  t.sampleBlockSize = t.spectrumSize = 256;
  // Zeroed memory matters here: the peak loop appends at nEntries++, so each block's count must
  // start at 0.
  t.ftLoudest = static_cast<LoudestFrequencies*>(std::calloc(n, sizeof(LoudestFrequencies)));
  t.ftOriginalLoudest = static_cast<LoudestFrequencies*>(std::calloc(n, sizeof(LoudestFrequencies)));
  t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(n, sizeof(DetectedFrequencies)));
  t.ftEndBlockInMem = t.nSampleBlocks = n;
  gridBlock.nBlocksPerGrid = 32;
  const struct {
    uint32_t block;
    float f;
    uint8_t amp;
  } peaks[] = {{0, 440.0f, 200}, {2, 220.0f, 90}, {2, 660.0f, 40}};
  // Both lists get every peak, leaving block 0 with one entry, block 1 with none and block 2 with
  // two (220 and 660).
  for (const auto& p : peaks)
    for (LoudestFrequencies* lf : {&t.ftLoudest[p.block], &t.ftOriginalLoudest[p.block]})
      lf->entries[lf->nEntries++] = {p.f, p.f * g_TQLoghalfsemitone, p.amp, p.amp, 0, 0};
  t.ftDetected[1].nEntries = 1;
  t.ftDetected[1].entries[0] = {330.0f, 0.25f, 77};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  fuzz::StartEngine();
  TQAddTrack(0, {.keepFiles = true});
  g_TQCurrentTrack = 0;
  if (!fuzz::SeedFolder().empty()) {
    buildAnalysedTrack();
    const std::u16string wave = fuzz::ColonPathOf("song.wav");
    // The writer is given the wave's path and the table is collected as song.ftb beside it. It
    // must be copied out before the exit, which deletes the private folder.
    if (saveFrequencyTableFile(wave.c_str())) fuzz::WriteSeed("song.ftb", fuzz::ReadFile(fuzz::PathOf("song.ftb")));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.ftb");
  static const std::u16string path = fuzz::ColonPathOf("input.ftb");
  fuzz::WriteFile(posix, data, size);
  // Taken anew for each input, because installing an earlier accepted table may have altered the
  // track records.
  const std::string before = trackBytes();
  TQFrequencyTableFile file;
  const bool ok = readFrequencyTableFile(path.c_str(), &file);
  fuzz::Check(trackBytes() == before, "reading a frequency table changed the song");
  if (ok) {
    fuzz::Check(file.loudest.size() == file.fields.nSampleBlocks && file.detected.size() == file.fields.nSampleBlocks,
                "an accepted table whose block lists differ from its block count");
    if (installFrequencyTable(file)) TQCloseFTDataForTunewrightTrack(true);
  }
  Alert_ClearHistory();
  return 0;
}
