// CoreGraphics-style vector drawing on the 32-bit ports, through Cairo:
// contexts with a saved-state stack and a transform, paths (context paths
// and mutable paths), strokes with widths, caps, joins and dashes, fills by
// winding or even-odd rule, clipping (also to a stroked outline), axial
// shadings of a colour function, and a line of text. As in CoreGraphics a
// port's context starts with its origin at the bottom-left corner and y
// upward. Indexed ports have no context (QDBeginCGContext fails).
#pragma once

#include <string_view>

#include "platform/toolbox/port.h"

namespace tb {

using CGFloat = double;
struct CGPoint {
  CGFloat x = 0, y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
  CGFloat width = 0, height = 0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect{{x, y}, {w, h}}; }
struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4
};
enum CGTextDrawingMode { kCGTextFill = 0, kCGTextStroke = 1, kCGTextFillStroke = 2, kCGTextInvisible = 3 };
enum CGTextEncoding { kCGEncodingFontSpecific = 0, kCGEncodingMacRoman = 1 };

struct CGContext;
using CGContextRef = CGContext*;
struct CGPath;
using CGMutablePathRef = CGPath*;
using CGPathRef = const CGPath*;
struct CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;
struct CGFunction;
using CGFunctionRef = CGFunction*;
struct CGShading;
using CGShadingRef = CGShading*;

// ---- Contexts on ports --------------------------------------------------

// A context drawing into a 32-bit port's pixels (cut to its visible and
// clip regions). Returns false and no context for an indexed port.
bool QDBeginCGContext(GrafPtr port, CGContextRef* context);
void QDEndCGContext(GrafPtr port, CGContextRef* context);

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat radians);
// Maps a point of user space to the port's pixel grid (y downward from
// the buffer's top-left corner).
CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint p);

void CGContextSetShouldAntialias(CGContextRef c, bool on);
void CGContextSetAllowsAntialiasing(CGContextRef c, bool on);
void CGContextSetShouldSmoothFonts(CGContextRef c, bool on);
bool CGContextGetShouldAntialias(CGContextRef c);  // both switches on
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
// count 0 (or no lengths) turns dashing off.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count);

// ---- The context's path --------------------------------------------------

void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x, CGFloat y);
// An arc of the given radius tangent to the lines from the current point
// to (x1, y1) and from there to (x2, y2).
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddRect(CGContextRef c, CGRect r);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextClosePath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGRect CGContextGetPathBoundingBox(CGContextRef c);
// Each drawing call consumes the path.
void CGContextStrokePath(CGContextRef c);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
// The next CGContextClip clips to the outline that stroking the path
// would paint, until the state is restored.
void CGContextReplacePathWithStrokedPath(CGContextRef c);
void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect r);

// ---- Text ------------------------------------------------------------------

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding encoding);
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform m);
// Draws UTF-8 text with its baseline start at (x, y).
void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* text, size_t length);

// ---- Mutable paths --------------------------------------------------------

CGMutablePathRef CGPathCreateMutable();
void CGPathRelease(CGPathRef path);
void CGPathMoveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat c1x, CGFloat c1y, CGFloat c2x,
                           CGFloat c2y, CGFloat x, CGFloat y);
void CGPathAddRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r);
void CGPathCloseSubpath(CGMutablePathRef p);
bool CGPathIsEmpty(CGPathRef p);
CGPoint CGPathGetCurrentPoint(CGPathRef p);
// Bounds of all points, control points included; all zero when empty.
CGRect CGPathGetBoundingBox(CGPathRef p);
// The number of subpaths begun (moves) so far.
int CGPathSubpathCount(CGPathRef p);

// ---- Colour spaces, functions and shadings --------------------------------

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

struct CGFunctionCallbacks {
  unsigned version = 0;
  void (*evaluate)(void* info, const CGFloat* in, CGFloat* out) = nullptr;
  void (*releaseInfo)(void* info) = nullptr;
};
// A function of one input on domain [domain[0], domain[1]] giving
// rangeDimension outputs (4 here: red, green, blue, alpha).
CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks);
void CGFunctionRelease(CGFunctionRef f);

// An axial shading from start to end; without extension nothing is painted
// beyond the lines through either end across the axis.
CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd);
void CGShadingRelease(CGShadingRef s);
// Paints the shading over the current clip. A shading whose axis has no
// length paints nothing.
void CGContextDrawShading(CGContextRef c, CGShadingRef s);

}  // namespace tb
