// Synthetic input: builds the mouse, key and text events a user would make
// and queues them for the event loop, exactly as the presenter does with
// real input. Used by the scripted event source and by tests.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/toolbox/geometry.h"

namespace tb {

// Mouse at global points. button: 1 primary, 2 secondary, 3 third.
void PostMouseMoved(Point where, uint32_t modifiers = 0);
void PostMouseDown(Point where, uint32_t modifiers = 0, int clickCount = 1, int button = 1);
void PostMouseUp(Point where, uint32_t modifiers = 0, int button = 1);
// A move with the primary button held, as during a drag.
void PostMouseDragged(Point where, uint32_t modifiers = 0);
// Down and up at one place (clickCount 2 for the second click of a double click).
void PostClick(Point where, uint32_t modifiers = 0, int clickCount = 1);
void PostDoubleClick(Point where, uint32_t modifiers = 0);
// Down at from, drags in steps to to, up there, all queued at once.
void PostDrag(Point from, Point to, uint32_t modifiers = 0, int steps = 4);
void PostWheel(Point where, int delta, bool horizontal = false, uint32_t modifiers = 0);
// One raw key event (kEventRawKeyDown, kEventRawKeyRepeat or kEventRawKeyUp).
void PostKeyEvent(uint32_t kind, int keyCode, char charCode, uint32_t modifiers);
// A key press (down and up) by Mac virtual key code and character.
void PostKey(int keyCode, char charCode, uint32_t modifiers = 0);
// Typing: ASCII characters as key presses, other text as text input.
void PostText(const std::string& utf8);
// Files handed to the program as the Finder's open-documents event.
void PostOpenDocuments(const std::vector<std::string>& paths);
// The quit event (as the presenter's close button sends).
void PostQuit();

// The Mac virtual key code of an ASCII character on a US keyboard (-1 if
// none), and whether Shift is needed for it.
int KeyCodeForChar(char c, bool* needsShift = nullptr);

}  // namespace tb
