// The GFX_ drawing primitives: lines, rectangles, circles, polygons and
// Bezier curves in coordinates whose y axis points upward (a point (x, y)
// is drawn at port (x, -y)), drawn into the current port (GlobalDC) with
// the current colour. Pen widths go through MacSetPenSize; a primitive
// that changes the pen's width or pattern gives them back afterwards.
// Rectangles are clipped to the 16-bit range by validate16BitCoords.
#pragma once

#include "platform/toolbox/qd_draw.h"
#include "runtime/graphics/colours.h"

namespace MacGdiplus {
class Graphics;
}

inline constexpr int kCoordLimit = 16383;  // the 16-bit drawing range, either side of 0

extern tb::PenState origPenState;
extern tb::PolyHandle polyHandle;

void MacStorePenState();
void MacRestorePenState();
void MacSetPenSize(int n);  // a square pen of max(n, 1) pixels

bool validate16BitCoords(int& x, int& y, int& w, int& h);
bool validate16BitCoords(int& x, int& y);

void GFX_Move(int x, int y);
void GFX_Draw(int x, int y, int width);
void GFX_DrawBy(int dx, int dy, int width);
void GFX_DrawDottedBy(int dx, int dy, int width);
void GFX_ThickLine(int x1, int y1, int x2, int y2, int width);
void GFX_Rectangle(int x, int y, int w, int h, int width);
void GFX_RectangleDotted(int x, int y, int w, int h);
void GFX_RectangleFill(int x, int y, int w, int h, MacGdiplus::Graphics* graphics = nullptr);
void GFX_PlotPoint(int x, int y, int w, int h);
void GFX_RectangleRoundedFill(int x, int y, int w, int h, bool emphasised);
void GFX_Circle(int cx, int cy, int r, int width);
void GFX_CircleFill(int cx, int cy, int r);
void GFX_StartPath();
void GFX_EndPath();
void GFX_DrawBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness);
void GFX_DrawFilledBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness);
// One cubic curve as lines, in port coordinates (no y inversion).
void PolyBezier(tb::Point p0, tb::Point p1, tb::Point p2, tb::Point p3);
void GFX_Wait();

// The quadrilateral a rectangle (x, y, w, h) becomes: w made positive, h
// made negative (so y is the top in upward coordinates); then its port
// rectangle.
void GFX_NormaliseRect(int& x, int& y, int& w, int& h);
tb::Rect GFX_PortRect(int x, int y, int w, int h);
