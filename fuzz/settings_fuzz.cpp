// Fuzz target of the settings reader: any bytes are the settings file; the
// engine's two loaders read it, and every value they keep must fit what the
// program can use (a refused value keeps its default).
#include <string>

#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/preferences.h"
#include "runtime/settings.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  fuzz::StartEngine();
  TQAddTrack(0, {.keepFiles = true});
  if (!fuzz::SeedFolder().empty()) {
    // The settings as the program writes them: its defaults, then a
    // changed time signature and meter.
    loadTQChoices();
    loadTQGChoices();
    saveTQChoices();
    updateTQGChoices();
    fuzz::WriteSeed("defaults.ini", fuzz::ReadFile(prefs::DomainPath()));
    TQCurrentTrack().timeSigNumerator = 6;
    TQCurrentTrack().timeSigDenominator = 8;
    TQCurrentTrack().commonTimeSymbol = 1;
    g_TQMeterAnchor = 3;
    saveTQChoices();
    updateTQGChoices();
    fuzz::WriteSeed("six-eight.ini", fuzz::ReadFile(prefs::DomainPath()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = prefs::DomainPath();
  fuzz::WriteFile(path, data, size);
  prefs::ReloadForTesting();
  loadTQChoices();
  loadTQGChoices();
  const TunewrightTrack& t = TQCurrentTrack();
  fuzz::Check(t.timeSigNumerator >= 1 && t.timeSigDenominator >= 1, "a time signature of no beats or no beat length");
  fuzz::Check(g_TQMetronomeTempo >= 30, "a metronome tempo below 30");
  fuzz::Check(g_TQNoteMode <= 8 && g_TQScaleMode <= 32, "a note or scale mode out of range");
  fuzz::Check(g_TQMeterAnchor <= 3, "a meter corner that does not exist");
  return 0;
}
