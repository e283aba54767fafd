// The page-image strip (see page_image_strip.h): its height, worked out
// from the distances between the drawn staves of the shown page after a
// measuring pass of the page walk, and its painting: the background, the
// part of the page image around the stave under the pointer (drawn by the
// page-image side through IScoreRenderCalls::drawSpriteAA) with the
// insertion box of the pointer marked on it, the frame, and the hint or
// message texts.
#include "score/render/page_image_strip.h"

#include <algorithm>
#include <cstring>

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_image_drawing.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

// Strip heights, document units.
constexpr int kStripStart = 60;     // before any stave distance raises it
constexpr int kStripLargest = 120;  // also the height over a single stave
constexpr int kStripTrim = 32;      // taken off twice a stave distance
constexpr double kSmallestFitZoom = 0.1, kLargestFitZoom = 8.0;

// Messages of the strip.
constexpr short kMsgNoStoredImage = 479;
constexpr short kMsgPointAtStave = 548;
constexpr short kMsgImageComing = 1176;
constexpr int kMessageUnits = 256;

constexpr int kStyleClickFont = 27;  // text style number of clickfont
constexpr int kHintSize = 12;        // points
const RGBColor kHintHalo{246 * 257, 242 * 257, 237 * 257};

int backgroundColour() { return UseV4KeyPad ? 28 : 27; }

// The id of the shown page is among the stored page images.
// The shown page's entry of pageids is the uid of its stored image.
bool shownPageHasImage() { return shownPageScan() >= 0; }

bool showsPlaceholder() {
  return openScan.imageName[0] != 0 &&
         std::strncmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0;
}

// The page's width in window pixels at the current zoom.
int pageWidthPixels() { return static_cast<int>(openScan.pageWidth * mm0_1topix * R::GetAbsoluteZoomFactor()); }

// The strip height from the drawn staves' middles: twice the distance to
// a stave of the same system, less the trim; with no system of more than
// one stave, the distances between neighbouring staves.
int heightFromStaves() {
  const int n = std::clamp<int>(ndstaves, 0, std::min(kDrawnStaveRows, kMaxPageStaves));
  if (n <= 1) return kStripLargest;
  auto sameSystem = [](int a, int b) { return pagestaves[a].group == pagestaves[b].group; };
  auto fromGap = [](int a, int b) { return (dstavey[b] - dstavey[a]) * 2 - kStripTrim; };
  int height = kStripStart;
  bool shared = false;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && sameSystem(i, i - 1)) {
      shared = true;
      height = std::max(height, fromGap(i - 1, i));
    }
    if (i < n - 1 && sameSystem(i, i + 1)) {
      shared = true;
      height = std::max(height, fromGap(i, i + 1));
    }
  }
  if (!shared)
    for (int i = 1; i < n; ++i) height = std::max(height, fromGap(i - 1, i));
  return std::min(height, kStripLargest);
}

void fill(int colour, int x, int y, int w, int h) {
  Wimp_SetColour(colour);
  GFX_RectangleFill(x, y, w, h);
}

void verticalLine(int colour, int x, int from, int to) {
  Wimp_SetColour(colour);
  GFX_Move(x, from);
  GFX_Draw(x, to, DEFAULT_PEN_THICKNESS);
}

}  // namespace

int ScoreRenderer_GetScanWinHeight() {
  if (R::m_OutimageHeight1To1 == kNoOutimageStrip) return 0;
  double width = 0, height = 0;
  R::GetOutputMWinDimensions(&width, &height);
  // Never more than half the score window, and never below nothing (a
  // window smaller than its toolbar and scroll bar has no room).
  const double h = std::min(R::m_OutimageHeight1To1 * R::GetAbsoluteZoomFactor(), 0.5 * height);
  return std::max(0, static_cast<int>(h));
}

int ReCalculateOutimageHeight(bool) {
  if (NumPages <= 0) {
    Window_ForceWholeRedraw(outputWin);
    return kNoOutimageStrip;
  }
  updateOutImage(true, true);
  const bool hasImage = shownPageHasImage();
  // The measuring pass: the page walk lays the page out without painting
  // and fills the drawn staves. It clears BlankDraw itself; when no walk
  // ran (no score window to update) it is cleared here, or nothing would
  // be drawn again.
  BlankDraw = true;
  Window_ForceWholeImmediateRedraw(outputWin);
  BlankDraw = false;

  const bool performance = ScoreRender_Calls().PerformanceMode();
  R::m_OutimageHeight1To1 = !hasImage || performance ? kNoOutimageStrip : heightFromStaves();

  if (!ScoreRender_Calls().OutputZoomFit() || performance) {
    R::SetAbsoluteZoomFactor(R::GetAbsoluteZoomFactor(), true);
  } else {
    const double fit = std::clamp(R::GetFitToWindowZoomFactor(), kSmallestFitZoom, kLargestFitZoom);
    R::SetAbsoluteZoomFactor(fit, true);
  }
  return R::m_OutimageHeight1To1;
}

void drawoutimageBorder(int x, int y) {
  const int w = pageWidthPixels();
  const int bottom = y - (ScoreRenderer_GetScanWinHeight() + 2);
  const int dy = screen_delta.y;
  fill(backgroundColour(), x + w, y, MAX_SCREEN_COORD, -MAX_SCREEN_COORD);
  verticalLine(kScoreInk, x - 1, y + 1, bottom);
  verticalLine(kScoreInk, x, y + 1, bottom);
  verticalLine(4, x + dy, y + 1, bottom);
  verticalLine(3, x + w - 1, y - 1, bottom);
  verticalLine(1, x + w, y - 1, bottom);
  verticalLine(2, x + w + dy, y - 2, bottom);
  verticalLine(2, x + w + 2 * dy, y - 2, bottom);
  verticalLine(4, x + w + 3 * dy, y - 3, bottom);
  verticalLine(4, x + w + 4 * dy, y - 3, bottom);
}

void RedrawOutImage(int x, int y, tb::GrafPtr port, const tb::Rect* rect) {
  if (!port || !rect || rect->right < rect->left || rect->bottom < rect->top) return;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  const tb::Rect bounds{0, 0, static_cast<int16_t>(height + 1), static_cast<int16_t>(width + 1)};
  tb::GWorldPtr buffer = nullptr;
  if (tb::NewGWorld(&buffer, 32, &bounds) != tb::kNoErr || !buffer) return;
  tb::CGrafPtr savedWorld = nullptr;
  tb::GDHandle savedDevice = nullptr;
  tb::GetGWorld(&savedWorld, &savedDevice);
  tb::SetGWorld(buffer, nullptr);
  if (!tb::LockPixels(tb::GetGWorldPixMap(buffer))) {
    tb::SetGWorld(savedWorld, savedDevice);
    tb::DisposeGWorld(buffer);
    return;
  }
  const tb::GrafPtr savedDC = GlobalDC;
  GlobalDC = buffer;
  // The buffer holds the update area at its place in the window.
  tb::SetOrigin(rect->left, rect->top);
  const RGBColor savedColour = CurrColour;

  const int background = backgroundColour();
  fill(background, 0, 0, 14000, -14000);
  const bool placeholder = showsPlaceholder();
  const bool pointerOff = currStave < 0;
  char16_t text[kMessageUnits] = {};
  if (!imageexists) {
    fill(background, -2, y, pageWidthPixels() + 3, -10 - ScoreRenderer_GetScanWinHeight());
    if (NumPages > 0 && !shownPageHasImage()) {
      UniLoadString(0, kMsgNoStoredImage, text, kMessageUnits);
      SText(15, -32, text, UseV4KeyPad ? 2 : 1, kStyleClickFont, kWindowText, -1);
    }
  } else if (openScan.image && !placeholder) {
    const double s = R::GetAbsoluteZoomFactor() * outimageZoom;
    const int dx = screen_delta.x, dy = screen_delta.y;
    const int left = static_cast<int>(x - 2 * dy - (dx * s / 100) * openScan.originX);
    double c = outimageDispy;
    if (pointerOff || (outimageDispx == -1 && outimageDispy == -1)) c = (pagestaves[0].y1 + pagestaves[0].y2) / 2.0;
    const int top = y - static_cast<int>((s * dy / 100) * (openScan.imageInfo.height - c - openScan.originY)) -
                    ScoreRenderer_GetScanWinHeight() / 2;
    // The zoom as scale factors in 1/4096ths; the strip is lightened while
    // no stave is under the pointer.
    constexpr int kScaleUnit = 4096;
    const int scale = std::max(1, static_cast<int>(s / 100 * kScaleUnit + 0.5));
    sprite_scalefactors factors{scale, scale, kScaleUnit, kScaleUnit};
    wimp_point position{left, top};
    tb::Rect clip = *rect;
    drawSpriteAA(&openScan, &position, &factors, buffer, &clip, {.surround = true, .whiten = true, .fade = pointerOff});
    drawoutimageBorder(x, y);
    // The insertion box: the image's ink under it takes the marker colour.
    if (inoutput && !pointerOff)
      R::ChangeBlockColour(irectx1, -irecty1 - 1, irectx2, -irecty2 - 1, spritecol, cursor_colour, nullptr);
  }
  if (imageexists && (pointerOff || placeholder)) {
    static const unsigned char kHelvetica[] = "\x09Helvetica";
    const int family = GetFontFromPString(kHelvetica);
    if (family != 0) {
      Font_SetFont(family, 0, kHintSize);
      UniLoadString(0, placeholder ? kMsgImageComing : kMsgPointAtStave, text, kMessageUnits);
      GFX_DrawHighlightedText(16, 20, text, PaletteColour[kScoreInk], kHintHalo);
    }
  }

  tb::SetOrigin(0, 0);
  Wimp_SetColour(savedColour);
  GlobalDC = savedDC;
  tb::SetGWorld(savedWorld, savedDevice);
  {
    tb::PortSaver onPort(port);
    tb::RGBBackColor(PaletteColour[0]);
    tb::RGBForeColor(PaletteColour[kScoreInk]);
  }
  const tb::Rect target{rect->top, rect->left, static_cast<int16_t>(rect->bottom + 1),
                        static_cast<int16_t>(rect->right + 1)};
  tb::CopyBits(buffer, port, bounds, target, tb::srcCopy);
  tb::UnlockPixels(tb::GetGWorldPixMap(buffer));
  tb::DisposeGWorld(buffer);
}
