// wave_clicks.h - the click kinds and context menus of the wave view, and
// what a click leaves for the drag that may follow it (the rest of that
// state is waveview/wave_drags.h's). editWaveview (waveview/waveview_editing.h) reads the
// hover state of waveview/hit_testing.h and changes the selection, places
// copied time, creates notes, opens the context menus and starts the object
// drags, the rubber band and the hand drag; the drag handlers read what it
// recorded here when their drag began.
#pragma once

#include <cstdint>

#include "waveview/wave_drags.h"  // the drag kinds and the state a drag starts from

// Click kinds (the button word of the click's event block).
constexpr int kTQClick = 1024;
constexpr int kTQOptionClick = 256;
constexpr int kTQControlClick = 1026;
constexpr int kTQDoubleClick = 4;
constexpr int kTQOptionDoubleClick = 1;
constexpr int kTQDragStart = 64;
constexpr int kTQOptionDragStart = 16;

// Context menus: over the performance area and over the notation area.
constexpr int16_t kTQPerformanceContextMenu = 138;
constexpr int16_t kTQNotationContextMenu = 137;

// A harmonic being dragged was just created.
extern bool g_TQAddingNewHarmonic;
