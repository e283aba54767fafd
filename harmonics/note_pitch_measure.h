// note_pitch_measure.h - the measure that group forming
// (harmonics/group_creation.h) and the clean-up (harmonics/note_split_join.h)
// take as input to set a pitch of a note they made or changed. Measuring
// plays the pitch's group as playback would, which the layers above make;
// the analysis driver hands in setTQNoteFreqPitchAndAmp
// (audio_io/detected_pitch.h).
#pragma once

struct NotesFound;

// Sets pitch `pitch` of the note: its frequency, MIDI pitch and amplitude
// from its harmonic group.
using TQNotePitchMeasure = void(NotesFound* note, int pitch);
