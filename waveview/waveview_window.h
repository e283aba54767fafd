// The wave view's window: its event handler. The shell routes the wave
// view's window events and closes it from the menus (the sub-toolbars are
// in waveview/sub_toolbar.h).
#pragma once

#include "platform/toolbox/events.h"

// The wave view window's event handler.
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*);
