// new_track_options.h - how a new track is made
// (TQInsertNewTunewrightTrack, song/track_edits.h): asked by the insert
// commands, recording, imports and live MIDI, and through IAudioIoCalls
// (audio_io/audio_io_calls.h) by the wave loader beneath the engine's top.
// Header only.
#pragma once

struct NewTrackOptions {
  // Adds time to the song for the new track: as many bars as the longest
  // track has, or a default number at the metronome's tempo.
  bool addTime = false;
  // The new track owns a wave (a recording or a loaded wave); else it owns
  // none.
  bool ownsWave = false;
  // Makes the track without the instrument dialogs.
  bool skipDialogs = false;
};
