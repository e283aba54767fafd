// The wave view's window: its event handler. The shell routes the wave
// view's window events and closes it from the menus (the sub-toolbars are
// in waveview/sub_toolbar.h).
#pragma once

#include <cstdint>

#include "platform/toolbox/events.h"

// The row of the instrument panel under the pointer (-1 none), and whether
// the pointer is over the panel's select-all part; the paint reads them.
extern int32_t g_TQOverInstrumentPanel;
extern bool g_TQOverInstrumentPanelSelectAll;

// The wave view window's event handler.
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*);
