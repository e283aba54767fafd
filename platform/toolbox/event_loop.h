// The one event loop of the program and its timers. Everything here runs on
// the main thread (the thread that started the process), except that any
// thread may post an event, hand a function to the main thread or install
// and remove a timer: the main thread picks those up at its next turn.
//
// A turn of the loop: the input sources (the presenter's window, the script
// of an end-to-end test) feed their events into the queue; timers that are
// due fire; queued events are dispatched (event_dispatch.cpp); functions
// handed over by other threads run; the screen is presented. Modal loops
// (dialogs, alerts, control and menu tracking) run the same turns nested.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/toolbox/events.h"

namespace tb {

// True on the thread that started the process (recorded by a static
// initialiser before any other thread exists).
bool OnMainThread();

// Seconds of the monotonic event clock.
double GetCurrentEventTime();

// Event-loop timers, keyed by id (0 is never a timer). A timer fires on the
// main thread, first after firstDelay seconds, then every interval seconds
// (an interval of 0 fires once). Install and remove are safe from any
// thread; a timer removed while it fires is not fired again.
using EventLoopTimerRef = uint32_t;
using EventLoopTimerProc = std::function<void(EventLoopTimerRef)>;
EventLoopTimerRef InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerProc proc);
bool RemoveEventLoopTimer(EventLoopTimerRef timer);
// Moves the next firing to delay seconds from now.
bool SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, double delay);
bool EventLoopTimerExists(EventLoopTimerRef timer);

// Queues an event for the main loop; safe from any thread. The queue takes
// its own reference. A window may be named as the target (else the event
// goes to the window under the pointer or in front, by its class).
void PostEventToQueue(EventRef event, WindowRef target = nullptr);
size_t QueuedEventCount();
// Removes every queued event.
void FlushEventQueue();

// Runs fn on the main thread: at once when called there, otherwise at the
// main loop's next turn.
void RunOnMainThread(std::function<void()> fn);

// Runs the application loop until QuitApplicationEventLoop.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();
bool ApplicationLoopQuitting();

// Runs turns for up to seconds (0 = one turn without waiting). Answers false
// when the application is quitting.
bool RunCurrentEventLoop(double seconds);

// A modal loop for one window: runs turns until QuitAppModalLoopForWindow
// for that window (or the application quits, or nothing more can happen:
// headless with an empty queue, no due timers and no script left).
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);
WindowRef ModalLoopWindow();  // the innermost modal window, or null

// Takes the next queued event without dispatching it, running turns for at
// most timeout seconds while none is there. Used by modal tracking (menus,
// controls, dialogs). Null when none arrived (caller releases the event).
EventRef ReceiveNextEvent(double timeout);
// Dispatches one event as the loop does (window handlers, application
// handler, standard handling).
OSStatus DispatchEvent(EventRef event);

// Input sources poll for new input at every turn and may ask to wait.
// pump answers true when it produced anything.
struct InputSource {
  std::function<bool()> pump;
  // True while the source may still produce input (a script with steps
  // left, a presenter window). Modal loops give up when none can.
  std::function<bool()> alive;
};
int AddInputSource(InputSource source);
void RemoveInputSource(int id);
// Called at the end of every turn (the presenter shows the screen).
int AddTurnObserver(std::function<void()> observer);
void RemoveTurnObserver(int id);

// True when there is no display to show windows on: TUNEWRIGHT_HEADLESS=1,
// TW_HEADLESS=1, no DISPLAY or WAYLAND_DISPLAY, or SetHeadless(true).
bool IsHeadless();
void SetHeadless(bool headless);

// True when nothing is queued, no timer is due within the next turn, no
// function waits for the main thread and no busy probe reports work.
bool EventLoopIdle();
// Work of the program's own threads that an idle wait must see out (an
// analysis that hands its results to the main thread when it ends): the
// probe answers true while the work runs. Called from the main thread.
int AddBusyProbe(std::function<bool()> probe);
void RemoveBusyProbe(int id);

// True while something may still bring input: a queued event, work handed
// to the main thread, a live input source or a one-shot timer (repeating
// timers are background work and do not count). Modal loops end, headless,
// when this turns false.
bool EventLoopCanProgress();

// Waits ticks (60ths of a second) without taking input or firing timers,
// as the toolbox's Delay does; what was drawn before it is shown for the
// whole wait. Answers the tick count at the end (ticks since the start of
// the event clock).
uint32_t Delay(uint32_t ticks);
// Tests hear of each Delay (its ticks, with what was drawn before it still
// in place) instead of waiting; an empty function restores the wait.
void SetDelayObserverForTesting(std::function<void(uint32_t ticks)> observer);

// Resets the loop's state (queue, timers, quit flag); for tests.
void ResetEventLoopForTesting();

}  // namespace tb
