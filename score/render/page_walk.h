// The page drawing walk, RedrawOutput: draws the shown page of the score
// (CurrentPage) into the score window. It sets up the mapping and an
// off-screen buffer, paints the page background and the window furniture,
// then walks the records of every stave channel of the page system by
// system (channel 0, the page texts, last) and hands each record to the
// drawing of its kind (record_drawers.h), keeping the state the records
// leave behind (page_walk_state.h). While it draws it rebuilds the
// drawn-object index (drawn_objects.h) and the instrument buttons
// (instrument_buttons.h); at the end it draws the staff names and braces
// (staff_furniture.h) and copies the buffer to the window once.
//
// The window redraw (window_redraw.h) calls it for the score window; a
// measuring pass is asked for by setting BlankDraw before the call, which
// lays the page out without painting and clears BlankDraw. Main thread
// only.
#pragma once

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"

class CPrintSession;

// At most this many passes are made over a page.
inline constexpr int kMaxWalkPasses = 10;

// x, y: the window origin; port: the printer's port when printing
// (ignored on screen); rect: the area to redraw in window pixels.
void RedrawOutput(int x, int y, tb::GrafPtr port, tb::Rect* rect, bool printing, const CPrintSession* session);
