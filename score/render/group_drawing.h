// Group records of the shown page: tuplets, slurs, ties, pedal marks,
// ornaments and hairpins. A group record stands before the first note it
// covers and says how much music it spans, so its drawing waits in a
// pending slot of its voice until the page walk reaches the note that ends
// it. The group case (drawGroupRecord, record_drawers.h) fills the slots;
// the chord and rest cases advance them (advancePendingGroupsAtChord,
// advancePendingGroupsAtRest) and count their durations into the voice's
// open tuplet (countIntoTuplet); the misc case registers hairpins
// (registerHairpin); the walk draws tuplets cut by a barline and ties cut by
// the end of a system segment, frees the slots at each stave line and closes
// the tuplets at each pass. Main thread only.
#pragma once

#include <cstdint>

#include "score/doc/record_fields.h"

struct PageWalkState;

inline constexpr int kGroupVoices = 4;         // voices of a stave
inline constexpr int kGroupSlotsPerVoice = 8;  // pending groups a voice can hold
inline constexpr int kHairpinCrescendo = 274;  // slot kinds of hairpins: 256 + misc sub-kind
inline constexpr int kHairpinDiminuendo = 275;

// One pending group. Positions in document units; startX/startY in drawing
// form (y upward); the hairpin fields in y downward.
struct PendingGroupSlot {
  int32_t kind = -1;  // group type, a hairpin kind, or -1 when free
  int32_t span = 0;   // a note of value code v counts 2^v, dots add halves
  int32_t elapsed = 0;
  bool started = false;
  int32_t startX = 0, startY = 0;
  int32_t startOffset = -1;  // record offset of the chord that started it
  int32_t colour = 7;
  uint8_t record[5] = {};         // a copy of the group's record
  int32_t entry = -1;             // its drawn-object position
  int32_t ordinal = 0;            // its scan-box ordinal
  // Hairpins: x offset from the chord, length, start and end y, half opening.
  int32_t hairpinX = 0, hairpinLength = 0, hairpinStartY = 0, hairpinEndY = 0, hairpinHalf = 0;

  bool isFree() const { return kind < 0; }
  GroupRecord group() const { return GroupRecord(record); }
};

// The open tuplet of one voice. Durations in beat units (a note of value
// code v lasts 8 x 2^v).
struct OpenTuplet {
  bool open = false;
  bool overfull = false;
  int32_t count = 0;     // the record's number of notes
  bool bracket = false;  // the record asks for a bracket
  int32_t total = 0;     // (unit + 1) x count x 8
  int32_t remaining = 0;
  int32_t spanX8 = 0;  // the record's span x 8
  int32_t colour = 7;
  int32_t startX = -100;  // -100 until its first element
  int32_t entry = -1, ordinal = 0;
};

// The pending groups of one walk: eight slots and one tuplet per voice.
struct PendingGroups {
  PendingGroupSlot slots[kGroupVoices][kGroupSlotsPerVoice];
  OpenTuplet tuplets[kGroupVoices];

  // At the start of every stave line.
  void freeAllSlots();
  // At the start of every pass of the walk.
  void closeAllTuplets();
};

// The chord case, after the chord's x is placed: the pending groups of the
// walk take the chord at recordOffset of channel (its duration, its start
// and end points) and draw those it completes. baseY is the y of the top
// line of the stave the chord is drawn on (downward).
void advancePendingGroupsAtChord(PageWalkState& state, int channel, int recordOffset, int x, int baseY);
// The rest case: the rest's voice counts span units (2^r plus the dots'
// halves); pedal marks and ornaments start or end at it. top and bottom
// are the rest's extent (downward).
void advancePendingGroupsAtRest(PageWalkState& state, int channel, int voice, int units, int x, int top, int bottom);
// Counts an element of duration (beat units) into the voice's open tuplet;
// the first element sets its start x to boxX1 + startShift (the chord case
// passes -1, the rest case 0); the tuplet is drawn, ending at boxX2, when
// the remainder reaches 0. A chord counts only while the remainder is 1 or
// more (chord true).
void countIntoTuplet(PageWalkState& state, int channel, int voice, int duration, int boxX1, int boxX2, int startShift,
                     bool chord);
// Draws and closes the voice's open tuplet, ending at endX.
void DrawTuplet(PageWalkState& state, int channel, int voice, int endX);
// At every barline-kind record: each open tuplet ends at walkX, overfull.
void drawOpenTupletsAtBarline(PageWalkState& state, int channel);
// At the end of a complete system segment: every started tie is drawn to
// walkX - 16 and its slot freed.
void drawOpenTiesAtSegmentEnd(PageWalkState& state, int channel);
// The misc case: a hairpin waits for the next chord in the first free slot
// (voice by voice). False when every slot is taken.
bool registerHairpin(PageWalkState& state, int kind, int colour, int offsetX, int startY, int length, int endY,
                     int halfOpening, int entry, int ordinal);

// Draws the group of slot from (x0, y0) to (x1, y1) (drawing form) in the
// slot's colour and gives its drawn-object entry the box. endOffset is the
// record offset of the chord that ends a tie (-1 for none).
void runTimeGroup(PageWalkState& state, const PendingGroupSlot& slot, int x0, int y0, int x1, int y1, int channel,
                  int endOffset);
// Which way a slur or tie curves (the record's curveUp).
enum class CurveBend : uint8_t { Down, Up };
// A slur or tie curve from (x0, y0) to (x1, y1) in drawing form: apex in
// 127ths of the width from the start, height in 127ths of the width (0-127)
// towards `bend`. *top and *bottom take its vertical extent (drawing form,
// *top >= *bottom).
void drawBezier(int apex, int height, CurveBend bend, int x0, int x1, int y0, int y1, int* top, int* bottom);

// Whether the note record at offset of channel shares its time with a
// chord of another voice: its own same-time flag, else that of the next
// note or normal rest before end.
bool IsMultiVoicedNote(const char* channel, const int* end, int offset);
