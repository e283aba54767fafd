// The detail window (see detail_window.h).
#include "score/editor/detail_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/events.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/recolour.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/windows.h"
#include "score/doc/page_image_drawing.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/editor/drawn_records.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

constexpr int kMarkMargin = 4;         // pixels around a marked box
constexpr int kCrossLong = 12;         // the pointer cross's bars, screen pixels
constexpr int kCrossShort = 2;
constexpr int kLongNoteValue = 7;      // a whole note: no stem
// A note record shorter than this is not asked for its duration or stem, and its mark is the plain
// widened box.
constexpr int kNoteBytes = 5;

int emptyColour() { return UseV4KeyPad ? 28 : 27; }

// A page that still carries the waiting picture's name counts as having no image. The comparison
// is bounded by the name's array, so it does not run past its end.
bool imageShown() {
  return imageexists && openScan.image &&
         std::strncmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) != 0;
}

// The gap between two lines of the page stave s, image pixels.
double staveGap(int s, int boxHeight) {
  // Without a usable stave the object's own box height stands in for the gap, so the mark still
  // grows with the object.
  if (s < 0 || s >= std::min<int>(pagenstaves, kMaxPageStaves)) return boxHeight;
  const StaveData& st = pagestaves[s];
  // A stave of one line has no gap, and the division below would be by zero.
  if (st.nlines <= 1) return boxHeight;
  // Five lines from y 40 to 64 have four gaps, so the result is 24 / 4 = 6.
  return static_cast<double>(st.y2 - st.y1) / (st.nlines - 1);
}

}  // namespace

DetailPoint detailCentre() {
  if (inoutput) {
    // A zoom of zero or less is taken as 100, which keeps the division below defined.
    const double zoom = outimageZoom > 0 ? outimageZoom : 100.0;
    // Dividing by the zoom brings the position back to image pixels: at 200 per cent, 300 becomes
    // 150. Document y grows upward and image y downward, hence the minus sign.
    return {static_cast<int>(std::lround(R::WindowXToDocX(GMousePosX) * 100.0 / zoom)),
            static_cast<int>(std::lround(-R::WindowYToDocY(GMousePosY) * 100.0 / zoom))};
  }
  const int x = openScan.imageInfo.width / 2;
  if (pagenstaves <= 0) return {x, openScan.imageInfo.height / 2};
  return {x, (pagestaves[0].y1 + pagestaves[0].y2) / 2};
}

// Writes the box only on success, so on false the caller's box keeps its old contents.
bool detailMarkBox(int n, DetailBox* box) {
  if (!box || n < 0 || n >= ndrawndata || n >= std::min<int>(openScan.nBoxes, kBoxSlots)) return false;
  const int16_t* b = openScan.boxes[n];
  // Page boxes are stored as x1, x2, y1, y2 but a DetailBox is x1, y1, x2, y2, so the middle two
  // indices change places.
  DetailBox m{b[0], b[2], b[1], b[3]};
  if (m.x2 <= m.x1 || m.y2 <= m.y1) return false;
  const uint8_t* r = drawn_records::recordAt(n);
  if (r && recordKind(r) == kBlockNote && drawn_records::lengthAt(n) >= kNoteBytes) {
    const int stave = drawndata[n].stave;
    // A stave number outside the drawn slots becomes -1, which makes staveGap fall back on the box
    // height.
    const int page = stave >= 0 && stave < kDrawnStaveSlots ? stave : -1;
    const double gap = staveGap(page, m.y2 - m.y1);
    const int value = NoteRecord(r).durationCode();
    if (value >= kLongNoteValue) {
      m.y1 -= static_cast<int>(gap / 2);
      m.y2 += static_cast<int>(gap / 2);
    } else if (NoteRecord(r).stemDown()) {
      m.y2 += static_cast<int>(2 * gap);
    } else {
      // Upward is toward smaller y. With a gap of 6 a box top of 50 moves to 38, and the margin
      // then takes it to 34.
      m.y1 -= static_cast<int>(2 * gap);
    }
  }
  *box = {m.x1 - kMarkMargin, m.y1 - kMarkMargin, m.x2 + kMarkMargin, m.y2 + kMarkMargin};
  return true;
}

void RedrawDetail(int x0, int y0) {
  Wimp_SetColour(emptyColour());
  GFX_RectangleFill(0, 0, 14000, -14000);
  if (!imageShown() || IsNoWindow(detailWin)) return;
  RECT client{};
  GetClientRect(detailWin, &client);
  const int midX = (client.right - client.left) / 2, midY = (client.bottom - client.top) / 2;
  // Taken once, so the image and the mark over it use the same centre even if the pointer moves.
  const DetailPoint c = detailCentre();
  // Image point p lies at window (x0 + midX + p.x - c.x, y0 - midY - (p.y - c.y)).
  const int left = x0 + midX - c.x - openScan.originX;
  // The sprite is placed by its bottom edge, which is the image row at its full height; putting
  // that in for p.y gives this sum.
  const int bottom = y0 - midY - (openScan.imageInfo.height - c.y) + openScan.originY;
  const tb::Rect area{0, 0, static_cast<int16_t>(client.bottom - client.top),
                      static_cast<int16_t>(client.right - client.left)};
  sprite_scalefactors oneToOne{1, 1, 1, 1};
  wimp_point position{left, bottom};
  tb::Rect clip = area;
  drawSpriteAA(&openScan, &position, &oneToOne, GlobalDC, &clip, {.surround = true, .whiten = true});
  if (!inoutput) return;
  // Keeps the cross from shrinking to nothing when the screen step is below 1.
  const int d = std::max(1, screen_delta.x);
  DetailBox box{};
  // Without an object or a usable box a cross marks the window's middle, which is the image point
  // under the pointer.
  if (selrectn < 0 || !detailMarkBox(selrectn, &box)) {
    const int cx = x0 + midX, cy = y0 - midY;
    changeBlockColour(cx - kCrossLong * d / 2, cy - kCrossShort * d / 2, cx + kCrossLong * d / 2,
                      cy + kCrossShort * d / 2, spritecol, cursor_colour2, nullptr);
    changeBlockColour(cx - kCrossShort * d / 2, cy - kCrossLong * d / 2, cx + kCrossShort * d / 2,
                      cy + kCrossLong * d / 2, spritecol, cursor_colour2, nullptr);
    return;
  }
  const int wx1 = x0 + midX + box.x1 - c.x, wx2 = x0 + midX + box.x2 - c.x;
  // Window y grows upward, so the top of the box, wy1, is the larger of the two values.
  const int wy1 = y0 - midY - (box.y1 - c.y), wy2 = y0 - midY - (box.y2 - c.y);
  // The box, and a pixel more above it a pixel narrower on each side.
  changeBlockColour(wx1, wy1, wx2, wy2, spritecol, cursor_colour, nullptr);
  changeBlockColour(wx1 + 1, wy1 + 1, wx2 - 1, wy2, spritecol, cursor_colour, nullptr);
}
