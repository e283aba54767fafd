// The state of one walk of the shown page (RedrawOutput): read positions
// per channel, the geometry of the stave being walked, the x of the next
// object and of the anchor of attached texts, the clef, key and time
// signature in force, the inks and colour maps, and the pass flags. The
// drawing code of each record kind reads and updates it. Document units; y
// measured downward for the stave values.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"
#include "score/render/group_drawing.h"

class IStaffBrackets;  // the page's staff-bracket code (barline_clef_helpers.h)

inline constexpr int kWalkChannels = 15;  // channels of a page, channel 0 included
inline constexpr int kTransEntries = 8;   // entries of the ink maps that travel with symbols

struct PageWalkState {
  // The call: the window origin handed to RedrawOutput, and whether it
  // prints.
  int32_t originX = 0, originY = 0;
  bool printing = false;
  int32_t startPos[kWalkChannels] = {};  // next byte to read in each channel
  int32_t endPos[kWalkChannels] = {};    // end of the page in each channel
  int32_t staveLeftX = 60;
  int32_t staveTopY = 60;
  int32_t staveLength = 600;
  int32_t systemLeftX = 60, systemTopY = 60;
  int32_t lineGap = 6;      // 6, or 4 on a small stave
  double halfGap = 3.0;     // lineGap / 2
  int32_t lineSpacing = 6;  // distance between the stave's lines
  int32_t walkX = 0;        // x of the next object of the stave
  int32_t lastObjectX = 0;  // where the last clef, key, time signature or barline started
  int32_t anchorX = 0;      // x from which attached texts are measured
  double prevBarlineX = 0;
  int32_t scanOrdinal = 0;    // ordinal of the record in the walk
  int32_t barlineNumber = 0;  // barline within the stave
  int32_t systemNumber = 0;
  int32_t firstStaveOfSystem = 0;
  bool systemHasStave = false;
  int32_t clefCode = 1;
  int32_t timeNumerator = 4, timeDenominatorCode = 2, timePlus = 0, timeSymbol = 0;
  int32_t keyCount[kWalkChannels];  // last key signature drawn on each channel, -1 none
  int32_t keySharps[kWalkChannels] = {};
  int32_t defaultInk = 7;  // ink of objects off the pointer's stave
  int32_t ink = 7;         // ink of the record being drawn
  int32_t selectionInk = 3;
  bool selected = false, highlighted = false;
  bool drawThisStave = true;
  bool skipSymbols = false, furnitureDrawn = false;
  int32_t lastKind = -1;
  bool atStaveStart = true;
  int32_t voltaBarsLeft = 0, voltaYOffset = 0, voltaInk = 0, voltaStave = 0;
  int32_t pendingFingering = -1, fingeringInk = -1, fingeringEntry = -1;
  int32_t buttonCount = 0;
  bool buttonsChanged = false;
  int32_t systemStartNumerator = 4, systemStartDenominatorCode = 2;
  int32_t segmentStartNumerator = 4, segmentStartDenominatorCode = 2;
  int32_t lastBarlineType = 0;
  // Colour maps of palette numbers: entries 0-2 the identity, 3-7 the ink.
  int32_t inkTrans[kTransEntries] = {};
  int32_t greyTrans[kTransEntries] = {};
  int32_t guideTrans[kTransEntries] = {};
  int32_t dimTrans[kTransEntries] = {};

  // Rests and groups (rest_drawing.cpp, group_drawing.cpp); the chord case
  // sets the last chord's fields too. Reset at the start of every pass.
  int32_t lastChordX = 0;           // x of the last chord or rest placed
  int32_t lastChordLowReach = 14;   // lowest step the last chord reaches, stem included
  int32_t lastChordHighReach = 14;  // highest step it reaches
  PendingGroups groups;             // pending group slots and open tuplets of each voice
  // Used by the page walk and the drawing of texts: a text moved to fit its
  // object box asks the walk for another pass.
  bool passAgain = false;
  // Used by the barline, clef, key, time and miscellaneous records
  // (staff_signs.cpp, misc_records.cpp): the page's bracket code through
  // which barlines join staves (none: no staves are joined); the page's
  // background colour, with which a system-start barline clears the stave
  // before it (a moved page text asks for another pass through passAgain).
  IStaffBrackets* brackets = nullptr;
  RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};

  PageWalkState() {
    for (int c = 0; c < kWalkChannels; ++c) keyCount[c] = -1;
  }
};
