// The score window's drawing context, CScoreRenderer: the zoom, the scroll
// origin, the rectangle being redrawn, whether output goes to a printer,
// the staff being drawn and whether the current object is a grace note.
// It maps document coordinates (1/24 of a five-line staff, y upward) to
// window, region and world coordinates, supplies the line thicknesses that
// differ between screen and printer, scales sizes for small staves and
// grace notes, remembers barline positions from staff to staff, and asks
// the window layer to redraw parts of the score. All of it is static: there
// is never an instance. The page walk sets the state at the start of every
// redraw; the drawing primitives (drawing_primitives.h), the music font and
// the editor read it. renderer_state.cpp holds the state and the mapping,
// drawing_primitives.cpp the drawing methods. Main thread only.
#pragma once

#include <cstdint>
#include <stack>

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"

// Absolute zoom of the relative zoom 1.0 (window pixels per document unit).
inline constexpr double DEFAULT_ZOOM_ADJUSTMENT = 1.33;

// World units per region pixel.
inline constexpr double g_PrecisionForScreen = 1.0;
inline constexpr double g_PrecisionForPrinting = 1.0;

// Thicknesses and spacings, in document units.
inline constexpr double ONSCREEN_BEAM_THICKNESS = 2.0;
inline constexpr double PRINTED_BEAM_THICKNESS = 2.38;
inline constexpr double ONSCREEN_BEAM_SPACING = 4.0;
inline constexpr double PRINTED_BEAM_SPACING = 3.53;
inline constexpr double ONSCREEN_BARLINE_THICKNESS = 1.0;
inline constexpr double PRINTED_BARLINE_THICKNESS = 0.71;
inline constexpr double ONSCREEN_THICKBAR_THICKNESS = 4.0;
inline constexpr double PRINTED_THICKBAR_THICKNESS = 3.5;
inline constexpr double PRINTED_BARLINE_SPACING = 3.0;       // inside barlines, after repeat dots
inline constexpr double PRINTED_STAFFLINE_THICKNESS = 0.53;  // added to a barline's length
inline constexpr double PRINTED_LINE_THICKNESS = 0.4;        // stave lines, stems, thin lines
inline constexpr double PRINTED_TUPLETBRACKET_THICKNESS = 0.4;
inline constexpr double BRACKET_SCALE_FACTOR = 2.21;  // brace height factor
inline constexpr double BRACKET_WIDTH_PIXELS = 10.0;  // name offset of grouped staves
inline constexpr int DEFAULT_PEN_THICKNESS = 0;       // pen size of the page-image strip's frame

// How far the music font's symbols reach beyond their reference point
// (document units); the redraw bounds are widened by these.
inline constexpr double MUSICFONT_MAX_EXTENT_UPPER = 17;
inline constexpr double MUSICFONT_MAX_EXTENT_LOWER = 42;
inline constexpr double MUSICFONT_MAX_EXTENT_LEFT = 25;
inline constexpr double MUSICFONT_MAX_EXTENT_RIGHT = 20;

inline constexpr int MAX_SCREEN_COORD = 8191;  // right end of a staff band (window pixels)

// The strip height that means "no page-image strip".
inline constexpr int32_t kNoOutimageStrip = 65536;

// Palette numbers of the score window (runtime/graphics/colours.h).
inline constexpr int32_t HCol1 = 56;  // the highlight
inline constexpr int32_t HCol2 = 57;
inline constexpr int32_t HCol3 = 58;
inline constexpr int32_t HCol4 = 59;
inline constexpr int32_t VCol1 = 60;  // voice colours
inline constexpr int32_t VCol2 = 61;
inline constexpr int32_t VCol3 = 62;
inline constexpr int32_t VCol4 = 63;
inline constexpr int32_t attachmentcol = 2;
inline constexpr int32_t kScoreInk = 7;  // the normal ink of the score
extern int32_t HLightCol;                // HCol1 from start-up

inline constexpr int kBarlineMemorySlots = 200;

// The open groups of staves of the page being drawn (staff_furniture.h).
class CStaffBracketingInfo;
using StaffBracketStack = std::stack<CStaffBracketingInfo>;

class CScoreRenderer {
 public:
  CScoreRenderer() = delete;

  // ---- State ----
  static double m_ZoomFactor;                       // window pixels per document unit
  static double m_WindowOriginX, m_WindowOriginY;   // document offset of the window origin
  static int32_t m_RegionOriginX, m_RegionOriginY;  // left, top of the redraw rectangle (pixels, downward)
  // Document bounds of the redraw rectangle widened by the font's extents;
  // m_MinY is the upper bound and m_MaxY the lower.
  static double m_MinX, m_MaxX, m_MinY, m_MaxY;
  static bool m_fIsPrinting;
  static bool m_fDoAntiAlias;
  static int32_t m_nCurrentStaff, m_nCurrentInstr;  // row of the page, its stave number
  static bool m_fIsAppoggiatura;
  static int32_t m_nCurrentBarline;
  static double m_pnBarlineX[kBarlineMemorySlots], m_pnBarlineY[kBarlineMemorySlots];
  static int32_t m_nBracketStartY;
  static bool m_fHaveStartedGroup, m_drawStaffName;
  // Height in document units of the page-image strip; kNoOutimageStrip for none.
  static int32_t m_OutimageHeight1To1;

  // ---- Origin, zoom and transforms ----
  static void SetWindowOrigin(int x, int y);
  static double GetWindowOriginX() { return m_WindowOriginX; }
  static double GetWindowOriginY() { return m_WindowOriginY; }
  static double DocDimToWindowDim(double d) { return d * m_ZoomFactor; }
  static double DocDToWindowD(double d) { return d * m_ZoomFactor; }
  static double DocXToWindowX(double x) { return (x + m_WindowOriginX) * m_ZoomFactor; }
  static double DocYToWindowY(double y) { return (y + m_WindowOriginY) * m_ZoomFactor; }
  static double WindowXToDocX(int w) { return w / m_ZoomFactor - m_WindowOriginX; }
  // The document y measured downward: the negation of the inverse of
  // DocYToWindowY. Callers rely on the sign.
  static double WindowYToDocY(int w) { return m_WindowOriginY - w / m_ZoomFactor; }
  static double WindowDToDocD(int d) { return d / m_ZoomFactor; }
  static double WindowDimToRegionDim(double d) { return d; }
  static double DocXToRegionX(double x) { return DocXToWindowX(x) - m_RegionOriginX; }
  static double DocYToRegionY(double y) { return DocYToWindowY(y) + m_RegionOriginY; }
  static double DocDToRegionD(double d) { return d * m_ZoomFactor; }
  static int RegionDimToWorldDim(double d);
  static int DocXToWorldX(double x) { return RegionDimToWorldDim(DocXToRegionX(x)); }
  static int DocYToWorldY(double y) { return RegionDimToWorldDim(DocYToRegionY(y)); }
  static int DocDToWorldD(double d) { return RegionDimToWorldDim(DocDToRegionD(d)); }
  // x moved onto the nearest whole window pixel.
  static double AsIntegerPixelX(double x);

  static double GetAbsoluteZoomFactor() { return m_ZoomFactor; }
  static double GetZoomFactor() { return m_ZoomFactor / DEFAULT_ZOOM_ADJUSTMENT; }  // as shown to the user
  static void SetZoomFactor(double relative, bool redraw);
  static void SetAbsoluteZoomFactor(double zoom, bool redraw);
  static double GetFitToWindowZoomFactor();
  // The score window's client area less its toolbar and scroll bar.
  static void GetOutputMWinDimensions(double* width, double* height);

  // ---- Printing and precision ----
  static void SetIsPrinting(bool printing) { m_fIsPrinting = printing; }
  static bool IsPrinting() { return m_fIsPrinting; }
  static double GetPrecision() { return m_fIsPrinting ? g_PrecisionForPrinting : g_PrecisionForScreen; }
  static void AssertUsingPreciseMappingMode() {}
  static void SetSmoothing(bool smooth) { m_fDoAntiAlias = smooth; }

  // ---- Thicknesses ----
  static double GetDefaultBeamThickness();
  static double GetDefaultBeamSpacing();
  static double GetNormalBarlineThickness();
  static double GetThickBarlineThickness();
  static double GetBeamThickness() { return ScaleToStaff(GetDefaultBeamThickness()); }
  static double GetBeamSpacing() { return ScaleToStaff(GetDefaultBeamSpacing()); }
  // The document size of one device pixel, a hair larger than exact.
  static double GetOneDeviceUnit();
  static double GetMacExtraPixel();
  // On screen, makes t at least 1.01 pixels thick keeping its sign.
  static void EnsureVisibleThickness(double& t);

  // ---- Current staff and scaling ----
  static void SetCurrentStaff(int staff, int instr) {
    m_nCurrentStaff = staff;
    m_nCurrentInstr = instr;
  }
  static void SetAppoggiatura(bool grace) { m_fIsAppoggiatura = grace; }
  static bool IsAppoggiatura() { return m_fIsAppoggiatura; }
  static bool IsSmallStaff(int stave);
  static int GetVLineGap(int stave) { return IsSmallStaff(stave) ? 4 : 6; }
  static double ScaleToStaff(double d);
  static int ScaleToStaff(int i);
  static int ScaleAppogg(int i);
  static int ScaleAppoggToStaff(int i) { return ScaleAppogg(ScaleToStaff(i)); }
  static double ScaleAppoggToStaff(double d);
  // The music font's size class for the current stave and object.
  static int GetCurrentSymbolSize();
  // The point size for the platform's font selection; fixed sizes do not
  // follow the zoom.
  static double GetMacFontSize(double size, bool fixed);

  // ---- Colours ----
  static int GetColour(int c);
  static void SetColour(int c);
  static void SetColour(const RGBColor& c);

  // ---- Barline memory ----
  static void OnStartOfNewStaff() { m_nCurrentBarline = 0; }
  static void RememberBarlinePosition(double x, double y);
  static void GetTopOfBarline(double* x, double* y);

  // ---- The drawn-object index, as the drawing code fills it ----
  // Forward unchanged to updatedrawndata, updatedrawndata2 and
  // updatedrawndata3 (drawn_objects.h).
  static void UpdateDrawnData(int x1, int x2, int y1, int y2, int stave, int channel, int offset);
  static void UpdateDrawnData2(int a, int b, int c, int d, int stave, int entry);
  static void UpdateDrawnData3(int x1, int x2, int y1, int y2, int stave, int entry);

  // ---- Redraw requests and the redraw rectangle ----
  static void RedrawRegion(tb::WindowRef window, int x0, int y0, int x1, int y1);
  // The band of drawn stave n in the score window: from the page's left
  // edge to the far right, across the window's page width, or from the
  // window's left edge across the page (one pixel lower at the bottom).
  // Nothing for a stave number outside the drawn staves.
  static void RedrawStaff(int n);
  static void RedrawStaffFullWidth(int n);
  static void RedrawStaffWindowWidth(int n);
  static void SetRedrawRegion(const tb::Rect& r);
  static bool IsInRedrawRect(int x, int y);
  static int GetStaffRedrawHeight() { return m_OutimageHeight1To1 + 200; }
  static int OutImageHeight() { return m_OutimageHeight1To1; }
  static int GetStartOfNextStaff(int a, double, int b) { return a + b; }

  // ---- Staff groups, braces and names (staff_furniture.cpp); rows of the
  // shown page ----
  static bool IsStaffInSameSystemAsPreviousStaff(int row);
  static bool IsStaffInSameSystemAsNextStaff(int row);
  static bool IsStaffJoinedToPreviousStaff(int row);
  static bool IsStaffJoinedToNextStaff(int row);
  static bool IsMemberOfGroup(int row);
  static bool IsLastMemberOfGroup(int row);
  // At each drawn staff: a staff joined to the one above leaves an entry on
  // brackets; any other opens a group. Fonts are text style numbers.
  static void OnNewStaff(int row, double x, double top, double bottom, int colour, int nameFont, int boldFont,
                         StaffBracketStack& brackets);
  static void DrawBracket(int x, double centre, double height);

  // ---- Drawing (drawing_primitives.cpp); document coordinates ----
  static void Move(double x, double y);
  static void Draw(double x, double y, double t);
  static void DrawBy(double dx, double dy, double t);
  static void DrawDottedBy(double dx, double dy, double t);
  static void Rectangle(double x, double y, double w, double h);
  static void RectangleDotted(double x, double y, double w, double h);
  static void RectangleFill(double x, double y, double w, double h);
  static void PlotPoint(double x, double y);
  static void Circle(double x, double y, double r, double t);
  static void CircleFill(double x, double y, double r);
  static void DrawBezier(double x0, double y0, double x1, double y1, double x2, double y2, double t);
  static void UniTextOut(tb::GrafPtr port, double x, double y, const char16_t* text, int length);
  static void DrawSprite(const char* name, double x, double y, int action, const uint8_t* table, bool alternate,
                         int size);
  static double DrawRepeatDots(double x, double y, int action, const uint8_t* table, double gap);
  static double DrawBarline(double x, double y, double extent, double y2, double length, int colour, double t);
  // Swaps palette colour from for to inside a document rectangle of port
  // (the drawing port when null), through the window's changeBlockColour
  // (runtime/graphics/recolour.h). Taking a marker colour (cursor_colour,
  // cursor_colour2) away widens the rectangle by a unit and a pixel on
  // every side. A rectangle without width or height does nothing.
  static void ChangeBlockColour(double x0, double y0, double x1, double y1, int from, int to, tb::GrafPtr port);
};
