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

// Draws the barline record at channel + pos of stave channel stave on
// drawn row row (see barline_clef_helpers.cpp for the layout). walkX is
// the walk's x (in and out); lastObjectX receives the barline's x;
// prevBarlineX is where the next object may start (in and out);
// lastBarlineType receives the barline's type. furnitureDrawn: the barlines
// were drawn in an earlier pass, so only the positions advance. Returns the
// barline's x, or 0 for a system, page or score marker.
double drawBarline(const char* channel, int pos, int stave, bool drawThisStave, int ink, int* walkX, int* lastObjectX,
                   int staveLeftX, int staveLength, int systemNumber, int* barlineNumber, int* scanOrdinal, int row,
                   int originX, int originY, int staveTopY, int lineSpacing, int timeNumerator, int timeDenominatorCode,
                   bool* voiceFlags, const uint8_t* inkTrans, double& prevBarlineX, int staveGap, int lineSpacing2,
                   bool printing, RGBColor background, bool furnitureDrawn, int& lastBarlineType,
                   IStaffBrackets* brackets);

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
