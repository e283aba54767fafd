// The idle-event registry and the drag handlers. Subsystems claim the idle
// event for a window and an item with a handler; the shell's 0.05-second
// event-loop timer calls Dispatch_Null for the window under the pointer,
// which runs every matching claim. The registry also keeps the current
// drag's update and end functions for the shell's drag code.
//
// Everything here runs on the main thread (the table has no lock).
#pragma once

#include <cstdint>

#include "platform/toolbox/window.h"

// The window event block handed to click and key routers: eleven words in
// three layouts (click, key, scroll). Words are pointer-sized so that a
// window handle fits where the block carries one.
struct event_pollblock {
  intptr_t word[11] = {};
};

using EventHandlerFn = bool (*)(event_pollblock* block, void* reference);
using DragFn = void (*)();

// The maximum number of claims.
constexpr int kMaxEventClaims = 128;
// The message shown when the table is full.
constexpr short kMsgEventTableFull = 640;
// The idle (null) event, the only event claimed in this program.
constexpr int kEventNull = 0;

struct EventClaim {
  uint8_t event = 0;
  tb::WindowRef window = nullptr;  // or the wildcard event_ANY
  int32_t item = 0;                // or the wildcard event_ANYI
  EventHandlerFn handler = nullptr;
  uintptr_t reference = 0;  // the claim's reference number
};

// The wildcards: 99 after Event_Initialise (a window handle of 99 matches
// every window, an item of 99 every item).
// Set when the program is to stop (by a start-up failure, the quit command
// or the audio engine closing its application); the shell's event loop
// then ends.
extern bool quit;

extern tb::WindowRef event_ANY;
extern int32_t event_ANYI;
// The claims in claim order, and how many are in use.
extern EventClaim EventList[kMaxEventClaims];
extern int nEvents;
// The reference number of the next claim (1 to 65536, then 1 again).
extern uint32_t timerref;
// The window under the pointer, as the shell's timer last found it, and
// the pointer's last position local to the window the window handlers
// recorded it for.
extern tb::WindowRef GMouseWin;
extern int GMousePosX, GMousePosY;
extern DragFn DragUpdateFunc;
extern DragFn DragEndFunc;

void Event_Initialise();
// False (and message 640) when 128 claims exist; otherwise an identical
// claim is removed first and the new one appended with the next reference.
bool Event_Claim(int event, tb::WindowRef window, int32_t item, EventHandlerFn handler);
// Removes the first identical claim; false when none matched.
bool Event_Release(int event, tb::WindowRef window, int32_t item, EventHandlerFn handler);
// Runs every idle claim for window and item; true when one ran.
bool Dispatch_Null(tb::WindowRef window, int32_t item);
void Event_Poll();
void Drag_SetHandlers(DragFn update, DragFn end);
