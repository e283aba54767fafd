// harmonics_calls.h - what the harmonic groups ask of the layers above them.
//
// The group effects, display helpers and playback sit beneath the song's
// pitch functions, the wave export, capture and playback, and cannot call
// them. Group forming and the clean-up ask nothing here: the analysis
// driver (audio_io/analysis_driver.h) makes and attaches the noise groups
// around group forming itself, and the clean-up's note edits are the note
// list's own (song/note_removal.h, harmonics/note_cuts.h). The top of the engine installs an IHarmonicsCalls here at start-up
// (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp; see runtime/installed_calls.h). Test programs
// answer with NullHarmonicsCalls (harmonics_calls_null.h).
// The wave view's display settings are asked of
// harmonics/display_settings.h; whether a wave is being captured or loaded,
// of the song model's calls (song/model_calls.h).
#pragma once

#include <cstdint>

#include "audio_io/playback_options.h"

struct HarmonicGroup;
struct NotesFound;
struct tWAVEFORMATEX;

class IHarmonicsCalls {
 public:
  virtual ~IHarmonicsCalls() = default;

  // ---- The song's pitch functions (song/pitch_functions.h) ----
  // TQRecalcNotePhases: keeps a group's phases consistent after its
  // frequencies or timing changed.
  virtual void RecalcNotePhases(HarmonicGroup* group, const HarmonicGroup* source, int32_t note,
                                const NotesFound* noteAsItWas) = 0;
  // freqFuncAddVibrato, freqFuncSlideUp and freqFuncSlideDown: the
  // frequency at t seconds into a range of T seconds from the frequency f
  // there.
  virtual double FreqFuncAddVibrato(double t, double T, double f, double depth, double rate) = 0;
  virtual double FreqFuncSlideUp(double t, double T, double f, double slope, double unused) = 0;
  virtual double FreqFuncSlideDown(double t, double T, double f, double slope, double unused) = 0;

  // ---- Capture and playback (audio_io/capture.h, audio_io/playback.h) ----
  // GetWaveFormatFromIndex: a PCM wave format from a capture preset index.
  virtual bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format) = 0;
  // StopWave: stops wave playback.
  virtual void StopWave() = 0;

  // ---- Audio output: resynthesis and playback (audio_io) ----
  // PhaseVocoder_ExtractBlocks: renders blocks [first, end) of a source
  // (a group, 1 the selected groups, 2 the song's notes) into "TEMP.fw"
  // (TQPhaseVocoder_AdjustFrequenciesAndAmplitude with extract); the song's
  // notes are rendered as noteOptions say.
  virtual bool PhaseVocoder_ExtractBlocks(int32_t first, int32_t end, HarmonicGroup* source,
                                          SongRenderOptions noteOptions) = 0;
  // PlayWave: plays the rendered wave from start to end seconds (-1: from
  // the selection, else the beginning or the end) as the options say
  // (audio_io/playback_options.h).
  virtual bool PlayWave(float start, float end, WavePlayOptions options) = 0;
  // TQPlayingWave: wave playback runs (or is paused, with paused).
  virtual bool PlayingWave(bool paused) = 0;
  // updateWaveFile: writes float samples [first, end) into the work wave
  // (or, with extract, "TEMP.fw").
  virtual bool UpdateWaveFile(const float* buffer, uint32_t first, uint32_t end, uint32_t count, bool extract) = 0;

  // ---- Instrument recognition ----
  // sameInstrumentTypeFromId: two instrument ids are of one instrument
  // type.
  virtual bool SameInstrumentTypeFromId(uint16_t id, uint16_t otherId) = 0;
  // calcRangeOfAmplitudesForInstrumentCharacteristics: the range of a
  // group's total amplitudes.
  virtual bool CalcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup* group, double* low,
                                                                 double* high) = 0;
  // calcMeanAndStdDeviationOfInstrumentCharacteristic: mean and deviation
  // of characteristic i (0 .. 29).
  virtual bool CalcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup* group, int i, double* mean,
                                                                 double* deviation, double low, double high,
                                                                 int flag) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Harmonics_InstallCalls(IHarmonicsCalls* calls);
IHarmonicsCalls& Harmonics_Calls();
