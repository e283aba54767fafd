// Editing in the wave view: mouse clicks and keyboard commands of the
// wave-and-notation window, which the shell's pointer and key routing
// hands over, and what the pointer is over (the hit test sets it; the
// pointer shape, the clicks and the painter read it). The pointer's enter
// and leave notices are in waveview/display_modes.h, the selection in
// waveview/selection.h.
#pragma once

#include <cstdint>

#include "runtime/events.h"
#include "runtime/windows.h"

// A click in the wave view; true when it was used.
bool editWaveview(event_pollblock* block);
// A key pressed in the wave view; true when it was used.
bool waveviewKey(int key);
// What the pointer is over in the performance area: a barline of the
// current track (-1 none) or the score-start line.
extern int32_t g_TQOverBarline;
extern bool g_TQOverScoreStart;
// The rest of what the pointer is over: the notation divider; the
// instrument column; the track under it in the notation area (-1 none, may
// equal the track count below the last track) and whether it is left of
// the staves; the jump button (0 none, 1 previous track, 2 next track, 3
// previous note, 4 next note); the performance area; the edge zone at the
// start or end of the note under it (g_TQOverNote, song/selection.h) and
// whether that edge meets another note; the noise group under it (-1
// none).
extern bool g_TQOverNotationDivider;
extern bool g_TQOverInstrument;
extern int32_t g_TQOverTrack;
extern bool g_TQOverTrackSelectionArea;
extern int32_t g_TQOverJumpButton;
extern bool g_TQOverEditableRegion;
extern bool g_TQOverNoteLeftEdge;
extern bool g_TQOverNoteRightEdge;
extern bool g_TQOverTwoNotesEdges;
extern int32_t g_TQOverNoiseId;
// A rectangle is being dragged out to select notes: its corners in content
// coordinates, in either order.
extern bool TQDraggingSelection;
extern RECT TQDraggingSelectionRect;
// Set to cancel the object drag under way; cleared when a drag starts.
extern bool TQWaveviewDragCancelled;

// The drag framework's handlers of every object drag of the wave view
// (g_TQDraggingObject tells them apart), the two sliders' included.
void Waveviewdragupdate();
void Waveviewdragend();
