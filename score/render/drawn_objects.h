// The drawn-object index: while the page walk draws the shown page it gives
// every record it visits one position in drawndata, with the box the record
// was drawn in and the channel and byte offset where it lives. The editor
// hit-tests the pointer against these boxes, keeps its selection as
// positions in the table and finds a record's position again by its channel
// and offset. Beside the table live the per-drawn-stave extents the walk
// keeps (the band the editor redraws for a stave), the barline alignment
// table of pages without object boxes, and the helpers that line objects up
// with the object boxes a page carries (openScan, score/doc/page_state.h).
//
// Boxes are in document units with y growing downward. Main thread only:
// written inside a redraw, read by the editor between redraws.
#pragma once

#include <cstdint>

inline constexpr int kMaxDrawnObjects = 4096;  // positions that can be hit or selected
inline constexpr int kDrawnStaveSlots = 16;    // per-drawn-stave companions (dstavey has 15)
inline constexpr int kDrawnStaveRows = 15;     // drawn staves of a page
inline constexpr int kBarlineRows = 128;       // stave rows of the barline alignment table
inline constexpr int kBarlinesPerRow = 40;     // barlines remembered per row

// One drawn object.
struct DrawnEntry {
  int16_t x1, x2;   // left and right edge, document units
  int16_t y1, y2;   // top and bottom edge, document y negated (growing downward)
  int32_t channel;  // stave channel that holds the record
  int32_t offset;   // byte offset of the record in that channel
  int32_t stave;    // drawn stave (ndstaves when it was drawn), -1 for none
};

// The table has one spare entry past the last countable one: appends to a
// full table write the spare and leave the count at kMaxDrawnObjects.
extern DrawnEntry drawndata[kMaxDrawnObjects + 1];
extern int16_t ndrawndata;

// Per drawn stave: y of the middle line, the band its objects cover, the
// first index position after it and its first position, its left and
// right x. ndstaves counts the staves drawn so far.
extern int32_t dstavey[kDrawnStaveRows];
extern int32_t dstavey1[kDrawnStaveSlots];
extern int32_t dstavey2[kDrawnStaveSlots];
extern int32_t dstaven[kDrawnStaveSlots];
extern int32_t dstaveptr[kDrawnStaveSlots];
extern int32_t dstavexst[kDrawnStaveSlots];
extern int32_t dstavexen[kDrawnStaveSlots];
extern int32_t ndstaves;

// Barline alignment of pages without object boxes: the x of the n-th
// barline of each stave row; corrected is set when a value was raised in
// the current redraw.
extern int32_t barlinex[kBarlineRows][kBarlinesPerRow];
extern bool corrected;

// Appends the entry for a record at position ndrawndata (the count stops
// at kMaxDrawnObjects) and, for a stave of 0 or more, widens that stave's
// band by the box passed in.
void updatedrawndata(int x1, int x2, int y1, int y2, int stave, int channel, int offset);
// Sets the box of an existing entry from coordinates in drawing form (y
// upward): x1 = a - x1, x2 = b - x2, y1 = y1 - c, y2 = y2 - d, each from the
// entry's current value in 16-bit arithmetic; then its stave and the
// stave's band.
void updatedrawndata2(int a, int b, int c, int d, int stave, int entry);
// Overwrites the box and stave of an existing entry (channel and offset
// stay) and widens the stave's band.
void updatedrawndata3(int x1, int x2, int y1, int y2, int stave, int entry);
// A record the walk passes without drawing still takes its position; the
// entry keeps what an earlier pass of the same drawing wrote there, and
// names no record when none did.
void skipdrawndata();
// A new drawing of the page begins. Its passes' entries replace the last
// drawing's, which stay readable until then (the page's furniture drawn
// first reads them); a position none of its passes writes names no record,
// not one an earlier drawing put there.
void beginDrawnObjects();
// Forgets the objects drawn on the shown page (the count becomes 0).
void clearDrawnObjects();
// The seconds the shown page's object boxes record for the record at offset
// of stave channel `channel` (a drawn object's box has the object's own
// position); 0 when the record is not drawn on the page or no time is
// recorded for it.
float drawnRecordSeconds(int channel, int32_t offset);
// Clears the barline alignment table and corrected.
void clearBarlinePositions();

// The page's object box number ordinal (clamped to 4095) in document
// units; for a small stave the y values move away from baseY by a third.
// False when the page has no boxes (outputs untouched) or the ordinal is
// past them (outputs 0).
bool getdrawncoords(int ordinal, int channel, int baseY, int* x1, int* y1, int* x2, int* y2);
// Before an object is placed on a page with boxes: *x becomes the x of
// box *ordinal and the ordinal advances; an object never steps back to
// the left of the one before it on the same drawn stave.
void updatexpos(int* ordinal, int* x, const char* record, int stave);
// On pages without boxes: the *n-th barline of the row is drawn at the
// largest x any stave of the row asked for; *n advances.
void updateBarlinepos(int* x, int row, int* n);
