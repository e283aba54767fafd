// The drawn-object index and its companions (see drawn_objects.h). The page
// walk and the drawing of each record kind write it; the editor reads it.
#include "score/render/drawn_objects.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

DrawnEntry drawndata[kMaxDrawnObjects + 1];
int16_t ndrawndata = 0;

int32_t dstavey[kDrawnStaveRows];
int32_t dstavey1[kDrawnStaveSlots];
int32_t dstavey2[kDrawnStaveSlots];
int32_t dstaven[kDrawnStaveSlots];
int32_t dstaveptr[kDrawnStaveSlots];
int32_t dstavexst[kDrawnStaveSlots];
int32_t dstavexen[kDrawnStaveSlots];
int32_t ndstaves = 0;

int32_t barlinex[kBarlineRows][kBarlinesPerRow];
bool corrected = false;

namespace {

constexpr int kLastOrdinal = kMaxDrawnObjects - 1;  // ordinals beyond are clamped to it
constexpr int kLastStructuralBarline = 15;          // barline types above are system and page markers

// Boxes are at least two screen y units wide and high, so that a line or
// an empty group can still be hit.
void applyMinimumSize(DrawnEntry& e) {
  const int least = 2 * screen_delta.y;
  if (e.x2 - e.x1 < least) e.x2 = static_cast<int16_t>(e.x1 + least);
  if (e.y2 - e.y1 < least) e.y2 = static_cast<int16_t>(e.y1 + least);
}

// Widens the band of a drawn stave by a box (top y1, bottom y2).
void growStaveBand(int stave, int y1, int y2, bool useTop) {
  if (stave < 0 || stave >= kDrawnStaveSlots) return;
  if (useTop && y1 >= 1 && y1 - 1 < dstavey1[stave]) dstavey1[stave] = y1 - 1;
  if (y2 + 1 > dstavey2[stave]) dstavey2[stave] = y2 + 1;
}

// The drawing of the page going on (beginDrawnObjects), and the drawing
// that last wrote each entry.
uint32_t drawing = 0;
uint32_t writtenIn[kMaxDrawnObjects + 1] = {};

void advanceCount() {
  if (ndrawndata < kMaxDrawnObjects) ++ndrawndata;
}

bool validEntry(int entry) { return entry >= 0 && entry <= kMaxDrawnObjects; }

// Scale of the page's object boxes (page-image pixels) to document units.
double boxFactor(int unit) { return unit * outimageZoom / 100.0; }
int scaleBox(int v, int unit) { return static_cast<int>(static_cast<float>(v * boxFactor(unit))); }

// A record the editor has deleted but not yet removed: a time signature
// with bit 7 of its second byte set, or a group of the skipped subtype.
bool deletedRecord(const char* r) {
  if (recordKind(r) == kBlockTimeSig) return timeRecordHidden(r);
  if (recordKind(r) == kBlockGroup) return GroupRecord(r).type() == kGroupSkipped;
  return false;
}

bool structuralMarker(const char* r) {
  return recordKind(r) == kBlockBarline && barlineRecordType(r) > kLastStructuralBarline;
}

// The record an entry points at, or null when its channel and offset do
// not name a record of the score in memory.
const char* entryRecord(const DrawnEntry& e) {
  if (e.channel < 0 || e.channel >= kChannelSlots || !manuscriptArea[e.channel]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.channel]) return nullptr;
  return manuscriptArea[e.channel] + e.offset;
}

}  // namespace

void updatedrawndata(int x1, int x2, int y1, int y2, int stave, int channel, int offset) {
  if (ndrawndata < 0) ndrawndata = 0;
  writtenIn[ndrawndata] = drawing;
  DrawnEntry& e = drawndata[ndrawndata];
  e = DrawnEntry{static_cast<int16_t>(x1),
                 static_cast<int16_t>(x2),
                 static_cast<int16_t>(y1),
                 static_cast<int16_t>(y2),
                 channel,
                 offset,
                 stave};
  applyMinimumSize(e);
  advanceCount();
  growStaveBand(stave, y1, y2, true);
}

void updatedrawndata2(int a, int b, int c, int d, int stave, int entry) {
  if (!validEntry(entry)) return;
  DrawnEntry& e = drawndata[entry];
  e.x1 = static_cast<int16_t>(a - e.x1);
  e.x2 = static_cast<int16_t>(b - e.x2);
  e.y1 = static_cast<int16_t>(e.y1 - c);
  e.y2 = static_cast<int16_t>(e.y2 - d);
  applyMinimumSize(e);
  e.stave = stave;
  growStaveBand(stave, e.y1, e.y2, true);
}

void updatedrawndata3(int x1, int x2, int y1, int y2, int stave, int entry) {
  if (!validEntry(entry)) return;
  DrawnEntry& e = drawndata[entry];
  e.x1 = static_cast<int16_t>(x1);
  e.x2 = static_cast<int16_t>(x2);
  e.y1 = static_cast<int16_t>(y1);
  e.y2 = static_cast<int16_t>(y2);
  applyMinimumSize(e);
  e.stave = stave;
  growStaveBand(stave, y1, y2, true);
}

void skipdrawndata() {
  if (ndrawndata < 0) ndrawndata = 0;
  if (writtenIn[ndrawndata] != drawing) {
    drawndata[ndrawndata] = DrawnEntry{0, 0, 0, 0, -1, -1, -1};
    writtenIn[ndrawndata] = drawing;
  }
  advanceCount();
}

void beginDrawnObjects() { ++drawing; }

void clearDrawnObjects() { ndrawndata = 0; }

void clearBarlinePositions() {
  std::memset(barlinex, 0, sizeof barlinex);
  corrected = false;
}

bool getdrawncoords(int ordinal, int channel, int baseY, int* x1, int* y1, int* x2, int* y2) {
  if (openScan.nBoxes <= 0) return false;
  ordinal = std::min(ordinal, kLastOrdinal);
  if (ordinal < 0 || ordinal >= openScan.nBoxes) {
    *x1 = *y1 = *x2 = *y2 = 0;
    return false;
  }
  const int16_t* box = openScan.boxes[ordinal];
  *x1 = scaleBox(box[0], screen_delta.x);
  *x2 = scaleBox(box[1], screen_delta.x);
  *y1 = scaleBox(box[2], screen_delta.y);
  *y2 = scaleBox(box[3], screen_delta.y);
  if (channel >= 0 && channel < kPageTableColumns && SmallStave[channel]) {
    *y1 = baseY + (4 * (*y1 - baseY)) / 3;
    *y2 = baseY + (4 * (*y2 - baseY)) / 3;
  }
  return true;
}

void updatexpos(int* ordinal, int* x, const char* record, int stave) {
  *ordinal = std::min(*ordinal, kLastOrdinal);
  const int at = *ordinal;
  if (openScan.nBoxes <= 0 || pagenstaves == 0 || at < 0 || at >= openScan.nBoxes) return;
  *x = std::max(0, scaleBox(openScan.boxes[at][0], screen_delta.x));
  ++*ordinal;
  if (at == 0) return;
  const int prev = at - 1;
  const DrawnEntry& before = drawndata[prev];
  if (before.stave != stave || openScan.boxes[prev][0] < 0) return;
  const char* prevRecord = entryRecord(before);
  if (!prevRecord || !record) return;
  if (deletedRecord(prevRecord) || deletedRecord(record)) return;
  if (recordKind(prevRecord) > kBlockRest) return;
  if (structuralMarker(prevRecord) || structuralMarker(record)) return;
  const int prevX = scaleBox(openScan.boxes[prev][0], screen_delta.x);
  if (prevX < 0 || prevX <= *x) return;
  *x = prevX;
  const int kind = recordKind(record);
  if (kind == kBlockClef || kind == kBlockNote || kind == kBlockRest) {
    int16_t* box = openScan.boxes[at];
    const int width = box[1] - box[0];
    box[0] = openScan.boxes[prev][0];
    box[1] = static_cast<int16_t>(box[0] + width);
  }
}

void updateBarlinepos(int* x, int row, int* n) {
  if (openScan.nBoxes > 0) return;  // objects take their x from the page's boxes
  if (row >= 0 && row < kBarlineRows && *n >= 0 && *n < kBarlinesPerRow) {
    int32_t& slot = barlinex[row][*n];
    if (*x > slot) {
      slot = *x;
      corrected = true;
    } else {
      *x = slot;
    }
  }
  ++*n;
}

float drawnRecordSeconds(int channel, int32_t offset) {
  const int drawn = std::min<int>(ndrawndata, kMaxDrawnObjects);
  for (int n = 0; n < drawn; ++n) {
    const DrawnEntry& e = drawndata[n];
    if (e.channel != channel || e.offset != offset) continue;
    if (n >= openScan.nBoxes || n >= kBoxSlots) return 0.0f;
    const float seconds = openScan.boxSeconds[n];
    return seconds > 0.0f ? seconds : 0.0f;
  }
  return 0.0f;
}
