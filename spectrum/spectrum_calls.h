// spectrum_calls.h - what the spectral analysis asks of the layers above it.
//
// The spectrum sits beneath the harmonic groups, the wave loader and the
// song engine's top, and cannot call them. The top of the engine installs an
// ISpectrumCalls here at start-up (TQInstallEngineCalls in song/engine.h,
// implemented in song/analysis_calls.cpp; see runtime/installed_calls.h).
// Test programs answer with NullSpectrumCalls (spectrum_calls_null.h).
#pragma once

#include <cstdint>

struct NotesFound;

class ISpectrumCalls {
 public:
  virtual ~ISpectrumCalls() = default;

  // ---- The wave loader (audio_io/wave_loader.h) ----
  // LoadWaveformFilePre: resets the song for a new wave; false when it
  // may not.
  virtual bool LoadWaveformFilePre(bool addTrack) = 0;
  // LoadWaveformFile: 1 when the analysis of the wave started, else 0.
  virtual int LoadWaveformFile(const char16_t* path) = 0;
  // TQWaveLoadInProgress: a load (its thread included) is running.
  virtual bool WaveLoadInProgress() = 0;
  // Sets g_TQStopOpeningWaveImmediately, which the analysis thread polls.
  virtual void StopOpeningWaveImmediately() = 0;
  // waveFile: the path of the loaded wave (kPathMax code units), null when
  // there is no loader.
  virtual char16_t* WaveFile() = 0;
  // g_TQFirstFTBlockRead: the first frequency-table block of the current
  // read.
  virtual uint32_t FirstFTBlockRead() = 0;

  // ---- The song engine (song/engine.h, song/track_edits.h) ----
  // tunewrightWave: notes, bars and the wave view from a new table.
  virtual void TunewrightWave() = 0;
  // setTQInstrumentName: names the current track's instrument.
  virtual void SetTQInstrumentName(const uint16_t* name, int ignored, bool redoRhythm) = 0;

  // ---- The harmonic groups (harmonics/group_copies.h) ----
  // freeHarmonicGroupCopy: frees the copy of the groups taken before an
  // edit.
  virtual void FreeHarmonicGroupCopy() = 0;

  // ---- Capture (audio_io/capture.h) ----
  // TQStopCapturingWave: stops wave capture; false while there is none.
  virtual bool StopCapturingWave() = 0;

  // ---- The song's MIDI export ----
  // TQNoteMIDIVolume: a note's MIDI velocity (1 .. 127) of the current
  // track.
  virtual uint8_t NoteMIDIVolume(const NotesFound* note) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Spectrum_InstallCalls(ISpectrumCalls* calls);
ISpectrumCalls& Spectrum_Calls();
