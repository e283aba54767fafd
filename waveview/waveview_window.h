// The wave view's window: its event handler, and the sub-toolbar the wave
// view draws into the score window. The shell routes the wave view's window
// events, closes it from the menus and hands clicks in the score window to
// the sub-toolbar.
#pragma once

#include <cstdint>

#include "platform/toolbox/events.h"

// The row of the instrument panel under the pointer (-1 none), and whether
// the pointer is over the panel's select-all part; the paint reads them.
extern int32_t g_TQOverInstrumentPanel;
extern bool g_TQOverInstrumentPanelSelectAll;

// The wave view window's event handler.
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*);

// A click in the score window offered to its sub-toolbar; true when a
// button of the sub-toolbar was under the pointer (UpdateTQWVToolbarStatus).
bool ProcessTQWVToolbarClick();
