// The wave view's window: CreateWaveview makes it with its toolbar, scroll
// bars and sub-toolbar (or brings it forward), and its event handler turns
// the window's, the pointer's and the keyboard's events into paints,
// scrolling, the pointer's hit test and the shell's click and key routers.
// The song asks for it and for its redraws through song/waveview_calls.h
// (answered in waveview/song_calls.cpp); the shell installs the handler on
// the window it makes and reaches the shell's own services through
// waveview/shell_calls.h.
#pragma once

#include <cstdint>

#include "platform/toolbox/events.h"

// Makes the wave view with its companions, or brings it to the front.
void CreateWaveview();
// The wave view window's event handler; the program also calls it with
// events it makes itself (a null call reference).
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*);
// Asks for a repaint of the whole view; refit first fits the zoom (when
// zoom to fit is on) and the scroll extent. Main thread only.
void immediatelyRedrawAndUpdateWaveviewWin(bool refit);
// Brings the scroll bars up to date with the content (the wave loader's
// last step).
void TQSetScrollBarsTimerProc();
