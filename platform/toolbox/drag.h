// Files dropped onto a window, in the manner of the Drag Manager's receive
// handlers: the presenter (a file dropped on its window) or a script hands
// the paths and the drop point here; the receive handlers of the window
// under the point (and those installed for every window) get the drag.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"

namespace tb {

struct Drag {
  std::vector<std::string> files;  // absolute paths
  Point where;                     // global
};
using DragRef = Drag*;
using DragReceiveHandlerPtr = OSStatus (*)(WindowRef window, void* refCon, DragRef drag);

// window null: every window.
OSStatus InstallReceiveHandler(DragReceiveHandlerPtr handler, WindowRef window, void* refCon);
OSStatus RemoveReceiveHandler(DragReceiveHandlerPtr handler, WindowRef window);
uint16_t CountDragItems(DragRef drag);
// The path of item index (from 1), empty when out of range.
std::string GetDragItemPath(DragRef drag, uint16_t index);
void GetDragMouse(DragRef drag, Point* mouse);
// Delivers a drop at a global point; answers noErr when a handler took it,
// -128 (userCanceled) when none did or there is no window there.
OSStatus DropFilesAt(Point where, const std::vector<std::string>& files);

}  // namespace tb
