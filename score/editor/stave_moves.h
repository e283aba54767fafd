// Moving staves between the score's channels. Each stave has one channel
// holding every page's records for it, with the same system (0x80) and
// page (0x88, the last followed by 0x90) markers in every channel. An
// instrument moved from the stave-instrument pop-up of its button takes
// its records of the button's system to another stave, a new stave, or
// swaps with the stave there; neighbouring staves of the system make room.
// Also the small questions about staves, and moving selected notes to be
// drawn on the stave above or below. Main thread only; the callers store
// an undo step first.
#pragma once

#include <cstdint>

#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

inline constexpr short kMsgNoRoomToMoveSegment = 437;  // a channel could not grow for a move
inline constexpr short kMsgNoRoomForNewStave = 438;    // the new stave's channel could not grow
inline constexpr short kMsgNoRoomToSwap = 439;         // the swap's temporary channel could not grow
inline constexpr short kMsgStavesOutOfOrder = 440;     // the first page's swap passes did not settle
inline constexpr short kMsgNoFreeStaveBelow = 441;     // no stave numbers free to move down into
inline constexpr short kMsgNoFreeStaveAbove = 442;     // no stave numbers free to move up into
inline constexpr short kMsgTooManyStaves = 4989;      // a score holds at most kMaxScoreStaves staves
// The score document counts the system stave among its staves: a score of
// more music staves than this could not be opened again.
inline constexpr int kMaxScoreStaves = kMaxDocumentStaves - 1;
// Passes of the first page's swap that put the systems' staves back in
// order before it gives up.
inline constexpr int kMaxSwapPasses = 200;

// Everything that belongs to a stave number: its channel with its length
// and page starts, its name, line count, brackets and flags.
struct StaveAttributes {
  char* area;
  int32_t used;
  ManHandle* handle;
  int32_t pages[kMaxPages];
  char16_t name[kInstrumentNameUnits];
  int32_t lines;
  int16_t curly, thick, thin, invisible, small, tab;
};
// What stave number s holds, and putting it at number s (the channel moves
// with it: the caller keeps each channel at one number).
StaveAttributes takeStaveAttributes(int s);
void putStaveAttributes(int s, const StaveAttributes& a);

// Set after an edit so that the next redraw keeps the layout as it is.
extern bool noadjust;
// The instrument name last chosen in the instrument dialog: the name of a
// new stave.
extern char16_t newinstBuf[kInstrumentNameUnits];

// The bytes [*start, *end) of one system's segment (system from 0) of a
// stave on a page (from 1): from the page's start past `system` system
// markers to the next one. A system the channel does not reach gives an
// empty range at the channel's last byte.
void getstaveptrs(int page, int system, int stave, int32_t* start, int32_t* end);
// Moves the segment of `system` on the shown page from stave from to the
// front of the same system's segment of stave to; false (message 437) when
// stave to cannot grow, nothing moved.
bool transferChannels(int from, int to, int system);
// Moves the current instrument button's stave within its system to stave
// to (the page's stave count for a new stave).
void transferStaveChannels(int from, int to);
// The pop-up's command: moves the current button's instrument from stave
// from to stave to, shifting the system's other staves, then lays the page
// out again and redraws.
void shiftStaveChannels(int from, int to);
// Whether a button after (before) the current button in its system shows
// stave.
bool instUsedAfterCurrentStaveInSystem(int stave);
bool instUsedBeforeCurrentStaveInSystem(int stave);
// A stave of the page (1 to the stave count - 1) holding only markers.
bool emptyStave(int stave);
// Rebuilds the instrument buttons and redraws the score window.
void doStaveButts();
// Bit v for each voice v (0 to 3) a note record of the stave uses.
unsigned voicesUsedInStave(unsigned stave);
// Moves the note of drawn object `drawnIndex` to be drawn on the stave
// above (direction -1) or below (+1); false when it did not change.
bool AdjustNoteStaff(unsigned drawnIndex, int direction);
// The same for the selection, then redraws the score window.
void AdjustNotesStaff(int direction);
