// model_calls.h - what the song model asks of the engine layers above it.
//
// The song model is the lowest layer of the audio engine: it cannot call the
// audio input or the analysis that build on it. The top of the engine
// installs an ISongModelCalls here at start-up (TQInstallEngineCalls in
// song/engine.h); test programs answer with NullSongModelCalls
// (model_calls_null.h), as an idle engine.
#pragma once

#include <cstdint>

class ISongModelCalls {
 public:
  virtual ~ISongModelCalls() = default;
  // A wave is being captured or loaded (the audio input's TQRecording).
  virtual bool Recording() = 0;

  // The rhythm stage, which works on the song's notes and so builds on the
  // model. Regroups a track's chords from note first on
  // (TQRhythm_AssignChords); non-zero when it reassigned them.
  virtual int AssignChords(uint32_t track, uint32_t first, bool notRecording, bool decide) = 0;
  // Rebuilds the rhythm's copy of the current track's notes
  // (IRhythmStorage::CreateIntermediateFormatFromTQArray).
  virtual void CreateRhythmIntermediateFormat() = 0;
  // Re-solves the rhythm of the notes between two times
  // (TQRhythm_ProcessNoteChange).
  virtual int ProcessNoteChange(float start, float end, uint32_t options) = 0;
  // Notes a and a + 1 of the current track were exchanged: the live MIDI
  // tracker follows its notes (MIDILivePortCntrl::SwapNote).
  virtual void SwapLiveNote(uint32_t a) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void SongModel_InstallCalls(ISongModelCalls* calls);
ISongModelCalls& SongModel_Calls();
