// Opening a frequency-table file as a song (see frequency_table_open.h).
#include "song/frequency_table_open.h"

#include <cstring>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/engine.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/ftb_file.h"

namespace {

constexpr short kOpenStoredWaveQuestion = 1712;
constexpr short kDamagedTableFile = 1714;

}  // namespace

bool LoadFrequencyTableFile(const char16_t* path) {
  // The file is checked, and the user asked about the wave it names, before
  // anything of the song in memory is given up.
  TQFrequencyTableFile file;
  if (!readFrequencyTableFile(path, &file)) {
    if (path && File_Exists(path)) Msgs_Report(0, kDamagedTableFile, path);
    return false;
  }
  if (Msgs_ReportErrorR(kOpenStoredWaveQuestion, file.wavePath.data()) != 1) return false;
  if (!LoadWaveformFilePre(true)) return false;
  const bool waveLoaded = LoadWaveformFile(file.wavePath.data()) == 1;
  // The loader analyses the wave on its own thread, which writes the very
  // track the table goes into: that analysis is stopped and waited for
  // (the main thread's hand-offs still run) before the table is installed.
  if (waveLoaded) {
    g_TQStopOpeningWaveImmediately = true;
    while (TQWaveLoadInProgress()) {
      tb::RunCurrentEventLoop(0);
      NTSleep(1);
    }
  }
  if (!waveLoaded && !g_TQTeaching) return false;
  std::memcpy(waveFile, file.wavePath.data(), file.wavePath.size() * sizeof(char16_t));
  if (!installFrequencyTable(file)) return false;
  if (!g_TQTeaching) tunewrightWave();
  return true;
}
