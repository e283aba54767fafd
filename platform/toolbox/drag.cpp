// Drops of files onto windows (see drag.h).
#include "platform/toolbox/drag.h"

#include <algorithm>

namespace tb {

namespace {

// Keeps the receive handlers in order of installation and offers a drop to those that fit the
// window under the point, until one answers noErr. The drag lives on the stack of DropFilesAt, so
// a handler must copy what it needs before returning.
struct Receiver {
  DragReceiveHandlerPtr handler;
  WindowRef window;
  void* refCon;
};

std::vector<Receiver>& Receivers() {
  static std::vector<Receiver> r;
  return r;
}

}  // namespace

OSStatus InstallReceiveHandler(DragReceiveHandlerPtr handler, WindowRef window, void* refCon) {
  if (!handler) return paramErr;
  Receivers().push_back({handler, window, refCon});
  return noErr;
}

OSStatus RemoveReceiveHandler(DragReceiveHandlerPtr handler, WindowRef window) {
  auto& r = Receivers();
  // Finds one entry, whatever its refCon: a pair installed twice takes two removals.
  auto it =
      std::find_if(r.begin(), r.end(), [&](const Receiver& x) { return x.handler == handler && x.window == window; });
  if (it == r.end()) return paramErr;
  r.erase(it);
  return noErr;
}

// Capped so that 65536 files do not wrap to 0.
uint16_t CountDragItems(DragRef drag) { return drag ? uint16_t(std::min<size_t>(drag->files.size(), 65535)) : 0; }

std::string GetDragItemPath(DragRef drag, uint16_t index) {
  if (!drag || index < 1 || index > drag->files.size()) return {};
  return drag->files[index - 1];
}

void GetDragMouse(DragRef drag, Point* mouse) {
  if (drag && mouse) *mouse = drag->where;
}

OSStatus DropFilesAt(Point where, const std::vector<std::string>& files) {
  WindowRef w = nullptr;
  FindWindow(where, &w);
  if (!w || files.empty()) return userCanceledErr;
  Drag drag{files, where};
  // Loops over a copy, because a handler that installs or removes handlers would invalidate
  // iterators into the shared list.
  for (const Receiver& r : std::vector<Receiver>(Receivers()))
    if (r.window == w || r.window == nullptr)
      if (r.handler(w, r.refCon, &drag) == noErr) return noErr;
  return userCanceledErr;
}

}  // namespace tb
