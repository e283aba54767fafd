// Stub of the wave view's window (see waveview/waveview_window.h). The wave
// view is not built yet: its handler paints the window on an update and
// leaves every other event to the default handling. The issue that builds
// the wave view's window deletes this file.
#include "waveview/waveview_window.h"

#include "runtime/windows.h"
#include "waveview/paint.h"

tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (tb::GetEventClass(event) == tb::kEventClassWindow && tb::GetEventKind(event) == tb::kEventWindowUpdate &&
      WindowExists(waveviewWin)) {
    TQUpdateWaveview(waveviewWin);
    return tb::noErr;
  }
  return tb::eventNotHandledErr;
}

int32_t g_TQOverInstrumentPanel = -1;
bool g_TQOverInstrumentPanelSelectAll = false;

