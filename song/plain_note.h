// A note appended to a track as tests and benchmarks build songs: default
// properties, one pitch, detected and current times over [start, end), no
// purified times, and its stave and voice.
#pragma once

#include <cstdint>

#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/song_model.h"

// Appends the note; null when the track cannot take one.
inline NotesFound* appendPlainNote(uint32_t track, float start, float end, uint8_t midi, uint8_t stave = 0,
                                   uint8_t voice = 0) {
  if (!TQAddNote(track)) return nullptr;
  TunewrightTrack& t = tunewrightTracks.track[track];
  NotesFound& n = t.notes[t.nNotes - 1];
  setDefaultNoteProperties(&n, 1);
  n.startTime = n.origStartTime = n.harmonicStartTime = start;
  n.endTime = n.origEndTime = n.harmonicEndTime = end;
  n.purifiedStartTime = n.purifiedEndTime = -1.0f;
  n.pitch[0].midiPitch = midi;
  n.pitch[0].frequency = 440.0f;
  n.stave = stave;
  n.voice = voice;
  return &n;
}
