// Stub of the wave view's window (see waveview/waveview_window.h). The wave
// view is not built yet: its handler leaves every event to the default
// handling, and the score window has no sub-toolbar to click. The issue that
// builds the wave view's window deletes this file.
#include "waveview/waveview_window.h"

tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }

bool ProcessTQWVToolbarClick() { return false; }
