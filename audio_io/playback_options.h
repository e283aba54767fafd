// playback_options.h - how the song is rendered and played: what the song
// render (audio_io/song_render.h), the phase vocoder, PlayWave
// (audio_io/playback.h) and the song's MIDI file (SaveTQMIDIFile,
// song/midi_files.h) are asked for, by the play commands, the note and
// group auditions, the exports and, through IHarmonicsCalls
// (harmonics/harmonics_calls.h) and IAudioIoCalls (audio_io/audio_io_calls.h),
// by the layers beneath the engine's top.
// Header only.
#pragma once

// Which of the song's notes a render sounds, and how it runs.
struct SongRenderOptions {
  // Only the selected notes sound.
  bool selectedOnly = false;
  // A render for live playback: it takes TQNotesGroupsNoiseMutex for its
  // whole length and cannot be cancelled.
  bool live = false;
  // Only the current track sounds.
  bool currentTrackOnly = false;
};

// What the song's MIDI file holds.
struct SongMidiOptions {
  // Notes at their notated positions (bars), one channel per track; no bends.
  bool scoreTiming = false;
  // Real time with pitch bends and key pressure.
  bool withBends = false;
  // The file MIDI playback plays: the tracks selected in the wave view, a
  // metronome track with a count-in, and a failure to write is not reported.
  bool forPlayback = false;
  // Only the current track.
  bool currentTrackOnly = false;
  // Only the selected notes.
  bool selectedOnly = false;
};

struct WavePlayOptions {
  // A preview (a note, a drag, a selection): a later play that is not a
  // preview stops it instead of pausing.
  bool temporary = false;
  // Only the selected notes sound.
  bool selectedOnly = false;
  // Plays the temporary wave file ("TEMP.fw") instead of the rendering.
  bool playTempWave = false;
  // Only the current track sounds; its selection fills in a missing start or end.
  bool currentTrackOnly = false;
  // Plays the wave even when playback is in MIDI mode.
  bool forceWave = false;
  // Plays the original recording instead of the rendering.
  bool originalWave = false;
};
