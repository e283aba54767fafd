// Stub of the renderer's window redraw (see score/render/window_redraw.h).
// The renderer is not built yet: the score side draws nothing, and the
// windows show only what the shell draws around it. The issue that builds
// the window redraw dispatch deletes this file.
#include "score/render/window_redraw.h"

void WindowRedrawRect(tb::WindowRef, int, int, tb::GrafPtr, const RECT&) {}
