// The page object lists: every object score generation places on one system
// (symbols, note heads, slurs and ties, hairpins, texts and chord diagrams),
// described geometrically in pixels of the page being built (300 dots per
// inch), as a reading of a scanned page would describe them. The layout's
// builders fill them; the writer of score records turns them into the
// records of the stave channels and marks what it has consumed; the
// stave-group helpers (stave_groups.h) count, remove and mark them.
#pragma once

#include <cstdint>

#include "score/doc/stave_geometry.h"

// Limits of the lists. Each list is allocated with kObjectSpare entries
// beyond its limit; a builder refuses a new entry at the limit and reports
// failure to the layout. The writer trusts the counts.
inline constexpr int kObjectSpare = 16;
inline constexpr int kMaxSymbols = 1024;
inline constexpr int kMaxNotes = 4096;
inline constexpr int kMaxSlurties = 512;
inline constexpr int kMaxHairpins = 768;
inline constexpr int kMaxTexts16 = 1280;
inline constexpr int kMaxTexts256 = 256;
inline constexpr int kMaxGuitarFrames = 128;
inline constexpr int kMaxAttached = 10;  // attachments of one note or symbol
inline constexpr int kPageStaves = 13;   // stave records of a generated page

// Bit of an attachment's ref that makes it an index into the long texts.
inline constexpr int32_t kLongTextRef = 0x1000;

// state of a note or symbol the writer has written.
inline constexpr int16_t kWrittenState = 10;

// One object attached to a note or a symbol. kind says what it is and what
// ref holds (an index into one of the lists, or a packed value; -1 none):
//   16..31   a text (ref: text index, kLongTextRef for a long text)
//   128..134 accidental of the head, code kind - 127
//   144..151 mark of the note record; 152..159 flags of its byte 3
//   160, 161 start of a hairpin; 165, 166 its end (ref: hairpin index)
//   162, 163, 164 start of a split-note tie, a slur, a tie; 167, 168 end of
//            a slur or tie (ref: slur-or-tie index)
//   176      chord diagram (ref: guitar frame index)
//   192      tuplet (ref: bits 0-7 ordinary notes filled, bits 8-15 tuplet
//            notes, bits 16-20 value code of one tuplet note)
//   208..215 pedal marks and ornaments written as records of their own
//            (ref: a text consumed with it, or -1)
struct appenditure {
  int16_t left, right, top, bottom;
  int16_t kind;
  int32_t ref;
};

// One note head; the members of a chord are separate notes.
struct note {
  int16_t left, right;
  int16_t voice;  // 0..3 on the stave
  int16_t top, bottom;
  int16_t line;   // half gaps as in the note record: 20 top line, 12 bottom line; string on tablature
  int32_t value;  // note-value code: 0 a 128th .. 7 a whole note, 8 a double whole note
  int32_t dots;
  appenditure attached[kMaxAttached];
  int16_t nAttached;
  int16_t state;  // 0 built; written while at most 5; 10 once written
  int16_t staveIndex;
  int16_t scale;
  int8_t stemDown, stemRight, beamed, beamStart;
  int16_t tailLength[4];
  int16_t tailOffset[4];
  int16_t staveTop;  // the writer marks -1000 while the note forms its own chord
  int16_t gap;
  int8_t crossStave;  // < 0 against the stave above, > 0 against the stave below
  int8_t fret;
  int8_t small;
  int8_t grace;
  int8_t headShape;
  float playedDuration;
  int16_t chordId;
  int16_t nHeads = 1;  // heads the record stands for (a page reading may join several)
};

// Symbol kinds (symbol::type).
inline constexpr uint16_t kSymClefFirst = 1;  // 1..11: clef code
inline constexpr uint16_t kSymClefLast = 11;
inline constexpr uint16_t kSymClefOrdinaryLast = 8;  // the G, C and F clefs: codes 1 to 8
inline constexpr uint16_t kSymClefRepeat = 15;
inline constexpr uint16_t kSymKeyFlats = 16;
inline constexpr uint16_t kSymKeySharps = 17;
inline constexpr uint16_t kSymTimeDigit0 = 32;  // 32..41: one digit of a time signature
inline constexpr uint16_t kSymCommonTime = 42;
inline constexpr uint16_t kSymCutTime = 43;
inline constexpr uint16_t kSymBarline0 = 48;  // 48..57: barline of kind type - 48
inline constexpr uint16_t kSymBarline8 = 56;
inline constexpr uint16_t kSymRest0 = 64;  // 64..71: rest of value code type - 64
inline constexpr uint16_t kSymRestLast = 71;
inline constexpr uint16_t kSymBarRest = 74;  // whole-bar rest; value = bars
// Bit of symbol::value on a time-signature digit that is not printed.
inline constexpr int32_t kTimeDigitHidden = 4096;

struct symbol {
  uint16_t type;
  int32_t value;
  int16_t topPosition, bottomPosition;
  int16_t left, right;
  int32_t state;
  int16_t voice;
  int8_t sameTime;
  int16_t staveIndex;
  int16_t scale;
  int16_t staveTop, gap;
  appenditure attached[kMaxAttached];
  int16_t nAttached;
  float playedDuration;
  int8_t restMark;
};

struct slurtie {
  int16_t left, top, right, bottom;
  int8_t number;  // -1: dropped, and its attachments with it
  int8_t shape;   // bit 7: above the notes; bits 0-6: height class
};

// The writer reads only flags; the layout keeps the hairpin's geometry
// beside them.
struct hairpin {
  int16_t startX, startY, endX, endY;
  int32_t staveMiddle;  // y of the stave's middle line
  uint8_t opening;
  uint8_t flags;  // bit 0: complete
};

struct text16 {
  char16_t text[16];
  int16_t type;  // 255 once consumed
  int16_t left, top, right, bottom;
  int16_t y;
  int16_t barsSpanned;
};

struct text256 {
  char16_t text[160];
  int16_t type;  // 255 once consumed
  int16_t left, top, right, bottom;
  int16_t y;
  int16_t barsSpanned;
};

inline constexpr int16_t kTextConsumed = 255;

struct guitarframe {
  uint8_t baseFret;  // 255: no diagram, only a chord name
  uint8_t frets[6];
  char16_t name[16];
  int16_t left, top, right, bottom;
};

// One page's lists. The page pipeline owns arrays and counts; builders
// append at index count and raise the count.
struct QuilloraObjects {
  symbol* symbols;
  note* notes;
  slurtie* slurties;
  hairpin* hairpins;
  text16* texts16;
  text256* texts256;
  guitarframe* guitarFrames;
  int32_t* nSymbols;
  int32_t* nNotes;
  int32_t* nSlurties;
  int32_t* nHairpins;
  int32_t* nTexts16;
  int32_t* nTexts256;
  int32_t* nGuitarFrames;
  stave* staves;  // kPageStaves entries
};
