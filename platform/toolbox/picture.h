// Pictures: recorded drawing. Between OpenPicture and ClosePicture the
// drawing calls of the current port (qd_draw.h, CopyBits, text) are kept as
// operations instead of drawn; DrawPicture replays them, mapping the
// picture's frame onto any rectangle (so a picture scales). Pictures from
// the resources are built with the same operations by their loader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/port.h"

namespace tb {

// One recorded drawing operation, in the picture's own coordinates.
struct PicOp {
  enum class Kind : uint8_t { kLine, kShape, kBits, kText };
  enum class Verb : uint8_t { kFrame, kPaint, kErase, kInvert, kFill };
  enum class Shape : uint8_t { kRect, kOval, kRoundRect, kArc, kPoly, kRgn };

  Kind kind = Kind::kShape;
  Verb verb = Verb::kPaint;
  Shape shape = Shape::kRect;
  Rect r;                     // the shape's rectangle, or the bits' destination
  int a = 0, b = 0;           // oval width and height, or start and arc angles
  std::vector<Point> points;  // line ends (two) or polygon points
  std::vector<Rect> rects;    // region rectangles
  Pattern pat;                // pattern of kFill
  PenState pen;               // pen at the time of the call
  RGBColor fg, bg;
  Pattern bkPat;
  std::shared_ptr<GrafPort> bits;  // copied source pixels of kBits
  Rect srcRect;                    // within bits
  int mode = 0;                    // transfer mode of kBits
  std::string text;                // UTF-8 text of kText, drawn at points[0]
  TextState textState;
};

struct Picture {
  Rect picFrame;
  std::vector<PicOp> ops;
};
using PicHandle = Picture*;

// Starts recording the current port's drawing into a new picture with this
// frame; the port draws nothing until ClosePicture.
PicHandle OpenPicture(const Rect& picFrame);
void ClosePicture();
void KillPicture(PicHandle pic);
// Replays the picture into the current port, its frame mapped onto dst.
void DrawPicture(PicHandle pic, const Rect& dst);
// The picture's frame (its source rectangle), all zero for null.
Rect PictureFrame(PicHandle pic);
// A deep copy.
PicHandle CopyPicture(PicHandle pic);

// Adds an operation to the picture the port records into (for the drawing
// calls of the toolbox).
void RecordOp(GrafPtr port, PicOp op);

}  // namespace tb
