// QuickDraw-style drawing into the current port: lines with the pen, and
// rectangles, round rectangles, ovals, arcs, polygons and regions, each
// framed (with the pen), painted (pen pattern and mode), erased (back
// pattern and colour), inverted or filled with a given pattern. While the
// port records a picture (picture.h) the calls are recorded, not drawn;
// while it collects a polygon, lines add its points.
#pragma once

#include <vector>

#include "platform/toolbox/port.h"

namespace tb {

// A closed or open polygon: its points in local coordinates and bounds.
struct Polygon {
  Rect polyBBox;
  std::vector<Point> points;
};
using PolyHandle = Polygon*;

void LineTo(int h, int v);
void Line(int dh, int dv);

void FrameRect(const Rect& r);
void PaintRect(const Rect& r);
void EraseRect(const Rect& r);
void InvertRect(const Rect& r);
void FillRect(const Rect& r, const Pattern& pat);

void FrameOval(const Rect& r);
void PaintOval(const Rect& r);
void EraseOval(const Rect& r);
void InvertOval(const Rect& r);
void FillOval(const Rect& r, const Pattern& pat);

void FrameRoundRect(const Rect& r, int ovalWidth, int ovalHeight);
void PaintRoundRect(const Rect& r, int ovalWidth, int ovalHeight);
void EraseRoundRect(const Rect& r, int ovalWidth, int ovalHeight);
void InvertRoundRect(const Rect& r, int ovalWidth, int ovalHeight);
void FillRoundRect(const Rect& r, int ovalWidth, int ovalHeight, const Pattern& pat);

// Angles in degrees, 0 at twelve o'clock, growing clockwise; 45 degrees
// points at the rectangle's corner.
void FrameArc(const Rect& r, int startAngle, int arcAngle);
void PaintArc(const Rect& r, int startAngle, int arcAngle);
void EraseArc(const Rect& r, int startAngle, int arcAngle);
void InvertArc(const Rect& r, int startAngle, int arcAngle);
void FillArc(const Rect& r, int startAngle, int arcAngle, const Pattern& pat);

// OpenPoly starts collecting the current port's lines into a polygon (the
// pen draws nothing meanwhile); ClosePoly ends it.
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int dh, int dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern& pat);

void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern& pat);

// Moves the pixels of r in the current port by (dh, dv); the uncovered part
// is erased and, when updateRgn is given, stored in it.
void ScrollRect(const Rect& r, int dh, int dv, RgnHandle updateRgn);

}  // namespace tb
