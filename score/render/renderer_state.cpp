// The score renderer's state and coordinate mapping (see renderer_state.h),
// and the zoom entry points the shell's window handlers call
// (score_renderer.h). A zoom change resizes the score window through the
// page management of the score document and has the whole window redrawn.
#include "score/render/renderer_state.h"

#include <algorithm>
#include <cmath>

#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/render/instrument_buttons.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/score_renderer.h"

int32_t HLightCol = HCol1;

double CScoreRenderer::m_ZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
double CScoreRenderer::m_WindowOriginX = 0.0;
double CScoreRenderer::m_WindowOriginY = 0.0;
int32_t CScoreRenderer::m_RegionOriginX = 0;
int32_t CScoreRenderer::m_RegionOriginY = 0;
double CScoreRenderer::m_MinX = 0.0;
double CScoreRenderer::m_MaxX = 0.0;
double CScoreRenderer::m_MinY = 0.0;
double CScoreRenderer::m_MaxY = 0.0;
bool CScoreRenderer::m_fIsPrinting = false;
bool CScoreRenderer::m_fDoAntiAlias = true;
int32_t CScoreRenderer::m_nCurrentStaff = 0;
int32_t CScoreRenderer::m_nCurrentInstr = 0;
bool CScoreRenderer::m_fIsAppoggiatura = false;
int32_t CScoreRenderer::m_nCurrentBarline = 0;
double CScoreRenderer::m_pnBarlineX[kBarlineMemorySlots] = {};
double CScoreRenderer::m_pnBarlineY[kBarlineMemorySlots] = {};
int32_t CScoreRenderer::m_nBracketStartY = 0;
bool CScoreRenderer::m_fHaveStartedGroup = false;
bool CScoreRenderer::m_drawStaffName = false;
int32_t CScoreRenderer::m_OutimageHeight1To1 = 110;

namespace {

// 1 plus five units in the last place: device units come out a hair
// larger than exact, so that a line of one device unit always covers a
// pixel.
constexpr double kOneDeviceUnitNumerator = 1.000000000000001;
// The score window's toolbar and horizontal scroll bar, in pixels.
constexpr double kOutputToolbarHeight = 26;
constexpr double kOutputScrollBarHeight = 15;
// The score window's margin right of the page (pixels).
constexpr double kOutputRightMargin = 104;
constexpr double kMaxFitZoom = 8.0;

// Zooms near these values snap onto them (absolute zoom, window pixels
// per document unit).
struct ZoomSnap {
  double low, high, value;
};
constexpr ZoomSnap kZoomSnaps[] = {{0.99, 1.01, 1.0}, {1.99, 2.01, 2.0}, {1.32, 1.34, 1.33}};

}  // namespace

void CScoreRenderer::SetWindowOrigin(int x, int y) {
  m_WindowOriginX = (x - 1) / m_ZoomFactor;
  m_WindowOriginY = (y - 1) / m_ZoomFactor;
}

int CScoreRenderer::RegionDimToWorldDim(double d) { return static_cast<int>(std::floor(GetPrecision() * d)); }

double CScoreRenderer::AsIntegerPixelX(double x) {
  return WindowXToDocX(static_cast<int>(std::floor(DocXToWindowX(x) + 0.5)));
}

void CScoreRenderer::SetZoomFactor(double relative, bool redraw) {
  SetAbsoluteZoomFactor(relative * DEFAULT_ZOOM_ADJUSTMENT, redraw);
}

void CScoreRenderer::SetAbsoluteZoomFactor(double zoom, bool redraw) {
  // Every mapping divides by the zoom: a zoom that is not a positive number
  // would make every position of the page meaningless, so it is refused.
  if (!std::isfinite(zoom) || zoom <= 0) return;
  for (const ZoomSnap& snap : kZoomSnaps)
    if (zoom >= snap.low && zoom <= snap.high) zoom = snap.value;
  m_ZoomFactor = zoom;
  if (!IsPrinting()) {
    dispWinSizeY = -1;
    setOutputSize(true);
  }
  if (redraw) {
    ninstbutts = 0;
    oninstbutts = 0;
    Window_ForceWholeRedraw(outputWin);
    setSaved(outputSaved);
  }
}

double CScoreRenderer::GetFitToWindowZoomFactor() {
  const double pageWidth = openScan.pageWidth * mm0_1topix + 1;
  double pageHeight = openScan.pageHeight * mm0_1topix + 1;
  if (m_OutimageHeight1To1 != kNoOutimageStrip) pageHeight += m_OutimageHeight1To1;
  double w = 0, h = 0;
  GetOutputMWinDimensions(&w, &h);
  return std::min(std::min((w - kOutputRightMargin) / pageWidth, h / pageHeight) - 0.001, kMaxFitZoom);
}

void CScoreRenderer::GetOutputMWinDimensions(double* width, double* height) {
  RECT client{};
  GetClientRect(outputWin, &client);
  if (width) *width = client.right - client.left;
  if (height) *height = client.bottom - client.top - kOutputToolbarHeight - kOutputScrollBarHeight;
}

double CScoreRenderer::GetDefaultBeamThickness() {
  return IsPrinting() ? PRINTED_BEAM_THICKNESS : ONSCREEN_BEAM_THICKNESS;
}
double CScoreRenderer::GetDefaultBeamSpacing() { return IsPrinting() ? PRINTED_BEAM_SPACING : ONSCREEN_BEAM_SPACING; }
double CScoreRenderer::GetNormalBarlineThickness() {
  return IsPrinting() ? PRINTED_BARLINE_THICKNESS : ONSCREEN_BARLINE_THICKNESS;
}
double CScoreRenderer::GetThickBarlineThickness() {
  return IsPrinting() ? PRINTED_THICKBAR_THICKNESS : ONSCREEN_THICKBAR_THICKNESS;
}

double CScoreRenderer::GetOneDeviceUnit() {
  const double p = IsPrinting() ? GetPrecision() : 1.0;
  return kOneDeviceUnitNumerator / (m_ZoomFactor * p);
}

double CScoreRenderer::GetMacExtraPixel() { return kOneDeviceUnitNumerator / (GetPrecision() * m_ZoomFactor); }

void CScoreRenderer::EnsureVisibleThickness(double& t) {
  if (IsPrinting()) return;
  // No line on screen is thinner than 1.01 pixels, a zero thickness
  // included; the sign says on which side of its edge a band lies.
  if (t >= 0 && t * m_ZoomFactor < 1)
    t = 1.01 / m_ZoomFactor;
  else if (t < 0 && t * m_ZoomFactor > -1)
    t = -1.01 / m_ZoomFactor;
}

bool CScoreRenderer::IsSmallStaff(int stave) {
  // A stave number outside the score's table is a normal stave.
  if (stave < 0 || stave >= kPageTableColumns) return false;
  return SmallStave[stave] != 0;
}

double CScoreRenderer::ScaleToStaff(double d) { return IsSmallStaff(m_nCurrentInstr) ? (d + d) / 3 : d; }
int CScoreRenderer::ScaleToStaff(int i) { return IsSmallStaff(m_nCurrentInstr) ? (2 * i) / 3 : i; }
int CScoreRenderer::ScaleAppogg(int i) { return m_fIsAppoggiatura ? (2 * i) / 3 : i; }

double CScoreRenderer::ScaleAppoggToStaff(double d) {
  d = ScaleToStaff(d);
  return m_fIsAppoggiatura ? d * 2 / 3 : d;
}

int CScoreRenderer::GetCurrentSymbolSize() {
  return MUSICFONT_POINTSIZE_LARGE_STAFF + (IsSmallStaff(m_nCurrentInstr) ? 1 : 0) + (m_fIsAppoggiatura ? 1 : 0);
}

double CScoreRenderer::GetMacFontSize(double size, bool fixed) {
  // 24/19: the font's em at which a staff of 24 document units fits.
  return fixed ? size * 24 / 19 : m_ZoomFactor * size * 24 / 19;
}

int CScoreRenderer::GetColour(int c) {
  // A printed page shows no highlight.
  if (IsPrinting() && (c == HCol1 || c == HCol2)) return kScoreInk;
  return c;
}

void CScoreRenderer::SetColour(int c) { Wimp_SetColour(GetColour(c)); }

void CScoreRenderer::SetColour(const RGBColor& c) {
  CurrColour = c;
  tb::RGBForeColor(c);
}

void CScoreRenderer::RememberBarlinePosition(double x, double y) {
  m_pnBarlineX[m_nCurrentBarline] = x;
  m_pnBarlineY[m_nCurrentBarline] = y;
  // From the 200th barline of a staff on, the last slot is overwritten.
  if (m_nCurrentBarline <= kBarlineMemorySlots - 2) ++m_nCurrentBarline;
}

void CScoreRenderer::GetTopOfBarline(double* x, double* y) {
  if (x) *x = m_pnBarlineX[m_nCurrentBarline];
  if (y) *y = m_pnBarlineY[m_nCurrentBarline];
}

void CScoreRenderer::RedrawRegion(tb::WindowRef window, int x0, int y0, int x1, int y1) {
  Window_ForceRedraw(window, static_cast<int32_t>(DocXToWindowX(x0)), static_cast<int32_t>(DocYToWindowY(y0)),
                     static_cast<int32_t>(DocXToWindowX(x1)), static_cast<int32_t>(DocYToWindowY(y1)));
}

void CScoreRenderer::UpdateDrawnData(int x1, int x2, int y1, int y2, int stave, int channel, int offset) {
  updatedrawndata(x1, x2, y1, y2, stave, channel, offset);
}
void CScoreRenderer::UpdateDrawnData2(int a, int b, int c, int d, int stave, int entry) {
  updatedrawndata2(a, b, c, d, stave, entry);
}
void CScoreRenderer::UpdateDrawnData3(int x1, int x2, int y1, int y2, int stave, int entry) {
  updatedrawndata3(x1, x2, y1, y2, stave, entry);
}

namespace {
// The score window's y range of drawn stave n's band, bottom first; false
// for a stave that was not drawn.
bool StaveBand(int n, int32_t* lower, int32_t* upper) {
  if (n < 0 || n >= kDrawnStaveSlots) return false;
  *lower = static_cast<int32_t>(CScoreRenderer::DocYToWindowY(-64 - dstavey2[n]));
  *upper = static_cast<int32_t>(CScoreRenderer::DocYToWindowY(64 - dstavey1[n]));
  return true;
}
}  // namespace

void CScoreRenderer::RedrawStaff(int n) {
  int32_t lower, upper;
  if (StaveBand(n, &lower, &upper))
    Window_ForceRedraw(outputWin, static_cast<int32_t>(DocXToWindowX(0)), lower, MAX_SCREEN_COORD, upper);
}

void CScoreRenderer::RedrawStaffFullWidth(int n) {
  int32_t lower, upper;
  if (StaveBand(n, &lower, &upper)) Window_ForceRedraw(outputWin, 0, lower, 4096, upper);
}

void CScoreRenderer::RedrawStaffWindowWidth(int n) {
  int32_t lower, upper;
  if (!StaveBand(n, &lower, &upper)) return;
  Window_ForceRedraw(outputWin, 0, lower - 1, WinSizeX, upper);
}

void CScoreRenderer::SetRedrawRegion(const tb::Rect& r) {
  m_RegionOriginX = r.left;
  m_RegionOriginY = r.top;
  m_MinX = WindowXToDocX(r.left) - MUSICFONT_MAX_EXTENT_LEFT;
  m_MaxX = WindowXToDocX(r.right) + MUSICFONT_MAX_EXTENT_RIGHT;
  m_MinY = MUSICFONT_MAX_EXTENT_UPPER - WindowYToDocY(-r.top);
  m_MaxY = -WindowYToDocY(-r.bottom) - MUSICFONT_MAX_EXTENT_LOWER;
}

bool CScoreRenderer::IsInRedrawRect(int x, int y) { return m_MinX < x && x < m_MaxX && m_MaxY < y && y < m_MinY; }

double ScoreRenderer_GetFitToWindowZoomFactor() { return CScoreRenderer::GetFitToWindowZoomFactor(); }
void ScoreRenderer_SetAbsoluteZoomFactor(double zoom, bool redraw) {
  CScoreRenderer::SetAbsoluteZoomFactor(zoom, redraw);
}
