// Clef choice and key-signature estimation: which clef a stave of score
// generation starts with and when it changes clef note by note, and the key
// signature of the song estimated from the pitches that were heard.
//
// Score generation's driver and system layout call setupClefs when a stave
// starts and calcNextClef as they move from note to note; the wave view's
// notation calls calcKeySignature. Every position here is a raw stave line
// from calcRawLine: 12 is the bottom line of a five-line stave, 16 the
// middle line, 20 the top line, and 1-31 is what a note head can be written
// on. The notes are the song's NotesFound records (song/song_model.h);
// callers hold the song still while these read it.
#pragma once

#include <cstdint>

#include "FileExporting/midi_programs.h"

// A clef of score generation. `kind` is the score records' clef type plus
// one: 0 none, 1 G clef on line 1, 2 treble, 3-6 C clef on lines 1-4 (5
// alto, 6 tenor), 7 F clef on line 3, 8 bass, 9 and 10 tablature, 11
// percussion, and 12 (only in an instrument's clef list) "treble or bass,
// as the notes choose". `octave`: 0 none, 1 an octave below, 2 an octave
// above, 3 two octaves below, 4 two octaves above.
struct Clef {
  int32_t kind;
  int32_t octave;
};

constexpr int32_t kClefKindNone = 0;
constexpr int32_t kClefKindTreble = 2;
constexpr int32_t kClefKindAlto = 5;
constexpr int32_t kClefKindTenor = 6;
constexpr int32_t kClefKindBass = 8;
constexpr int32_t kClefKindPercussion = 11;    // the highest kind a stave can carry
constexpr int32_t kClefKindTrebleOrBass = 12;  // instrument clef lists only
constexpr int32_t kClefOctaveNone = 0;
constexpr int32_t kClefOctaveBelow = 1;
constexpr int32_t kClefOctaveAbove = 2;
constexpr int32_t kClefTwoOctavesBelow = 3;
constexpr int32_t kClefTwoOctavesAbove = 4;

// The clefs of one stave: the clef in force and the two the stave may use
// (`secondary` of kind 0 when there is only one).
struct ClefInfo {
  Clef current;
  Clef primary;
  Clef secondary;
};

// Raw line of MIDI pitch 1 in b minus its raw line in a (key 0): negative
// when b writes every note lower on the stave than a, that is when b is
// the higher clef.
int compareClefPitch(Clef a, Clef b);

// The raw-line range a note may take in `clef` when `other` is the stave's
// other clef: 1-31 when the two place notes alike, 1-25 for the lower clef
// of the two and 7-31 for the higher one; a treble clef two octaves up
// always reaches 31 and a bass clef two octaves down always reaches 1.
void setClefBoundaries(Clef clef, Clef other, int& upper, int& lower);

// Whether note `note` of `track` (its chord's average pitch, moved by
// `transpose` semitones) lies within the range of `clef` against `other`
// (bounded) or within 1-31 (not bounded), and every head of the chord it
// starts (chord_members.h) within 1-31. A clef of kind 0 fits nothing.
bool fitNoteOnClef(unsigned track, Clef clef, Clef other, int key, int8_t transpose, unsigned note, bool bounded);

// Whether clef a places the note at least as near the centre of its range
// (against `other`) as clef b does.
bool compareClefs(Clef a, Clef b, Clef other, int key, int8_t transpose, unsigned track, unsigned note);
// Whether clef a places `pitch` at least as near the middle line as clef b
// does; the last argument is not used.
bool compareClefs(Clef a, Clef b, int key, int8_t transpose, unsigned pitch, uint8_t unused);

// Whether the notes of `stave` sit at least as well in info.primary as in
// info.secondary; true when the track has no notes on the stave.
bool defaultClefBetter(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose);

// The clefs a stave of `track` starts with: the instrument's first two
// clefs, or treble and bass ordered by the notes when the instrument has
// none (null, an empty list, or "treble or bass" first); the clef in force
// is the first that holds every note of the stave within 1-31.
ClefInfo setupClefs(unsigned track, unsigned stave, int key, int8_t transpose, const ClefsForInstrument* instrument);

// The clef note `note` would like: the stave's own clefs first, else a
// treble or bass clef, with octave marks as far as needed, by whether the
// note lies above MIDI pitch 59.
Clef calcNewBestClef(unsigned track, ClefInfo& info, int key, int8_t transpose, int note);

// The clef for note `note` of `stave`, given the clef in force
// (info.current). The clef changes only for a note more than one ledger
// line off the stave that another clef holds better, and only when enough
// of the notes after it want the other clef too; the look-ahead goes at
// most ten notes deep. The caller sets info.current to the result as it
// moves along. info.primary once `note` is past the track's notes.
Clef calcNextClef(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose, unsigned note);

// The lowest and highest MIDI pitch of the heads at one step of a stave,
// every voice's chord counted, as the track's notes hold them (the stave's
// transposition not yet applied).
struct PitchSpan {
  int lowest;
  int highest;
};

// The clef for the step of `stave` that note `note` starts, whose heads
// reach over `heads`: calcNextClef's choice when every head has a line in it
// (1-31), otherwise the first of the clef in force, the stave's two, the
// octave clefs and the C clefs that gives each head its line, so no head is
// written an octave nearer the stave than it sounds. calcNextClef's choice
// when none does, or when `heads` is empty (highest below lowest).
Clef calcStepClef(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose, unsigned note,
                  PitchSpan heads);

// The clef for a step that another voice of the stave does not start with
// (it holds a note or a rest struck before, or a tied note goes on): the
// clef in force, since a change there would stand inside that voice's note,
// unless a head of the step would have no line in it; then the first clef
// calcStepClef would try that gives every head its line.
Clef calcHeldStepClef(const ClefInfo& info, int key, int8_t transpose, PitchSpan heads);

// A number for an accidental pattern of the key estimate (see
// calcKeySignature); nothing in the program uses it.
int calcTonic(unsigned pattern);

// Estimates the key signature from the pitch classes of the present,
// non-percussive notes of the tracks that take part in the score (only the
// current track's with currentTrackOnly), between `from` and `to` seconds
// (either negative: no limit; without `to`, the first 50 notes of each
// track). The key, transposed by each track's interval in `intervals`
// (semitones, one entry per track), goes to keys[t] for every such track,
// or to keys[0] alone with currentTrackOnly. `counts`, when given, receives
// how many pitches of each pitch class (0 C .. 11 B) were counted.
void calcKeySignature(const int8_t* intervals, int8_t* keys, bool currentTrackOnly, float from, float to,
                      unsigned* counts);
