// spectrum_calls.h - what the spectral analysis asks of the layers above it.
//
// The spectrum sits beneath the polyphonic detection, the harmonic groups,
// the wave loader and the song engine's top, and cannot call them. The top
// of the engine installs an ISpectrumCalls here at start-up
// (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp); until one is installed every call answers "not
// available" (false, 0, null, nothing done). The calls into subsystems that
// are not built yet (the progress dialog, capture, the song's MIDI export)
// keep that answer.
#pragma once

#include <cstdint>
#include <cstdio>

struct CompressedHiresBuffer;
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
    // waveFile: the path of the loaded wave (260 code units), null when
    // there is no loader.
    virtual char16_t* WaveFile() { return nullptr; }
    // g_TQFirstFTBlockRead: the first frequency-table block of the current
    // read.
    virtual uint32_t FirstFTBlockRead() { return 0; }

    // ---- The song engine (song/engine.h, song/seams.h, song/song_saves.h,
    // song/track_edits.h) ----
    // tunewrightWave: notes, bars and the wave view from a new table.
    virtual void TunewrightWave() {}
    // setPlaybackMode: switches the playback mode (g_TQPlaybackMode).
    virtual void SetPlaybackMode(uint32_t /*mode*/, bool /*redraw*/) {}
    // g_TQUIForScoring: the interface scores the audio.
    virtual bool UIForScoring() { return false; }
    // setWaveviewSaved: marks the song as saved or changed.
    virtual void SetWaveviewSaved(bool /*saved*/) {}
    // setTQInstrumentName: names the current track's instrument.
    virtual void SetTQInstrumentName(const uint16_t* /*name*/, int /*ignored*/, bool /*redoRhythm*/) {}

    // ---- The high-resolution frequency table's work files
    // (song/hires_blocks.h) ----
    // g_pHiresFTFile and g_pHiresFTIndexFile: the open pair, null when
    // closed.
    virtual FILE* HiresFTFile() { return nullptr; }
    virtual FILE* HiresFTIndexFile() { return nullptr; }
    // g_TQSaveIndividualFreqAdjustments: records carry one frequency
    // adjustment per stored bin.
    virtual bool SaveIndividualFreqAdjustments() { return false; }
    // allocCompressedHiresBuffer and deallocCompressedHiresBuffer.
    virtual CompressedHiresBuffer* AllocCompressedHiresBuffer(uint32_t /*bins*/) { return nullptr; }
    virtual int DeallocCompressedHiresBuffer(CompressedHiresBuffer* /*buffer*/) { return 0; }
    // readHiresFTBlock and writeHiresFTBlock of one coded record at the
    // file's position: the record's size, 0 on failure.
    virtual uint32_t ReadHiresFTBlock(FILE* /*data*/, CompressedHiresBuffer* /*buffer*/) { return 0; }
    virtual uint32_t WriteHiresFTBlock(FILE* /*data*/, const CompressedHiresBuffer* /*buffer*/) { return 0; }

    // ---- The polyphonic detection (pitch/grid_driver.h) ----
    // TQFillHarmonicGroupSlicesHD: the harmonic group slices of one grid.
    virtual void FillHarmonicGroupSlicesHD(uint32_t /*gridFirstBlock*/, uint32_t /*blockOffset*/) {}

    // ---- The harmonic groups (harmonics/group_copies.h) ----
    // freeHarmonicGroupCopy: frees the copy of the groups taken before an
    // edit.
    virtual void FreeHarmonicGroupCopy() {}

    // ---- The progress dialog (not built) ----
    // OpenProgressDialog, UpdateProgressDialog (per cent) and
    // CloseProgressDialog; nothing is shown while there is no dialog.
    virtual void OpenProgressDialog(const char16_t* /*title*/, bool /*a*/, bool /*b*/, bool /*c*/) {}
    virtual void UpdateProgressDialog(int /*percent*/) {}
    virtual void CloseProgressDialog() {}

    // ---- Capture (not built) ----
    // TQStopCapturingWave: stops wave capture; false while there is none.
    virtual bool StopCapturingWave() { return false; }

    // ---- The song's MIDI export (not built) ----
    // TQNoteMIDIVolume: a note's MIDI volume (0 .. 127); 0 while there is
    // no export.
    virtual uint8_t NoteMIDIVolume(const NotesFound* /*note*/) { return 0; }
};

// Installs the calls; null puts back the "not available" answers.
void Spectrum_InstallCalls(ISpectrumCalls* calls);
ISpectrumCalls& Spectrum_Calls();
