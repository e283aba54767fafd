// detected_pitch.h - what a note pitch's sound measures: its frequency from
// its harmonic group (the group's fundamental), its amplitude (the loudest
// block total over the start of a playback copy of the group, made as
// playback would play it, audio_io/playback_groups.h), and from them the
// pitch's stored frequency, MIDI pitch and amplitude. The analysis driver
// hands setTQNoteFreqPitchAndAmp to group forming and the clean-up
// (harmonics/note_pitch_measure.h); the song's note edits and the wave
// view call it after they change a note.
#pragma once

#include "song/song_model.h"

// The detected frequency of a note's pitch: its group's (guess as the
// group's own detection takes it), the stored frequency without a group, 0
// for no such pitch.
float calcDetectedFrequency(const NotesFound* note, int pitch, float guess);
// The loudest block total over the first half-second of the pitch's group
// (at most the first two thirds of a shorter group); 255 without a group, 0
// for no such pitch.
float calcDetectedAmplitude(const NotesFound* note, int pitch);
// Sets the pitch's frequency (kept when none is detected), MIDI pitch and
// amplitude from its sound.
void setTQNoteFreqPitchAndAmp(NotesFound* note, int pitch);
