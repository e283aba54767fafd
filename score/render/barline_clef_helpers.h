// The drawing of barlines and clefs on a stave: how each kind of barline is
// built from thin and thick lines and repeat dots, how a barline joins the
// barline above it in a group of staves and where one that ends a system is
// pulled to the stave's end; where a clef's symbol and its octave marks
// stand; and the colour of rhythm marks on tablature staves. The records of
// the page walk (staff_signs.cpp) and the drawing of notes, rests and groups
// call these; they draw with the primitives of drawing_primitives.h and
// record each barline in the drawn-object index (drawn_objects.h).
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"

// What a barline asks of the staff-bracket code of the page: whether a row
// of staves is joined to its neighbours, and the stave that a barline of
// type 9 opens. The page walk hands its bracket code over; without one no
// staves are joined.
class IStaffBrackets {
 public:
  virtual ~IStaffBrackets() = default;
  virtual bool IsStaffJoinedToPreviousStaff(int row) = 0;
  virtual bool IsStaffJoinedToNextStaff(int row) = 0;
  virtual bool IsStaffInSameSystemAsPreviousStaff(int row) = 0;
  virtual void OnNewStaff(int row, double x, double top, double bottom, int colour) = 0;
};

// Set by every barline that is not a marker; the page walk clears it at the
// start of each stave segment.
extern bool barlinedrawn;

// Where a barline record stands and how it is drawn: the record at
// channel + pos of stave channel stave on drawn row row, the stave's
// geometry (lineSpacing2 the spacing of the lines of a stave of fewer
// than four), its colours, and whether it is drawn at all (drawThisStave),
// for paper (printing) or only its positions advance because an earlier
// pass drew it (furnitureDrawn).
struct BarlineStave {
  const char* channel = nullptr;
  int pos = 0, stave = 0, row = 0;
  int staveLeftX = 0, staveLength = 0, staveTopY = 0, lineSpacing = 6, lineSpacing2 = 6;
  int systemNumber = 0;
  bool drawThisStave = true, printing = false, furnitureDrawn = false;
  int ink = 7;
  const uint8_t* inkTrans = nullptr;
  RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};
  IStaffBrackets* brackets = nullptr;
};

// The walk's positions a barline reads and moves: the walk's x (in and
// out), the barline's x (out), where the next object may start (in and
// out), the barline and scan ordinals, and the barline's type (out).
struct BarlineWalk {
  int* walkX = nullptr;
  int* lastObjectX = nullptr;
  double* prevBarlineX = nullptr;
  int* barlineNumber = nullptr;
  int* scanOrdinal = nullptr;
  int* lastBarlineType = nullptr;
};

// Draws the barline (see barline_clef_helpers.cpp for the layout) and
// records it in the drawn-object index. Returns the barline's x, or 0 for
// a system, page or score marker.
double drawBarline(const BarlineStave& stave, const BarlineWalk& walk);

// The geometry of clef kind at x on a stave whose top and bottom lines lie
// at top and bottom (document y, upward) with line gap gap: the symbol's
// name, the positions of an octave mark above and below, the line (from the
// top) the clef stands on and its shift in lines for the clefs drawn off
// their usual line.
void GetClefDefinition(const char** symbol, double* aboveX, double* aboveY, double* belowX, double* belowY, int* line,
                       int* shift, int kind, int x, int top, int bottom, int gap, bool small);

// Draws the octave mark of code (1 octave below, 2 above, 3 two octaves
// below, 4 above) and reports how far it reaches above and below the clef.
void drawClefShift(int code, double aboveX, double aboveY, double belowX, double belowY, int* heightAbove,
                   int* heightBelow, const uint8_t* colourMap, bool small);

// On a tablature stave while its rhythm is not printed, chooses hiddenColour
// and hiddenMap, otherwise colour and map; sets the chosen colour, stores the
// chosen map through mapOut and returns the colour.
int SetHiddenGuitarColour(int stave, int hiddenColour, int colour, const uint8_t* hiddenMap, const uint8_t* map,
                          const uint8_t** mapOut);
