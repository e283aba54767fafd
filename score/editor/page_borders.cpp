// Automatic page margins (see page_borders.h).
#include "score/doc/record_fields.h"
#include "score/editor/page_borders.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/instrument_abbreviations.h"
#include "score/editor/editor_calls.h"
#include "score/editor/performance_mode.h"
#include "score/editor/selection.h"
#include "score/generate/layout_state.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "score/render/page_image_strip.h"
#include "score/render/page_walk.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/stave_appearance.h"

int16_t g_PageBorder[4] = {185, 145, 130, 145};

namespace {

// Bounds for the zoom that applyDocumentBorders fits to the window.
constexpr double kSmallestZoom = 0.1, kLargestZoom = 8.0;

// Grows the box to take in the given edges and never shrinks it. The comparison is done in int and
// then clamped, so an edge beyond 16 bits saturates instead of wrapping.
void widen(tb::Rect* box, int top, int left, int bottom, int right) {
  box->top = static_cast<int16_t>(std::clamp(std::min<int>(box->top, top), -32768, 32767));
  box->left = static_cast<int16_t>(std::clamp(std::min<int>(box->left, left), -32768, 32767));
  box->bottom = static_cast<int16_t>(std::clamp(std::max<int>(box->bottom, bottom), -32768, 32767));
  box->right = static_cast<int16_t>(std::clamp(std::max<int>(box->right, right), -32768, 32767));
}

void staveRows(const readscanattr* page, tb::Rect* box) {
  const int r = page->dpi;
  // A page without a resolution adds nothing to the box; the divisions below need r above zero.
  if (r <= 0) return;
  const int h = r / 2;
  const double d = 254.0 / r;  // tenths of a millimetre per pixel
  for (int i = 0; i < std::min<int>(pagenstaves, kMaxPageStaves); ++i) {
    const StaveData& row = pagestaves[i];
    // A stave number outside the name table leaves the length at 0, and the row still gets the
    // smallest name width.
    const int stave = i < kInstrumentButtons ? buttstave[i] : 0;
    size_t length = 0;
    if (stave >= 0 && stave < kPageTableColumns) {
      const char16_t* name = StaveInstrument[stave];
      length = isstartgroup(i) ? std::u16string(name).size() : instAbbr(name).size();
    }
    // Room for the name left of the row: at least 2 mm, else dpi / 17 pixels a character. At 300
    // dpi no name takes 23 pixels and five letters take 1500 / 17 = 88; a grouped stave adds 30.
    unsigned w = std::max(static_cast<unsigned>(20 / d), static_cast<unsigned>(length * r / 17));
    if (CScoreRenderer::IsMemberOfGroup(i)) w += static_cast<unsigned>(r / 10);
    widen(box, row.y1 - h, row.x1 - static_cast<int>(w), row.y2 + h, row.x2);
  }
}

// The box starts inside out so that the first widen replaces its edges. If nothing widens it, top
// stays greater than bottom and left greater than right.
void startBox(tb::Rect* box) {
  box->top = box->left = 16384;
  box->bottom = box->right = -16384;
}

// The bytes of the page being cropped in channel c: from its start to the
// next page's start, or to the channel's end on the last page.
void pageRange(int c, int pageNumber, int32_t* start, int32_t* end) {
  // Pages count from 1, table rows from 0. The clamps keep start and end within the channel's used
  // bytes and in order, so a bad table entry can't lead the record walk past the data.
  const int row = std::clamp(pageNumber - 1, 0, kMaxPages - 1);
  *start = std::clamp<int32_t>(PagePtr[row][c], 0, manuscriptPtr[c]);
  *end = pageNumber < NumPages && row + 1 < kMaxPages ? std::clamp<int32_t>(PagePtr[row + 1][c], *start, manuscriptPtr[c])
                                                      : manuscriptPtr[c];
}

// movePageTexts overwrites two 16-bit words in the records accepted here, so a subtype added to
// the list must hold its x and y at that same place.
bool anchoredToPage(int subtype) {
  switch (subtype) {
    case 5: case 6: case 7: case 8: case 16: case 17: case 20: case 25: return true;
    default: return false;
  }
}

// Low byte first: E8 03 reads as 1000.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void putU16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A stored page coordinate (units of 0.2 mm) moved by `pixels`, kept to
// the page.
unsigned movedCoordinate(unsigned stored, int pixels, double unitsPerPixel) {
  // The sum is made in double, so a move past the origin gives 0 and not a huge unsigned value. At
  // 300 dpi, 1000 moved by -806 pixels is 1000 - 341.2, cut to 658.
  return static_cast<unsigned>(std::clamp(std::trunc(stored + pixels * unitsPerPixel), 0.0, 65535.0));
}

// Moves the page-anchored records of every channel (page texts and stave
// positions) with the page's geometry. Their positions are units of 0.2 mm
// from the page's origin: one drawn on a stave row takes the row's left end
// and top, any other moves up and left by the crop as the page's boxes do.
void movePageTexts(int pageNumber, int left, int top, double unitsPerPixel) {
  const int at = CurrentScoreVersion >= 3 ? 3 : 2;
  for (int c = 0; c < kUsedChannels; ++c) {
    if (!manuscriptArea[c]) continue;
    int32_t start, end;
    pageRange(c, pageNumber, &start, &end);
    for (int32_t o = start; o < end;) {
      const int32_t length = getnumbytesBounded(manuscriptArea[c] + o, end - o, CurrentScoreVersion);
      // A length of zero or less would keep the loop at the same offset for ever, so the rest of
      // this channel is skipped.
      if (length <= 0) break;
      auto* r = reinterpret_cast<uint8_t*>(manuscriptArea[c] + o);
      // The length test makes sure that both coordinate words, four bytes from at, lie inside the
      // record.
      if (recordKind(r) == kBlockMisc && anchoredToPage(miscRecordType(r)) && length >= at + 4) {
        int row = -1;
        // The record's row comes from the first drawn entry with the same channel and offset.
        // Without such an entry row stays -1 and the record is moved by the crop instead.
        for (int n = 0; n < ndrawndata && row < 0; ++n)
          if (drawndata[n].channel == c && drawndata[n].offset == o) row = drawndata[n].stave;
        if (row >= 0 && row < std::min<int>(pagenstaves, kMaxPageStaves)) {
          // This is a new position, not a shift: the caller has already moved the stave rows, so
          // their x1 and y1 count from the new origin.
          putU16(r + at, movedCoordinate(0, std::max(0, static_cast<int>(pagestaves[row].x1)), unitsPerPixel));
          putU16(r + at + 2, movedCoordinate(0, std::max(0, static_cast<int>(pagestaves[row].y1)), unitsPerPixel));
        } else {
          putU16(r + at, movedCoordinate(getU16(r + at), -left, unitsPerPixel));
          putU16(r + at + 2, movedCoordinate(getU16(r + at + 2), -top, unitsPerPixel));
        }
      }
      o += length;
    }
  }
}

}  // namespace

void getStaveBorders(const readscanattr* page, tb::Rect* box) {
  startBox(box);
  staveRows(page, box);
}

void getDocumentBorders(const readscanattr* page, tb::Rect* box) {
  startBox(box);
  for (int i = 0; i < std::min<int>(page->nBoxes, kBoxSlots); ++i) {
    const int16_t* b = page->boxes[i];
    if (b[0] < 0) continue;
    // Boxes are stored as x1, x2, y1, y2 but widen takes top, left, bottom, right, hence the
    // crossed indices.
    widen(box, b[2], b[0], b[3], b[1]);
  }
  staveRows(page, box);
}

void applyDocumentBorders(readscanattr* page) {
  if (!Editor_Calls().autoPageMargins() || page->nBoxes == 0 || pagenstaves == 0 || page->dpi <= 0) return;
  const double d = 254.0 / page->dpi;
  impixtomm0_2 = d * 0.5;
  // The page number selects the records to move, so it must belong to the page passed in: readPage
  // for readScan, CurrentPage for any other.
  const int pageNumber = page == &readScan ? readPage : CurrentPage;

  tb::Rect b;
  getDocumentBorders(page, &b);
  // Dividing by d turns tenths of a millimetre into pixels: at 300 dpi the top margin of 185 is
  // 218 pixels, so content starting at 650 gives a crop of 432.
  const int top = b.top - static_cast<int>(g_PageBorder[0] / d);
  const int left = b.left - static_cast<int>(g_PageBorder[1] / d);
  const int bottom = b.bottom + static_cast<int>(g_PageBorder[2] / d);
  const int right = b.right + static_cast<int>(g_PageBorder[3] / d);

  // The origin adds up over successive crops. A negative left or top enlarges the page: content
  // starting at 27 with a margin of 171 gives left -144, and everything moves right by 144.
  const int32_t originX = page->originX + left, originY = page->originY + top;
  const int32_t width = static_cast<int32_t>((right - left) * impixtomm0_2);
  const int32_t height = static_cast<int32_t>((bottom - top) * impixtomm0_2);
  // After a crop the content lies exactly one margin in, so a repeat finds left and top 0 and the
  // same size, and skips the moves.
  const bool changed = originX != page->originX || originY != page->originY || width != page->pageWidth ||
                       height != page->pageHeight;
  page->originX = originX;
  page->originY = originY;
  page->pageWidth = width;
  page->pageHeight = height;
  if (changed) {
    for (int i = 0; i < std::min<int>(page->nBoxes, kBoxSlots); ++i) {
      int16_t* box = page->boxes[i];
      // An empty box (a marker's) stays empty: moved, it could land on the
      // page and count as content at the next crop.
      if (box[0] < 0) continue;
      box[0] = static_cast<int16_t>(box[0] - left);
      box[1] = static_cast<int16_t>(box[1] - left);
      box[2] = static_cast<int16_t>(box[2] - top);
      box[3] = static_cast<int16_t>(box[3] - top);
    }
    for (int i = 0; i < std::min<int>(pagenstaves, kMaxPageStaves); ++i) {
      StaveData& row = pagestaves[i];
      row.x1 = static_cast<int16_t>(row.x1 - left);
      row.x2 = static_cast<int16_t>(row.x2 - left);
      row.bendX = static_cast<int16_t>(row.bendX - left);
      row.y1 = static_cast<int16_t>(row.y1 - top);
      row.y2 = static_cast<int16_t>(row.y2 - top);
      row.bendY = static_cast<int16_t>(row.bendY - top);
    }
    // dstavey is held in scaled units, unlike the rows above, so the shift in pixels is multiplied
    // by the display scale first.
    const float f = static_cast<float>(screen_delta.y * outimageZoom / 100.0);
    for (int i = 0; i < std::min<int>(ndstaves, kDrawnStaveSlots); ++i)
      dstavey[i] = static_cast<int32_t>(dstavey[i] - top * f);
    outimageDispx -= left;
    outimageDispy -= top;
    // The box the edited object will be stored with belongs to the shown
    // page and moves with it.
    if (page == &openScan) {
      pagedatax1 -= left;
      pagedatax2 -= left;
      pagedatay1 -= top;
      pagedatay2 -= top;
    }
    // This must come after the stave rows are shifted, because records drawn on a row copy the
    // row's new position.
    movePageTexts(pageNumber, left, top, impixtomm0_2);
  }
  // What follows refits and redraws the score window, which concerns the shown page alone.
  if (page != &openScan) return;
  ninstbutts = 0;
  // Performance mode picks its own zoom in setupNewPageForPerformance, so it isn't overridden by a
  // window fit here; the other branch keeps the present zoom.
  if (ScoreRender_Calls().OutputZoomFit() && !g_PerformanceMode) {
    CScoreRenderer::SetAbsoluteZoomFactor(
        std::clamp(CScoreRenderer::GetFitToWindowZoomFactor(), kSmallestZoom, kLargestZoom), true);
  } else {
    dispWinSizeY = -1;
    setOutputSize(false);
    Window_ForceWholeRedraw(outputWin);
  }
}

void setupPageBorders() {
  if (!Editor_Calls().autoPageMargins()) return;
  // Emptied first so that the entries movePageTexts searches come from the drawing pass below.
  // BlankDraw is cleared again before the borders are applied, since that step can ask for a real
  // redraw.
  ndrawndata = 0;
  BlankDraw = true;
  tb::Rect rect{0, 0, 100, 100};
  RedrawOutput(0, 0, GlobalDC, &rect, false, nullptr);
  BlankDraw = false;
  applyDocumentBorders(&openScan);
}
