// The state in force where a range of the score starts, as score playback
// and the MIDI writer read it from the stave channels (clef, octave mark
// and key signature of each stave, the time signature, the tempo, and the
// velocity, note-length and instrument changes of the playback texts). The
// score editor asks it for the clef and key at a record.
#pragma once

// Entries of the per-stave arrays: every stave channel of the score.
inline constexpr int kInitialSettingsStaves = 14;

// Reads every stave's channel from its start up to starts[stave] and gives
// back per stave the clef code, octave mark, key signature (count and
// whether in sharps), base velocity, note-length percentage and instrument
// change in force there, with the shared time signature (numerator and
// beat-unit code, in-out) and the tempo. Returns the page (from 1) on
// which the range starts.
int getInitialSettings(int starts[kInitialSettingsStaves], int* numerator, int* denominatorCode,
                       int clefs[kInitialSettingsStaves], int octaveMarks[kInitialSettingsStaves],
                       int keyCounts[kInitialSettingsStaves], bool keyIsSharps[kInitialSettingsStaves],
                       int velocities[kInitialSettingsStaves], int percentages[kInitialSettingsStaves],
                       int instrumentChanges[kInitialSettingsStaves], long* tempo);
