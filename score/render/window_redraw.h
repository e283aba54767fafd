// The renderer's window redraw: the score side's content of a window (the
// score page, the page image, its strip, or a tool window) drawn into
// bounds with the document origin at x, y. The shell's window handlers
// call it on every update.
#pragma once

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

void WindowRedrawRect(tb::WindowRef window, int x, int y, tb::GrafPtr port, const RECT& bounds);
