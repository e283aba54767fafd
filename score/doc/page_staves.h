// The staves of the shown page drawn over its image, and the geometry asked
// of them: the top line's y at an x and whether a point lies within a
// stave. Coordinates: image pixel (x, y) is drawn at (ox + trunc(x sx),
// oy - trunc(y sy)) with y upward. Main thread.
#pragma once

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"

// Palette indices of the staves.
inline constexpr int g_NormalStaveColour = 50, g_NormalStaveSelectedColour = 51, g_UneditableStaveColour = 52,
                     g_SystemJoinColour = 49;

// y of the top line (GetStaveY2) or of a line (GetStaveY2L) of stave i of
// the shown page at x, from its line table (built first when not valid);
// a stave without length reads its first column.
int GetStaveY2(const StaveData* s, int i, int x);
int GetStaveY2L(const StaveData* s, int i, int line, int x);
// Whether y lies within stave i at x; a stave less than 4 window units
// tall at zoom z counts 4 / z image pixels either side of its middle.
bool withinStaffVertically(int x, int y, const StaveData* s, int i, float z, bool flat);
// The colour of a stave: staves from a stave file cannot be edited.
int getStaveColour(int, bool selected);
// Draws one stave's lines, following its line table, and its end lines.
void drawStave(const StaveData* s, int i, int ox, int oy, float sx, float sy, int pen);
// Draws every stave of the shown page; without factors at the window's
// zoom (scannedZoom), with them at their scale.
void drawStaves(int ox, int oy, const sprite_scalefactors* factors);
// The area of the page-image window (work-area units, y downward: left,
// top, right, bottom) that stave i of the shown page covers at the
// window's zoom, with its labels and handles, 20 units around it; nothing
// (all 0) for no such stave. redrawStave has it drawn again.
void staveArea(int i, int* left, int* top, int* right, int* bottom);
void redrawStave(int i);
// The same for the join between stave i and stave i + 1: from the first
// one's bottom to the second one's top, between their left ends and 20
// units beyond them.
void stavejoinArea(int i, int* left, int* top, int* right, int* bottom);
void redrawStaveJoin(int i);
// The average of the largest cluster of values (those within tolerance
// of one value; the first of the largest counts); 0 for no values.
int CommonAverage(const int* values, int n, int tolerance);
// Forces stave i of the shown page into its image and between its
// neighbours: at least two inches long, 40 pixels to an inch tall, its bend
// point and right end inside its room; its slope worked out again. 0 for
// no such stave.
int fitStave(int i);
