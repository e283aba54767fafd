// Stave geometry on a page image: the y of every line of a stave at 1024
// columns across it, computed once from the stave's outline (a Bézier model
// of the top line) and fitted to the printed lines of the page image; and
// the questions other parts ask of a stave: the y of a line or of a note
// position at an x, the line gap, a stave's place in its system. The writer
// of score records asks them of readScan, the page-image window of openScan.
#pragma once

#include <cstdint>

#include "score/doc/page_state.h"

// The values of a StaveData in the order of the geometry and generation code.
struct stave {
  int16_t x1, x2, y1, y2;
  int16_t nlines;
  int16_t lineThickness;
  int16_t topSlope;
  int16_t group;
  int16_t staveNumber;  // not carried by StaveData
  int16_t bendX, bendY;
  int16_t rightY;
  int16_t kind;
  double lineGap;
  int16_t gapX1, gapX2;
};

stave staveFromStaveData(const StaveData& s);
StaveData staveDataFromStave(const stave& s);

// Minimum heights in pixels by line count for a stave to lend its gap.
extern int32_t smallstavethreshold[7];

// The first pixel row of the page image and its length in bytes; false when
// the page has no image of that name.
bool GetImagePtr(readscanattr* page, uint8_t** pixels, int32_t* rowBytes);

void CreateStaveYData(const stave* s, int index, readscanattr* page);
int GetStaveYL(const stave* staves, int index, int line, int x, readscanattr* page);
int GetStaveY(const stave* staves, int index, int x, readscanattr* page);
double calcStaveGapDbl(const stave* staves, int count, int index, readscanattr* page);
int calcStaveGapInt(const stave* staves, int count, int index, readscanattr* page);
int GetBSStaveYL(const stave* staves, int count, int index, int x, int position, readscanattr* page);
int GetNHStaveYL(const stave* staves, int count, int index, int x, int position, readscanattr* page);
int getStaveInSystemFromAbsoluteStave(const stave* staves, int count, int n);
