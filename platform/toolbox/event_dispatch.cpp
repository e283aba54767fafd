// Where events go: the queue's events to their window (by the pointer, the
// keyboard focus or the named target) and then the application, and the
// standard handling that runs at the end of every handler chain.
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"

namespace tb {

OSStatus StandardEventHandler(EventRef event, WindowRef /*window*/) {
  if (!event) return paramErr;
  if (event->eventClass == kEventClassCommand && event->kind == kEventCommandProcess) {
    HICommand cmd;
    if (GetParam(event, kEventParamDirectObject, typeHICommand, cmd) &&
        cmd.commandID == kHICommandQuit) {
      QuitApplicationEventLoop();
      return noErr;
    }
  }
  if (event->eventClass == kEventClassApplication && event->kind == kEventAppQuit) {
    QuitApplicationEventLoop();
    return noErr;
  }
  return eventNotHandledErr;
}

OSStatus DispatchQueuedEvent(EventRef event, WindowRef target) {
  if (target) return SendEventToWindow(event, target);
  return SendEventToApplication(event);
}

OSStatus ProcessHICommand(const HICommand& command) {
  EventRef e = CreateEvent(kEventClassCommand, kEventCommandProcess);
  SetParam(e, kEventParamDirectObject, typeHICommand, command);
  OSStatus s = SendEventToApplication(e);
  ReleaseEvent(e);
  return s;
}

}  // namespace tb
