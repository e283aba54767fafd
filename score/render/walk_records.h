// What the drawing of the barline, clef, key, time and miscellaneous records
// shares: finding the record the page walk stands on in a channel (never
// reading past the channel's used bytes or the page's end), stepping past
// it, the stave's line count and height, and the walk's ink maps in the
// form the symbol primitives take. staff_signs.cpp and misc_records.cpp use
// it.
#pragma once

#include <cstdint>

#include "score/render/page_walk_state.h"

// The record at the walk's read position of a channel.
struct WalkRecord {
  char* at = nullptr;  // its first byte
  int32_t pos = 0;     // its byte offset in the channel
  int32_t length = 0;  // its whole length, all of it readable
};

// Finds the record at state.startPos[channel]. False when the channel has
// none left; a record cut short by the end of the channel's bytes or of the
// page also answers false, after it has taken its place in the drawn-object
// index and the walk of that channel has been ended.
bool walkRecordAt(PageWalkState& state, int channel, WalkRecord* record);
// Moves the channel's read position past the record.
void stepPastWalkRecord(PageWalkState& state, int channel, const WalkRecord& record);
// A record the pass does not draw: it takes its ordinal and index position.
void passOverWalkRecord(PageWalkState& state);

// Lines of the channel's stave, 1 to 6 (5 for a channel outside the table).
int walkStaveLines(int channel);
// (lines - 1) x lineSpacing, doubled on staves of fewer than 4 lines.
int walkStaveHeight(const PageWalkState& state, int channel);

// An ink map of the walk as the symbol primitives take it.
struct SymbolMap {
  uint8_t entries[kTransEntries];
  explicit SymbolMap(const int32_t* map);
  const uint8_t* get() const { return entries; }
};
