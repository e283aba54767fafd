// audio_io_calls.h - what the audio input and its analysis thread ask of
// the song's engine above them: a new song or track for a loaded wave, the
// song's rhythm detection and crash backup at the end of a load, cutting
// the start of the song off while capture lags, and the song's exports that
// the plug-in session and the MP3 export write first. The engine installs
// an IAudioIoCalls at start-up (TQInstallEngineCalls in song/engine.h);
// test programs get the null answers (audio_io_calls_null.h).
#pragma once

#include <cstdint>

#include "audio_io/playback_options.h"
#include "song/new_track_options.h"
#include "song/save_state.h"  // UnsavedSong

class IAudioIoCalls {
 public:
  virtual ~IAudioIoCalls() = default;
  // Stops playback and frees the song (resetTunewright), asking first
  // about unsaved changes with UnsavedSong::Ask; false when that was
  // refused or cancelled.
  virtual bool ResetSong(UnsavedSong unsaved, bool keepTempFiles) = 0;
  // Inserts a new track at index (TQInsertNewTunewrightTrack).
  virtual bool InsertNewTrack(uint32_t index, NewTrackOptions options, int caller) = 0;
  // Makes a track the current one (TQSetCurrentTunewrightTrack).
  virtual bool SetCurrentTrack(uint32_t track, bool anchorAtPointer) = 0;
  // Finds the song's barlines, tempo and rhythm again (TQDetectRhythm).
  virtual void DetectRhythm(bool showProgress) = 0;
  // Writes the song's crash backup (makeTQBackup).
  virtual void MakeBackup(bool force) = 0;
  // Shows the working mode in the system tray (TQSetTrayIconIcon).
  virtual void SetTrayIconIcon() = 0;
  // Returns the interface to the idle state after a recording or load and
  // pastes back an insert recording's cut part (TQSetNotRecordingState).
  // Main thread only.
  virtual void SetNotRecordingState() = 0;
  // Cuts duration seconds out of the song at time (removeTimeFromSong);
  // 0 when nothing was cut.
  virtual int RemoveTimeFromSong(float time, float duration, bool quiet) = 0;
  // The song's exports (SaveTQWaveFile, SaveTQMIDINoteFile,
  // SaveTQMIDIBendFile, SaveTQQTMScoreFile); false when not written.
  virtual bool SaveWaveFile(const char16_t* path) = 0;
  virtual bool SaveMIDINoteFile(const char16_t* path) = 0;
  virtual bool SaveMIDIBendFile(const char16_t* path) = 0;
  virtual bool SaveQTMScoreFile(const char16_t* path) = 0;
  // The song as a MIDI file for playback or the count-in (SaveTQMIDIFile)
  // as the options say, with a count-in of countIn bars, from start to end.
  // False when nothing was written.
  virtual bool SaveSongMIDIFile(const char16_t* path, SongMidiOptions options, int countIn, float start, float end) = 0;
  // The length of a recording's count-in in bars: one bar plus the part of
  // the bar already sounding at the current track's end
  // (TQCalcRequiredMetronomeDuration).
  virtual float RequiredMetronomeBars() = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void AudioIo_InstallCalls(IAudioIoCalls* calls);
IAudioIoCalls& AudioIo_Calls();
