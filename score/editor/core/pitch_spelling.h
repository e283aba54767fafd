// Pitch spelling, clefs, key signatures and transposition: how a MIDI pitch
// is written under a key signature (letter and accidental), on which stave
// line a written note sits under a clef and an octave mark, how a written
// note and a key signature move when the music is transposed, and how many
// semitones an interval of the transpose dialog spans. On these rules the
// note heads of a stave channel are rewritten in place when the stave is
// transposed, when its instrument changes (the written notes follow the
// new instrument's transposition so that the sounding pitches stay) and
// when a clef or key signature is inserted or changed with pitches kept.
//
// Callers: score generation places notes with calcLine and calcAcc and
// chooses clefs with calcRawLine; the wave view's notation spells with
// calcLine and calcAcc; both keep a chord's heads off one line with
// keepHeadsOffOneLine; the song moves track key signatures with
// calcTransposedFromRawKeySig (through the shell's IAppCalls); the record
// edits and the instrument dialog respell staves with
// convertStaveForTranspositionClefKeysig; the transpose dialog calls
// DoQLTranspose once per stave. Everything runs on the main thread.
//
// Conventions: a pitch is a MIDI note number (60 middle C, C4); a key is a
// signed count, +1..+7 sharps, -1..-7 flats; an accidental value is -2
// double flat .. +2 double sharp; a line is a diatonic stave position, 12
// the bottom and 20 the top line of a five-line stave, 10 the first ledger
// line below; a written head stores its line in 5 bits (1..31). A clef
// code is the value in a clef record (0 G clef on the first line, 1
// treble, 2 soprano, 3 mezzo-soprano, 4 alto, 5 tenor, 6 baritone, 7 bass,
// 8 to 10 further clefs); the line functions take the clef kind, which is
// the clef code plus one. Octave marks: 0 none, 1 octave below, 2 octave
// above, 3 two octaves below, 4 two octaves above.
#pragma once

#include <cstdint>

// Semitones of the intervals of the transpose dialog by diatonic step
// (0 unison .. 6 seventh): major or perfect, minor or diminished, and
// augmented.
extern const int32_t g_TQMajorPerfectTable[7];
extern const int32_t g_TQMinorDiminishedTable[7];
extern const int32_t g_TQAugmentedTable[7];

// Whether inserting or changing a clef or key signature respells the notes
// that follow so that their pitches stay; set by the clef dialog's check
// box, true at start.
extern bool g_MaintainNotePitches;

// ---- Spelling ----

// The accidental value with which pitch is spelled under key.
int calcAcc(uint8_t pitch, int8_t key);
// The line of pitch as spelled under key, for the clef kind and octave
// mark; not folded, so it may lie outside 1..31. Kinds other than 1..8
// place notes as the treble clef does.
int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark);
// calcRawLine folded by octaves into 1..31.
int calcLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark);
// Whether a note agrees with the key signature at its pitch class: for a
// note whose line carries an accidental (altered non-zero), whether the
// key alters that pitch class; for one without (altered zero), whether the
// key leaves its letter natural.
bool accBelongsToKeysig(uint8_t pitch, int altered, int8_t key);
// A head of a chord as spelt: its pitch (sounding, transposed), its line
// and its accidental value.
struct SpeltHead {
  int pitch;
  int line;
  int alteration;
};
// Respells the heads of one chord so that no two share a line: one line
// holds one pitch of the bar (the second head's sign would hold on the line
// for the rest of the bar and misname the first). A pitch spelt on a line
// another head holds is spelt a letter lower when it is the lower of the
// two, a letter higher when the higher, whichever needs the smaller
// accidental (B natural, not C flat, under C); the other head's letter is
// kept when neither can move within a double sharp or flat or the range of
// a head's line.
void keepHeadsOffOneLine(SpeltHead* heads, int count);

// ---- Transposition ----

// The accidental value of the note at pitch, written with accidental,
// after moving it by semitones.
int calcTransposedAcc(uint8_t pitch, int accidental, int semitones);
// The folded line of that transposed note.
int calcTransposedLine(uint8_t pitch, int accidental, int semitones, int clefKind, int octaveMark);
// The key signature after transposing key by semitones (by their negation
// when invert is non-zero); six or seven accidentals are spelled in flats
// for an upward count and in sharps for a downward one.
int8_t calcTransposedFromRawKeySig(int8_t key, int8_t semitones, uint8_t invert);
// Semitones of an interval of interval diatonic steps (0 unison, 7 an
// octave) of quality 0 augmented, 2 minor or diminished, any other major
// or perfect; negative when down.
int calcSemitoneShiftForTransposition(bool down, int interval, int quality);

// ---- Stave channels ----

// Value of convertStaveForTranspositionClefKeysig's transposition, clef and
// octave mark that stands for the one in force; key modes that keep or
// transpose the stave's key signatures.
inline constexpr int kValueInForce = 100;
inline constexpr int kKeyModeKeep = 100;
inline constexpr int kKeyModeTranspose = 101;

// The key signature, clef code and octave mark in force at a byte position
// of a stave's channel; any output may be null.
void getClefAndKeysigAt(int stave, int position, int8_t* key, int* clef, int* octaveMark);
// Rewrites the heads of the note record at data + position of stave's
// channel, from the old instrument transposition, clef code, octave mark,
// line accidental table and key to the new ones; both tables are the
// bar's 32-entry line accidental tables and are updated by the heads.
// Clef codes above 7 on either side, and tablature staves, leave the heads
// as they are.
void convertNoteForTranspositionClefKeysig(char* data, int position, int stave, bool updateStems,
                                           int8_t oldTransposition, int oldClef, int oldOctaveMark, int16_t* oldTable,
                                           int8_t oldKey, int8_t newTransposition, int newClef, int newOctaveMark,
                                           int16_t* newTable, int8_t newKey);
// Respells stave's channel (stave numbers are channel numbers, from 1)
// from startPosition to its end for a new instrument transposition, clef
// code and octave mark (kValueInForce keeps what is in force) and key mode
// (kKeyModeKeep keeps the key signatures, kKeyModeTranspose moves them with
// the transposition, any other value is the new key). A clef or key record
// of the channel ends the new clef or key given here. The stave is not
// redrawn; callers store an undo step first and redraw.
void convertStaveForTranspositionClefKeysig(int stave, int startPosition, bool updateStems, int8_t newTransposition,
                                            int newClef, int newOctaveMark, int8_t keyMode);
// Transposes the stave of zero-based index staveIndex by an interval of the
// transpose dialog, with its key signatures when transposeKeys is set, and
// redraws the score window.
void DoQLTranspose(bool down, bool transposeKeys, int staveIndex, int interval, int quality);

// ---- Clef dialog ----

// The clef dialog's row for a clef record (its code and octave mark), 0
// when the list has no row for it. The dialog's default row is this for
// the selected object when that is a clef record.
int clefDialogRowForRecord(const char* clefRecord);
// Sets the clef dialog's default row from the selected object when that is
// a clef record (row 0 first, then its row); otherwise leaves row alone.
void CreateClefDefaultSelection(int& row);
