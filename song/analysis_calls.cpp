// analysis_calls.cpp - connects the harmonic groups and instrument
// recognition to the engine layers above them (see TQInstallEngineCalls in
// song/engine.h). Each of them declares what it asks of the layers above it
// as an interface; the implementations here forward to the real entry
// points. The spectrum and pitch detection ask nothing above them.
#include "song/engine.h"

#include "audio_io/midi.h"
#include "audio_io/phase_vocoder.h"
#include "audio_io/playback.h"
#include "audio_io/song_render.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_creation.h"
#include "harmonics/harmonics_calls.h"
#include "instruments/characteristics.h"
#include "instruments/instrument_calls.h"
#include "instruments/instrument_states.h"
#include "instruments/timbre.h"
#include "pitch/grid_driver.h"
#include "song/frequency_records.h"
#include "song/note_volume.h"
#include "song/pitch_functions.h"
#include "song/track_edits.h"

namespace {

// Joins the harmonic groups and the instrument recognition to engine functions in the layers above
// them, so that neither has to include those layers. A call enters through an interface, lands in
// one of the two adapter classes here and is passed straight on to a function of the engine. The
// adapters hold no data, so one object of each serves the whole program. TQInstallAnalysisCalls
// hands their addresses to the two layers and has to run before those layers use the calls.
class HarmonicsCalls final : public IHarmonicsCalls {
 public:

  void RecalcNotePhases(HarmonicGroup* group, const HarmonicGroup* source, int32_t note,
                        const NotesFound* noteAsItWas) override {
    TQRecalcNotePhases(group, source, note, noteAsItWas);
  }
  double FreqFuncAddVibrato(double t, double T, double f, double depth, double rate) override {
    return freqFuncAddVibrato(t, T, f, depth, rate);
  }
  double FreqFuncSlideUp(double t, double T, double f, double slope, double unused) override {
    return freqFuncSlideUp(t, T, f, slope, unused);
  }
  double FreqFuncSlideDown(double t, double T, double f, double slope, double unused) override {
    return freqFuncSlideDown(t, T, f, slope, unused);
  }

  bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format) override {
    // The leading :: is needed: inside this class the plain name finds this method first, which
    // would call itself without end. StopWave and PlayWave below need it for the same reason.
    return ::GetWaveFormatFromIndex(index, format);
  }
  void StopWave() override { ::StopWave(); }

  bool PhaseVocoder_ExtractBlocks(int32_t first, int32_t end, HarmonicGroup* source,
                                  SongRenderOptions noteOptions) override {
    // Extraction is the adjusting function run with only its extract option set; the block range,
    // source group and note options come from the caller.
    return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(first, end, {.extract = true}, 0.0f, -1.0f, source,
                                                        noteOptions);
  }
  bool PlayWave(float start, float end, WavePlayOptions options) override { return ::PlayWave(start, end, options); }
  bool PlayingWave(bool paused) override { return TQPlayingWave(paused); }
  bool UpdateWaveFile(const float* buffer, uint32_t first, uint32_t end, uint32_t count, bool extract) override {
    return updateWaveFile(buffer, first, end, count, extract);
  }
  bool SameInstrumentTypeFromId(uint16_t id, uint16_t otherId) override {
    return sameInstrumentTypeFromId(id, otherId);
  }
  bool CalcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup* group, double* low,
                                                         double* high) override {
    // The engine function takes references, so low and high must not be null. The answer is true
    // whatever the group holds.
    calcRangeOfAmplitudesForInstrumentCharacteristics(group, *low, *high);
    return true;
  }
  bool CalcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup* group, int i, double* mean,
                                                         double* deviation, double low, double high,
                                                         int flag) override {
    // Here too mean and deviation are dereferenced at once and must point to real storage, but the
    // result is the engine's own.
    return calcMeanAndStdDeviationOfInstrumentCharacteristic(group, i, *mean, *deviation, low, high, flag);
  }
};

class InstrumentCalls final : public IInstrumentCalls {
 public:
  int TrackWithInstrumentId(uint16_t id) override { return TQTrackWithInstrumentId(id); }
  int CreateTrackForInstrument(uint16_t id, uint32_t source) override { return TQCreateTrackForInstrument(id, source); }
  bool MoveSelectedNotesToTrack(uint32_t target, bool copy, bool storeUndo) override {
    return moveSelectedNotesToTrack(target, copy, storeUndo);
  }
};

// These live at namespace scope because the layers are given their addresses, which must stay
// valid after the installing function returns.
HarmonicsCalls g_harmonicsCalls;
InstrumentCalls g_instrumentCalls;

}  // namespace

void TQInstallAnalysisCalls() {
  Harmonics_InstallCalls(&g_harmonicsCalls);
  TQInstallInstrumentCalls();
  Instruments_InstallCalls(&g_instrumentCalls);
}
