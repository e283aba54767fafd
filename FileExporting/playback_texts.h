// The score's texts as playback reads them: the text of a text record (with
// the note-value symbols of metronome marks spelled out), the playback words
// of the score ("mf", "cresc.", "Allegro", "pizz." ...) and metronome marks,
// and the state in force where a range of the score starts (clef, octave
// mark and key signature of each stave, the time signature, the tempo, and
// the velocity, note-length and instrument changes of the playback texts).
//
// The score's MIDI writer reads its texts, tempo words and starting state
// here; the score editor asks for the clef and key at a record, the text
// dialog for what a word will do, and the export writers for tempo words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FileExporting/midi_bar.h"

// ---- Texts of text records ----

// Units of the buffers the text readers fill (the terminator included); a
// longer text is cut there.
inline constexpr int kPlaybackTextUnits = 256;

// The text of a text record attached to the music (lyric, dynamic, tempo,
// ending, ...). `available` is how many bytes of the channel can be read
// from `record` on (the channel's used length less the record's offset).
// Texts of version 3 scores and later are UTF-16; earlier ones are 8-bit in
// the system code page and are widened. The note-value and dot symbols
// (codes 1 to 7) become their names, the other control codes are removed.
// False, with an empty buffer, when the record is not a text record or its
// header or length runs past the record or the bytes available.
bool getTextRelative(const char* record, int64_t available, char16_t* buffer, int capacity);
// The same for a page-level text record (title, composer, copyright, ...);
// symbols are not spelled out.
bool getTextAbsolute(const char* record, int64_t available, char16_t* buffer, int capacity);

// ---- Playback words ----

// What a playback word does (its kind in playableText).
inline constexpr int kPlayAbsoluteDynamic = 1;  // base velocity = value x 127 / 100
inline constexpr int kPlayRelativeDynamic = 2;  // base velocity grows by value x 127 / 100
inline constexpr int kPlayAccent = 3;           // as 2, and a ramp of that step towards 127 (1)
inline constexpr int kPlayDuration = 4;         // per cent of the written length that sounds
inline constexpr int kPlayTempo = 5;            // quarter notes a minute
inline constexpr int kPlayRelativeTempo = 6;    // per cent of the tempo before
inline constexpr int kPlayInstrument = 7;       // 0-based MIDI program, -1 the stave's own
inline constexpr int kPlaySwing = 8;            // swing style; MIDI output does not use it

inline constexpr int kPlayableWordUnits = 32;  // a word and its terminator
inline constexpr int kPlayableTextEntries = 127;

struct PlayableText {
  char16_t word[kPlayableWordUnits];
  uint8_t whole;  // 1: the whole word (or two words) must match; 0: the text begins with it
  uint8_t kind;
  int32_t value;
};

// The playback words in search order; the first match wins.
extern const PlayableText playableText[kPlayableTextEntries];

// The tempo when the score gives none, in quarter notes a minute.
inline constexpr long MIDITempo = 100;

// True when a word (or two words) of the text is a playback word, with its
// kind and value. Case is ignored; "Allegro con brio" is "Allegro", "cresc."
// is "cres", "più f" the two-word entry.
bool interpretMusicText(const char16_t* text, int* kind, int* value);

// The tempo a tempo text gives: a metronome mark in quarter notes a minute
// (relative false), else an absolute tempo word, or a relative one as a
// per cent of the tempo before (relative true). False when it gives none
// or 0.
bool tempoOfText(const char16_t* text, int* value, bool* relative);

// Beat units of a metronome mark, as retrieveTempo gives them.
inline constexpr int kTempoUnitHalf = 0;
inline constexpr int kTempoUnitQuarter = 1;
inline constexpr int kTempoUnitEighth = 2;
inline constexpr int kTempoUnitDottedWhole = 3;
inline constexpr int kTempoUnitDottedHalf = 4;
inline constexpr int kTempoUnitDottedQuarter = 5;

// True when the text holds a metronome mark: a number from 10 to 999 (the
// last run of digits) after the names of note-value symbols. With unit
// given, value is the number and unit its beat unit; without, value is the
// tempo in quarter notes a minute (a dotted quarter of 60 gives 90).
bool retrieveTempo(const char16_t* text, int* value, int* unit);

// ---- Texts as other programs show them ----

// A "~" in a text hides the rest of it: drawn grey on screen and never
// printed.
inline constexpr char16_t kHiddenTextMark = u'~';
// The part of a text that is printed: up to its first "~".
std::u16string printedPartOfText(std::u16string_view text);
// What the text says, printed or not: the text without its "~".
std::u16string textWithoutHiding(std::u16string_view text);

// A metronome mark in a text ("Allegro (<quarter> = 120)"): the beat's note
// value (4 an eighth up to 7 a whole note) and dots, the beats a minute,
// whether it stands in brackets, and the words before and after it.
struct MetronomeMark {
  int beatCode = 5;
  int dots = 0;
  int perMinute = 0;
  bool parentheses = false;
  std::u16string before, after;
};
// True when the text holds a metronome mark: a note-value symbol, at most
// one dot symbol, "=" and a number from 10 to 999, spaces allowed between.
bool findMetronomeMark(std::u16string_view text, MetronomeMark* mark);
// The text with the names of its note-value and dot symbols written as the
// music characters of Unicode, for a reader that knows no symbol names.
std::u16string withMusicCharacters(std::u16string_view text);

// The base velocity of the notes after a dynamic word of kind 1, 2 or 3
// with that value, starting from `velocity`; for an accent (kind 3) the
// ramp step and target of the notes that follow are set too (step and
// target may be null). Other kinds leave everything as it was.
int velocityAfterDynamic(int kind, int value, int velocity, int* step, int* target);

// ---- Texts in the bar being collected ----

// The base velocity and note-length percentage of a stave with no playback
// words before it.
inline constexpr int kDefaultBaseVelocity = 76;
inline constexpr int kDefaultDurationPercentage = 100;

// The running state of a track that texts change: the base velocity of
// its next notes, the ramp of a hairpin or accent (step 0: none), the
// per cent of the written length that sounds, and the track's channel
// (0-based), stave and transposition.
struct MidiTextState {
  int baseVelocity = kDefaultBaseVelocity;
  int velocityStep = 0, velocityTarget = 0;
  int percentage = kDefaultDurationPercentage;
  int channel = 0;
  int stave = 1;
  signed char transposition = 0;
};

// Applies the text record at `record` (`available` bytes readable) at
// `tick` of the bar: markers and lyrics, hairpins, dynamic and accent
// words (which also give the chords starting at the tick their velocity),
// note-length words (which shorten those chords) and instrument changes
// (a program change, never on the percussion channel; -1 returns to the
// stave's own program and transposition). Tempo texts are the conductor
// track's; other texts do nothing here.
void processMIDIMiscBlock(const char* record, int64_t available, int32_t tick, MidiBar& bar, MidiTextState& state);
// Gives the chords that start exactly at tick this base velocity.
void setBaseVolumeAt(MidiBar& bar, int32_t tick, int velocity);
// Ends each chord that starts exactly at tick after percentage per cent
// of its sounding length, keeping the commands in tick order.
void setNoteDurationAt(MidiBar& bar, int32_t tick, int percentage);

// ---- The state where a range starts ----

// Entries of the per-stave arrays: every stave channel of the score.
inline constexpr int kInitialSettingsStaves = 14;

// Reads every stave's channel from its start up to starts[stave] and gives
// back per stave the clef code, octave mark, key signature (count and
// whether in sharps), base velocity, note-length percentage and instrument
// change (-1: none) in force there, with the shared time signature
// (numerator and beat-unit code) and the tempo in quarter notes a minute.
// Returns the page (from 1) on which the range starts.
int getInitialSettings(int starts[kInitialSettingsStaves], int* numerator, int* denominatorCode,
                       int clefs[kInitialSettingsStaves], int octaveMarks[kInitialSettingsStaves],
                       int keyCounts[kInitialSettingsStaves], bool keyIsSharps[kInitialSettingsStaves],
                       int velocities[kInitialSettingsStaves], int percentages[kInitialSettingsStaves],
                       int instrumentChanges[kInitialSettingsStaves], long* tempo);
