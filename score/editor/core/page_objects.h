// The object lists of a page being laid out: while score generation lays
// out a system, every object it places is first put into flat lists of
// symbols (clefs, key and time signatures, barlines, rests) and notes,
// described in pixels of a 300-dpi page image, before the writer of score
// records turns them into the records of the stave channels. The helpers of
// stave_groups.h count, remove and mark these objects.
#pragma once

#include <cstdint>

inline constexpr int kMaxPageSymbols = 1024;  // builders refuse a symbol past this
inline constexpr int kMaxPageNotes = 4096;
inline constexpr int kPageListSpare = 16;  // entries allocated beyond each limit
inline constexpr int kMaxAttached = 10;
inline constexpr int16_t kWrittenState = 10;  // state of an object the writer has written

// One object attached to a note or a symbol.
struct appenditure {
  int16_t left = 0, right = 0, top = 0, bottom = 0;  // box of the attached object
  int16_t kind = 0;
  int32_t ref = -1;  // index of the object in its list, or a value, by kind; -1 for none
};

// One note head; the members of a chord are separate notes.
struct note {
  int16_t left = 0, right = 0;  // horizontal extent of the head
  int16_t voice = 0;
  int16_t top = 0, bottom = 0;
  int16_t line = 0;   // half line gaps as in the note record; the string on a tablature stave
  int32_t value = 0;  // value code
  int32_t dots = 0;
  appenditure attached[kMaxAttached];
  int16_t nAttached = 0;
  int16_t state = 0;       // 0 when built; kWrittenState once written
  int16_t staveIndex = 0;  // stave of the system (channel staveIndex + 1)
  int16_t scale = 0;
  int8_t stemDown = 0, stemRight = 0, beamed = 0, beamStart = 0;
  int16_t tailLength[4] = {3, 3, 3, 3};
  int16_t tailOffset[4] = {};
  int16_t staveTop = 0, gap = 0;
  int8_t crossStave = 0;
  int8_t fret = 0, small = 0, grace = 0, headShape = 0;
  float playedDuration = 0;
  int16_t chordId = 0;
  int16_t nHeads = 1;  // heads this entry stands for (removing a head lowers it)
};

// Symbol kinds (symbol::type).
inline constexpr uint16_t kSymbolFirstClef = 1;
inline constexpr uint16_t kSymbolLastClef = 8;
inline constexpr uint16_t kSymbolKeyFlats = 16;
inline constexpr uint16_t kSymbolKeySharps = 17;
inline constexpr uint16_t kSymbolBarlineType8 = 56;  // barline of kind 8 (barlines are 48 + kind)
inline constexpr uint16_t kSymbolFirstRest = 64;     // rest of value code type - 64
inline constexpr uint16_t kSymbolLastRest = 71;
inline constexpr uint16_t kSymbolMultiRest = 74;

struct symbol {
  uint16_t type = 0;
  int32_t value = 0;
  int16_t topPosition = 0, bottomPosition = 0;  // vertical extent in stave positions
  int16_t left = 0, right = 0;                  // horizontal extent
  int32_t state = 0;                            // 0 when built; kWrittenState once written
  int16_t voice = 0;                            // of a rest
  int8_t sameTime = 0;                          // a rest that starts with the object before it
  int16_t staveIndex = 0;
  int16_t scale = 0;
  int16_t staveTop = 0, gap = 0;
  appenditure attached[kMaxAttached];
  int16_t nAttached = 0;
  float playedDuration = 0;
  int8_t restMark = 0;
};
