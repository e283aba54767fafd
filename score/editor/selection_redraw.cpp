// The redraws of a selection change (see selection_redraw.h) and the
// deselections of selection.h built on them.
#include "score/editor/selection_redraw.h"

#include <algorithm>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "score/render/renderer_state.h"
#include "score/render/window_redraw.h"

namespace {

constexpr int kBarlineKind = 0, kClefKind = 1, kNoteKind = 4, kRestKind = 5, kGroupKind = 6, kMiscKind = 7;
constexpr int kStaveBandMargin = 32;


// What the record's symbol draws beyond its box.
void widenForRecord(const char* record, int d, RedrawBox& b) {
  // Without a record the box keeps its plain margins, as the readers below would otherwise take
  // fields through a null pointer.
  if (!record) return;
  switch (recordKind(record)) {
    case kBarlineKind: b.x1 -= d; break;
    case kClefKind:
      b.y1 -= 3 * d;
      b.y2 += 3 * d;
      break;
    case kNoteKind: {
      const NoteRecord note(record);
      const int duration = note.durationCode();
      // Only duration codes below 7 get room for a stem, and only unbeamed codes below 5 get room
      // for a flag. With d = 2, an unbeamed code 4 whose stemDown() is set moves y1 by 32 and x2
      // by 10.
      if (duration < 7) {
        if (note.stemDown()) {
          b.y1 -= 16 * d;
          if (duration < 5 && !note.beamed()) b.x2 += 5 * d;
        } else {
          b.y2 += 16 * d;
        }
      }
      if (note.mark() != kMarkNone) {
        b.x1 -= 3 * d;
        b.x2 += 3 * d;
      }
      const int notes = std::min(note.headCount(), kMaxChordNotes);
      for (int i = 0; i < notes; ++i)
        if (noteheadAccidental(note.head(i)) != 0) {
          b.x1 -= 16 * d;
          b.y1 -= 6 * d;
          b.y2 += 6 * d;
          // One accidental is enough: the widening is applied once per chord, however many heads
          // carry one.
          break;
        }
      break;
    }
    case kRestKind:
      if (RestRecord(record).multiBar() && RestRecord(record).barCount() > 1) {
        b.x1 -= 4 * d;
        b.y1 -= 20 * d;
        b.x2 += 4 * d;
      }
      break;
    case kGroupKind:
      if (GroupRecord(record).type() == kGroupTuplet) {
        b.x1 -= 9 * d;
        b.x2 += 9 * d;
        b.y1 -= 8 * d;
        b.y2 += 8 * d;
      }
      break;
    case kMiscKind:
      b.x1 -= 4 * d;
      b.x2 += 4 * d;
      b.y1 -= 4 * d;
      b.y2 += 4 * d;
      break;
    default: break;
  }
}

int drawnStaveCount() { return std::clamp(static_cast<int>(ndstaves), 0, kDrawnStaveRows); }

void redrawScoreBox(const RedrawBox& b) {
  // The origin has to follow the current scroll offsets before a region is redrawn.
  setScoreWindowOrigin();
  // The box's y grows downward but RedrawRegion gets it negated, so the two edges also change
  // places to stay in ascending order: y 1000 to 1100 is passed as -1100 to -1000.
  CScoreRenderer::RedrawRegion(outputWin, b.x1, -b.y2, b.x2, -b.y1);
}

bool visibleChannel(int channel) {
  // A channel outside the table counts as visible, and the range tests must come first because
  // they guard the index.
  return channel < 0 || channel >= kPageTableColumns || InvisibleStave[channel] == 0;
}

}  // namespace

void setScoreWindowOrigin() {
  CScoreRenderer::SetWindowOrigin(1 - outputHScroll, ScoreWindowOriginY(outputVScroll));
}

RedrawBox selectionRedrawBox(int x1, int y1, int x2, int y2, const char* record) {
  const int d = screen_delta.y;
  RedrawBox b{x1, y1 - 2 * d, x2 + d, y2 + 2 * d};
  widenForRecord(record, d, b);
  for (int s = 0; s < drawnStaveCount(); ++s) {
    const int32_t top = dstavey1[s] - kStaveBandMargin, bottom = dstavey2[s] + kStaveBandMargin;
    // The test uses b as already widened by earlier staves, so a stave can be drawn in through its
    // neighbour. For a stave at 1000 to 1100, the band tested is 968 to 1132.
    if (b.y2 < top || b.y1 > bottom) continue;
    b.x1 = std::min(b.x1, dstavexst[s]);
    if (b.x2 < dstavexen[s]) b.x2 = std::max<int32_t>(MAX_SCREEN_COORD, dstavexen[s]);
    b.y1 = std::min(b.y1, top);
    b.y2 = std::max(b.y2, bottom);
  }
  return b;
}

bool multSelectionRedrawBand(RedrawBox* band) {
  const int d = screen_delta.y;
  const int h = CScoreRenderer::OutImageHeight();
  bool any = false, staveTaken[kDrawnStaveRows] = {};
  RedrawBox b{0, 0, MAX_SCREEN_COORD, 0};
  auto take = [&](int32_t left, int32_t top, int32_t bottom) {
    // The first call sets the edges outright, so the zeros that b starts with never enter the
    // minimum or maximum.
    b.x1 = any ? std::min(b.x1, left) : left;
    b.y1 = any ? std::min(b.y1, top) : top;
    b.y2 = any ? std::max(b.y2, bottom) : bottom;
    any = true;
  };
  const int entries = std::clamp(nedmults, 0, kMaxMultSelection);
  for (int i = 0; i < entries; ++i) {
    const int n = editmultn[i];
    if (n < 0 || n >= ndrawndata) continue;
    const DrawnEntry& e = drawndata[n];
    const int ds = getdstave(n);
    if (visibleChannel(e.channel) && ds >= 0 && ds < drawnStaveCount()) {
      // Only the first valid entry on each drawn stave contributes; later ones add neither height
      // nor a further left edge.
      if (staveTaken[ds]) continue;
      staveTaken[ds] = true;
      const int32_t button = ds < kInstrumentButtons ? instbuttx[ds] : e.x1;
      // The span is one strip height centred on the negated dstavey: h = 400 and dstavey = 1050
      // give -1250 to -850.
      take(std::min<int32_t>(e.x1, button), -h / 2 - dstavey[ds], h / 2 - dstavey[ds]);
    } else {
      // An object on an invisible stave, or one no drawn stave holds.
      take(e.x1 - 8 * d, e.y1 - 8 * d, e.y2 + 8 * d);
    }
  }
  if (any) *band = b;
  return any;
}

void drawObjectSel(int x1, int y1, int x2, int y2) {
  // The overhangs come from the edit block, so it must still hold the selected object's record
  // when this is called.
  redrawScoreBox(selectionRedrawBox(x1, y1, x2, y2, editBlock));
}

void drawObjectSel() {
  // A position outside the index is not redrawn, but it is still deselected below.
  if (editrectn >= 0 && editrectn < ndrawndata) {
    const DrawnEntry& e = drawndata[editrectn];
    drawObjectSel(e.x1, e.y1, e.x2, e.y2);
  }
  editrectn = -1;
}

void redrawMultStaves() {
  RedrawBox band{};
  if (multSelectionRedrawBand(&band)) redrawScoreBox(band);
  // Only the count is cleared. The entries stay in editmultn, and showMultSelection relies on that
  // to bring the selection back.
  nedmults = 0;
}

void showMultSelection() {
  // The count must be saved first because redrawMultStaves sets it to zero.
  const int count = std::min(nedmults, kMaxMultSelection);
  redrawMultStaves();
  nedmults = count;
}
