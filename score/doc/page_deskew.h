// Finding how a page image lies and putting it level: whether its lines run
// across or down the page, the small skew angle of its lines (by the
// sharpness of projection profiles), and the rotation of a one-bit or grey
// page image by any angle into a new one-bit image. Images are one-sprite
// areas named as the shown page (openScan.imageName); depth 2 is one bit a
// pixel (set = ink), depth 256 eight bits (0 black .. 255 white, ink below
// a threshold). Main thread.
#pragma once

#include <vector>

#include "score/doc/page_state.h"

// The rotation of a grey page also leaves an eight-bit copy in the page's
// altImage (ink light, paper dark). Starts set.
extern bool g_StoreGreyScaleImage;

// Whether the lines of the image in area run down the page (the page lies
// at a right angle): ink runs of at least a quarter inch (then a 32nd)
// along rows and along columns, inside margins that skip dark scanner
// borders, are compared in proportion to the page's sides. A blank page is
// not at a right angle. dotted looks across gaps of dotted stave lines.
bool IsAtRightAngle(const void* area, int depth, int threshold, bool dotted);
// Gives the page's one-bit image a quarter turn anticlockwise when its
// lines run down the page; true when it turned.
bool AutoRotate90();

// The skew search's scores, one per angle from -182.4 degrees in steps of
// 0.05; -1 where not yet scored.
struct SkewScores {
  std::vector<double> score = std::vector<double>(7296, -1.0);
  double& at(double angle);
};

// Sum of the pixels (one bit: 1 for ink; grey: the value) along the line
// at offset `across` of the frame turned by the angle whose cosine and
// sine are given, sampled every 16 pixels both ways from `along`; times 4.
// out is raised when the walk leaves the image through its top or bottom
// (left or right for a vertical line).
double GetH(double cosine, double sine, double across, bool* out, const uint8_t* pixels, int64_t rowBytes,
            int width, int height, double along, bool vertical, int depth);
// Sharpness of the projection profile at an angle: the squared differences
// of neighbouring line sums over the whole image.
double GetA(double cosine, double sine, const uint8_t* pixels, int64_t rowBytes, int width, int height,
            double along, double across, bool vertical, int depth, int dpi);
// The angle of centre - range .. centre + range (in steps) whose profile is
// sharpest (the first of equal scores); its score is kept in scores.
double FindAngle(double centre, double range, double step, SkewScores& scores, const uint8_t* pixels,
                 int64_t rowBytes, int width, int height, int depth, int dpi);
// The skew angle in degrees of the image in scannedgreyArea: around 0, or
// around 90 when it lies at a right angle, to within 0.05 degrees.
double GetSkewAngle(int depth, int threshold, bool ignored);

// Rotates the one-bit image in source by angle degrees (lines at that angle
// become level) into a new area that replaces destination; source is freed.
// An angle of 0 moves source into destination unchanged. False, both kept,
// when source holds no one-bit image or the new area cannot be had.
bool RotateBWImage(double angle, void*& source, sprite_areainfo*& destination);
// Rotates the grey image in scannedgreyArea by angle degrees into the
// page's one-bit image (ink below threshold); with g_StoreGreyScaleImage
// the page's altImage gets an eight-bit copy spread between the dark and
// light levels. scannedgreyArea is freed.
bool RotateGreyImage(double angle, int threshold, int dark, int light);
