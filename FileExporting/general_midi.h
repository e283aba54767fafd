// General MIDI programs of instrument names: the instrument table "General
// MIDI.txt" turned into a program number, the instrument's transposition,
// its clefs and polyphony class, and a percussion stave's drum map. Every
// part of the program that needs to know what an instrument name plays
// asks here: the song, score generation, the score editor, the writers of
// the export side and the dialogs.
#pragma once

#include <cstdint>

// The clefs an instrument is written in: clef codes of score generation's
// clef kinds (2 treble, 8 bass, 12 treble-and-bass) with an octave mark
// each, count of them in use (0 to 4).
struct ClefsForInstrument {
  uint8_t clefs[4];
  uint8_t octaveMarks[4];
  uint8_t count;
};

// How often the instrument plays more than one note at once: 0 none,
// 1 some, 2 many.
using MultiVoiceFrequency = uint8_t;

// The 1-based General MIDI program of an instrument name (1000 and above
// a percussion kit). Writes the instrument's transposition in semitones
// (sounding pitch = written pitch + transposition), its clefs, its
// polyphony class and, for a percussion stave, the MIDI note each stave
// position plays; any output may be null. stave is -1 when no stave is
// concerned.
int getMIDIProgram(const char16_t* name, int8_t* transposition, int stave, uint8_t* percussionMap,
                   ClefsForInstrument* clefs, MultiVoiceFrequency* polyphony);
