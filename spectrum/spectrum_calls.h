// spectrum_calls.h - what the spectral analysis asks of the layers above it.
//
// The spectrum sits beneath the polyphonic detection, the harmonic groups,
// the wave loader and the song engine's top, and cannot call them. The top
// of the engine installs an ISpectrumCalls here at start-up
// (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp); until one is installed every call answers "not
// available" (false, 0, null, nothing done). The song's MIDI export is not
// built yet: its call keeps that answer.
#pragma once

#include <cstdint>

struct NotesFound;

class ISpectrumCalls {
 public:
  virtual ~ISpectrumCalls() = default;

  // ---- The wave loader (audio_io/wave_loader.h) ----
  // LoadWaveformFilePre: resets the song for a new wave; false when it
  // may not.
  virtual bool LoadWaveformFilePre(bool /*addTrack*/) { return false; }
  // LoadWaveformFile: 1 when the analysis of the wave started, else 0.
  virtual int LoadWaveformFile(const char16_t* /*path*/) { return 0; }
  // TQWaveLoadInProgress: a load (its thread included) is running.
  virtual bool WaveLoadInProgress() { return false; }
  // Sets g_TQStopOpeningWaveImmediately, which the analysis thread polls.
  virtual void StopOpeningWaveImmediately() {}
  // waveFile: the path of the loaded wave (kPathMax code units), null when
  // there is no loader.
  virtual char16_t* WaveFile() { return nullptr; }
  // g_TQFirstFTBlockRead: the first frequency-table block of the current
  // read.
  virtual uint32_t FirstFTBlockRead() { return 0; }

  // ---- The song engine (song/engine.h, song/track_edits.h) ----
  // tunewrightWave: notes, bars and the wave view from a new table.
  virtual void TunewrightWave() {}
  // setTQInstrumentName: names the current track's instrument.
  virtual void SetTQInstrumentName(const uint16_t* /*name*/, int /*ignored*/, bool /*redoRhythm*/) {}

  // ---- The harmonic groups (harmonics/group_copies.h) ----
  // freeHarmonicGroupCopy: frees the copy of the groups taken before an
  // edit.
  virtual void FreeHarmonicGroupCopy() {}

  // ---- Capture (audio_io/capture.h) ----
  // TQStopCapturingWave: stops wave capture; false while there is none.
  virtual bool StopCapturingWave() { return false; }

  // ---- The song's MIDI export ----
  // TQNoteMIDIVolume: a note's MIDI velocity (1 .. 127) of the current
  // track; 0 until the engine installs the calls.
  virtual uint8_t NoteMIDIVolume(const NotesFound* /*note*/) { return 0; }
};

// Installs the calls; null puts back the "not available" answers.
void Spectrum_InstallCalls(ISpectrumCalls* calls);
ISpectrumCalls& Spectrum_Calls();
