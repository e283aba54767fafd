// The grey side of preparing a page image for reading: histograms of the
// grey page image, the choice of a grey threshold, the inversion of a
// negative and the conversion to a one-bit page whose set pixels are ink.
// The grey image lies in scannedgreyArea (a one-sprite area named as the
// page, openScan.imageName): 1, 4 or 8 bits per pixel, grey values from 0
// black to the top level white, one-bit pixels set for ink. Main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "score/doc/page_state.h"

// The grey page image being prepared; a 4-byte placeholder block while
// there is none.
extern void* scannedgreyArea;
// The grey level taken as paper white, kept between threshold searches.
extern int32_t whitePos;

// Fills hist[0..bins) with the share of every fourth pixel of every fourth
// row at each grey level (bins 2, 16 or 256; any other count leaves them
// 0). False when there is no grey image.
bool MakeHistogram(double* hist, int bins);
// The grey threshold between the dark peak and paper white; lowest and
// highest (either may be null) get the levels where the histogram's
// first and last 0.1 % end. keepWhite keeps whitePos from the last search;
// showProgress opens the progress dialog (left open).
int GetGreyThreshold(const double* hist, int bins, bool showProgress, bool keepWhite, int* lowest, int* highest);
// Inverts a negative grey image (more ink than paper; equal shares invert)
// and makes its histogram again; true when it was inverted.
bool AutoInvert(double* hist, int bins);
// Makes the page's one-bit image from the grey one: ink where the grey
// value is below threshold. The grey image is freed; false (message 446)
// when the new image cannot be had, the grey image kept.
bool ConvertToBW(int threshold);
// The smaller of two values; the second when they are equal or unordered.
double Min(double a, double b);

// The histogram of the grey image (256 bins only; any other count does
// nothing) with long dark runs along the page's lines counted as paper, so
// that stave lines do not weigh as ink: a dark sample followed by dark
// samples for an eighth of an inch adds them to the paper bin.
void MakeNonStavelineHistogram(double* hist, int bins);
// The same for stave lines printed as dots: a dark sample followed by
// stretches that each hold a dark pixel counts as paper.
void MakeNonDottedStavelineHistogram(double* hist, int bins);
// Replaces the 16-level grey image by a 256-level one (each level times
// 17); false, the image kept, when it is not 16-level or the new one
// cannot be had (message 446).
bool ResampleImageTo256(int bins);
// The table that turns a byte of packed palette indices (1, 2, 4 or 8 bits
// each) into the same byte of grey levels (for one bit, 1 = dark); null
// with message 617 for a palette of more than 256 entries.
const uint8_t* NormalisePalette(const tb::RGBColor* palette, int bits);
