// The bar table: one bar of one stave channel read into a small table of
// positions (points in time) and entries (a chord or a rest each), so that
// the voice assignment (voices_in_bar.h) and the rhythm correction
// (rhythm_correction.h) can change voices, values and tuplets without
// touching the record bytes, and the writing back that puts the table into
// the same records again. Also the timing of a bar computed from its table
// and the small tests on entries that both searches share. Score generation
// reads and times bars with these directly.
//
// The page's object table that the reading and the writing keep in step is
// that of the page being generated, readScan (score/doc/page_state.h): one
// box per record of the page, in record order (note records without heads
// have none).
//
// Durations are beat units: a whole note is 1024.
#pragma once

#include <cstdint>
#include <memory>

inline constexpr int kBarPositions = 256;     // positions of a bar table
inline constexpr int kPositionEntries = 4;    // entries that sound together at one position
inline constexpr uint16_t kNoVoice = 4;       // an entry skipped by every computation; its record is deleted
inline constexpr int kWholeNoteUnits = 1024;  // beat units of a whole note
inline constexpr int kSearchTableLevels = 16;

// The tuplet that starts at an entry.
struct noterestidTuplet {
  uint32_t actual = 0;   // real length of the whole tuplet, in units of 8 beat units
  uint32_t extent = 0;   // last position covered (kTupletToBarEnd for a tuplet read from the score)
  uint8_t count = 0;     // notes of the tuplet (3 for a triplet); 0: no tuplet
  uint8_t unit = 0;      // nominal length of one note in units of 8 beat units, less 1
  int16_t box[3] = {};   // first three words of the tuplet record's box
  uint32_t boxWord = 0;  // low 16 bits the box's fourth word; kNRTupletBracket
};
inline constexpr uint32_t kNRTupletBracket = 0x10000;  // drawn with a bracket
inline constexpr uint32_t kTupletToBarEnd = 0xFFFFFFFF;

// One entry: a note record (a chord) or a rest record of the bar.
struct noterestid {
  uint16_t voice = 0;           // 0-3, or kNoVoice
  int32_t duration = 0;         // beat units; 0 for a multi-bar rest
  int16_t top = 0, bottom = 0;  // third and fourth word of the object's box
  uint16_t value = 0;           // value code: 0 a 128th ... 7 a whole, 8 a breve, 15 a note of length 1
  uint16_t dots = 0;
  uint32_t flags = 0;                 // kNR... below
  uint8_t minLine = 32, maxLine = 0;  // lowest and highest head, in staff steps
  int8_t crossStave = 0;              // -1 drawn on the stave above, +1 below, 0 its own
  noterestidTuplet tuplet;
  uint8_t fingering[5] = {};  // the fingering record's data: two 4-bit finger numbers a byte
  int16_t fingeringBox[3] = {};
  uint32_t fingeringFlags = 0;  // low 16 bits the box's fourth word; kNRFingering, kNRFingeringKeep
};

// Entry flags.
inline constexpr uint32_t kNRNote = 0x1;          // a note (clear: a rest)
inline constexpr uint32_t kNRStemmed = 0x2;       // a note with a stem (value code 6 or less)
inline constexpr uint32_t kNRSmall = 0x4;         // a grace-size note
inline constexpr uint32_t kNRTimeless = 0x8;      // takes no time and counts as no voice
inline constexpr uint32_t kNRJoined = 0x10;       // joined to the beam of the note before it
inline constexpr uint32_t kNRBeamed = 0x20;       // under a beam
inline constexpr uint32_t kNRStemDown = 0x40;     // the stem points down
inline constexpr uint32_t kNRSplit = 0x100;       // may move to a position of its own
inline constexpr uint32_t kNRHiddenRest = 0x200;  // a rest shown on screen only
// Fingering flags (fingeringFlags).
inline constexpr uint32_t kNRFingering = 0x10000;      // a fingering was read for the note
inline constexpr uint32_t kNRFingeringKeep = 0x20000;  // the fingering is written back

// A bar table is noterestid[kBarPositions][kPositionEntries] with its
// counts int[kBarPositions]; the callers own both.
using BarTableRow = noterestid[kPositionEntries];

// A bar table on the heap (null when memory runs out).
std::unique_ptr<BarTableRow[]> allocBarTable();
// Copies the first positions rows of a table and their counts; the counts
// after them become 0.
void copyBarTable(BarTableRow to[], int toCounts[], const BarTableRow from[], const int fromCounts[], int positions);

// Settings of the bar correction. Score generation clears both while it
// rebuilds a score by rescoring and restores them afterwards.
extern bool OneVoice;            // every bar in one voice; off by default
extern bool AdvancedCorrection;  // rhythm correction after each page; on by default

// Reads the records between byte offsets from and to of data into the
// table; object is the number of the record at from in readScan's object
// table, or -1. *positions receives the positions used. Reading stops at a
// record that would run past to (or past the channel's used length when
// data is a channel).
void makeEasyMusic(const char* data, int from, int to, int object, BarTableRow table[], int counts[], int* positions);

// Writes the table back into the same records and returns the new end
// offset (to when nothing could be written). object is the number of the
// record at from in readScan's object table (-1: the object table is left
// alone). offsets, when given, are 4 record offsets moved so that they
// still point at the same records. clearMark clears the correction's
// working mark of every note and rest written. capacity is how many bytes
// data can hold in all, or -1: the block of the channel that data is (a
// channel's bytes after the bar move with it), and no room to grow for any
// other buffer. A bar that would grow past it is left as it was. Tuplet and
// fingering records
// that would take the page past 4096 objects are not written, and the user
// is told once.
int setEasyMusic(char* data, int from, int to, BarTableRow table[], int counts[], int positions, int object,
                 int* offsets, bool clearMark, int capacity);

// Voice times of the bar (tuplets scaled, voices aligned where they
// sound together) and the largest number of entries of one voice; true
// when an entry lasts a whole note or longer.
bool barTiming(BarTableRow table[], int counts[], int positions, int times[4], int* maxEntries);

// Beat units of value code and dots (15: a note of length 1).
int calcDuration(int value, int dots);
// The bar length of a time signature (beats, beat unit as a value code);
// -1 when either is negative.
int barLengthOf(int tsigtop, int tsigbot);

// When voice 0 exactly fills the bar and no other voice is longer, every
// other voice that has a time is taken to fill it too (its missing rests).
void equaliseMissingRests(int times[4], int barLength);
// The common time of the voices that have one; -1 when two differ or one
// differs from expected (unless expected is -1); 0 when none has a time.
int equalVoiceTiming(const int times[4], int expected);
// With a bar length, the sum of the distances of the voices' times from it;
// with -1, the largest over the voices of the sum of distances to the others.
int differenceInVoiceTiming(const int times[4], int barLength);
// The largest distance between the bar length and a voice's time.
int maxVoiceTimingDifference(const int times[4], int barLength);
int sumOfVoiceTiming(const int times[4]);

// The largest number of entries at one position that have a voice and take
// time (split entries only with countSplit); at least 1, and 1 with OneVoice.
int calcMaxVoices(BarTableRow table[], int counts[], int positions, bool countSplit);
// Different voices among the entries of one position.
int concurrentVoices(const noterestid* position, int count);
bool isSingleVoiceNote(const noterestid* position, int count);
// True when a note of the position has that voice.
bool sameVoiceAsConcurrentNote(int voice, const noterestid* position, int count);
// The beam directions a note can take: up, down, both or neither (a rest,
// a deleted entry, a note of a half's value or longer). On its own stave a
// note goes its stem's way; drawn on another stave it can go either way in
// one voice, and with voices towards that stave.
void stemMarks(const noterestid* e, int maxVoices, bool* up, bool* down);
// True when the two entries can share a beam (a direction in common).
bool compatibleStems(const noterestid* a, const noterestid* b, int maxVoices);
// Joins each beamed note to the beam of the next note when it can share it.
void attachBeams(BarTableRow table[], int counts[], int positions);
