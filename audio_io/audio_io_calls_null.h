// audio_io_calls_null.h - NullAudioIoCalls: the audio input's calls as a
// program without the song's engine answers them: no song is reset, no
// track made or chosen, nothing cut, detected, backed up or written, and a
// count-in of one bar; for test programs. audio_io_calls_null.cpp installs
// one in every test program that links the audio input; a test derives
// from it to change some answers.
#pragma once

#include "audio_io/audio_io_calls.h"

class NullAudioIoCalls : public IAudioIoCalls {
 public:
  bool ResetSong(UnsavedSong, bool) override { return false; }
  bool InsertNewTrack(uint32_t, NewTrackOptions, int) override { return false; }
  bool SetCurrentTrack(uint32_t, bool) override { return false; }
  void DetectRhythm(bool) override {}
  void MakeBackup(bool) override {}
  void SetTrayIconIcon() override {}
  void SetNotRecordingState() override {}
  int RemoveTimeFromSong(float, float, bool) override { return 0; }
  bool SaveWaveFile(const char16_t*) override { return false; }
  bool SaveMIDINoteFile(const char16_t*) override { return false; }
  bool SaveMIDIBendFile(const char16_t*) override { return false; }
  bool SaveQTMScoreFile(const char16_t*) override { return false; }
  bool SaveSongMIDIFile(const char16_t*, SongMidiOptions, int, float, float) override { return false; }
  float RequiredMetronomeBars() override { return 1.0f; }
};

// Installs the calls that AudioIo_InstallCalls(nullptr) puts back.
void AudioIo_InstallNullCalls(IAudioIoCalls* calls);
