// Harmonic group display and selection helpers. The wave view can show
// harmonic groups in its hi-res frequency display: each group as the line of
// its fundamental (g_TQHarmonicGroupsToDraw 0) or each harmonic as a box over
// its bins. These are the conversions between a hi-res bin and a y of the
// performance area, the screen box of one harmonic, the hit tests built on
// them and the selection of groups and harmonics. They work on the displayed
// store: the instrument training store while g_TQDrawInstrumentHarmonicGroups
// is set, the main store otherwise. They read the wave view's settings
// through harmonics/display_settings.h. Main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/geometry.h"
#include "song/harmonic_group.h"

// y of a hi-res bin, and the bin at a y.
int32_t hiresWFreqY(float bin);
int32_t hiresWFreqFromY(int32_t y);
// The frequency of the bin under the pointer in the wave view.
double hiresFreqAtPointer();
// y of the group's fundamental at content x; -1 outside its blocks.
int32_t harmonicRedrawYAtX(const HarmonicGroup* group, int32_t x);
// The screen box of one harmonic over the group's blocks; with `multiple`
// other than 0 and other than the harmonic's, or in line mode, the box of
// its frequency, else of its bins.
void harmonicRedrawRect(const HarmonicGroup* group, int harmonic, tb::Rect* rect, int multiple);

// Hit tests: both results -1 when nothing is hit.
void harmonicDrawnAt(int32_t x, int32_t y, int* groupIndex, int* harmonicIndex);
void harmonicDrawnAt(const tb::Rect& rect, int* groupIndex, int* harmonicIndex);
void coordInHarmonic(int32_t x, int32_t y, int* groupIndex, int* harmonicIndex, bool alignToBass);

// Selection.
void selectHarmonicGroup(HarmonicGroup* group);
void deselectHarmonicGroup(HarmonicGroup* group);
void clearHarmonicSelection();
void selectAllHarmonicGroups();
void selectHarmonicGroupsWithTrackId(uint8_t trackId);
void selectHarmonicGroupsWithInstrumentTypeFromId(uint16_t instrumentId);
// Sets `multiple` of every selected harmonic that has one, in the main store.
void setHarmonicsMultipleOrBandwidth(int multiple);
