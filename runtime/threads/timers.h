// Repeating timers on the main event loop, keyed by a caller's id, in the
// style of another platform's SetTimer / KillTimer. They sit on the
// toolbox's event-loop timers (platform/toolbox/event_loop.h) and fire on
// the main thread. Only the application's timer window appWin may own them.
#pragma once

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"

// A timer's procedure: the timer and no user data (always null).
using EventLoopTimerProcPtr = void (*)(tb::EventLoopTimerRef timer, void* userData);

// The application's timer window (set by start-up; null until then).
extern tb::WindowRef appWin;

// Timer ids the program uses (all on appWin).
inline constexpr unsigned kTimerPollMIDIRecord = 4660;      // every 10 ms
inline constexpr unsigned kTimerPollMIDILiveRecord = 4661;  // every 200 ms
inline constexpr unsigned kTimerContinueMIDILiveRecord = 4662;
inline constexpr unsigned kTimerContinueCaptureWaveRecord = 4663;

// Installs a timer first firing ms milliseconds from now and then every ms
// milliseconds, recorded under id (replacing an earlier entry of that id,
// whose timer keeps firing). Id 0 and a window other than appWin are
// reported (Error_Report) and install nothing; 0 then, else nonzero.
int SetTimer(tb::WindowRef window, unsigned id, unsigned ms, EventLoopTimerProcPtr proc);
// Removes the timer recorded under id; 1. An unknown id is reported and
// gives 0. window is not used.
int KillTimer(tb::WindowRef window, unsigned id);
