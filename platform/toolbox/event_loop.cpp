// The event loop, its queue, timers, hand-offs to the main thread and modal
// loops (see event_loop.h).
#include "platform/toolbox/event_loop.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tb {

namespace {

using Clock = std::chrono::steady_clock;
// Runs the main thread's turns over one shared, mutex-guarded state. Other threads may add events,
// timers and hand-offs to it; a turn on the main thread then polls the input sources, fires due
// timers, runs the hand-offs, dispatches events and calls the turn observers. The application
// loop, the timed loop, the modal loop and ReceiveNextEvent all repeat that same turn and nap when
// it did nothing. Callbacks are copied or moved out under the lock and called after it is
// released, so they may call back into the loop or run a nested one.
const Clock::time_point g_start = Clock::now();
// Recorded before main runs, on the thread that will run it.
const std::thread::id g_mainThread = std::this_thread::get_id();

// The next field is an absolute time on the event clock, not a delay; an interval of 0 marks a
// one-shot.
struct Timer {
  double next = 0;
  double interval = 0;
  EventLoopTimerProc proc;
};

struct Queued {
  EventRef event;
  WindowRef target;
};

struct LoopState {
  std::recursive_mutex mutex;  // guards everything below
  std::map<EventLoopTimerRef, Timer> timers;
  EventLoopTimerRef nextTimer = 1;
  std::deque<Queued> queue;
  std::deque<std::function<void()>> handoffs;
  std::map<int, InputSource> sources;
  std::map<int, std::function<void()>> observers;
  std::map<int, std::function<bool()>> busyProbes;
  // One counter numbers input sources, turn observers and busy probes, so an id is unique across
  // the three maps.
  int nextSource = 1;
  bool quitting = false;
  std::vector<WindowRef> modalStack;
  // Quit requests wait here until a modal loop for that window takes them, even when the request
  // comes before the loop starts.
  std::vector<WindowRef> modalQuit;
  int headless = -1;  // -1: not decided yet
};

// A function-local static is built at first use, so static initialisers elsewhere can already use
// the loop.
LoopState& S() {
  static LoopState s;
  return s;
}

// Longest sleep of one turn while waiting, in seconds.
constexpr double kMaxNap = 0.01;

// Unset, empty and "0" count as off; any other text counts as on, even "no" or "00".
bool EnvOn(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string(v) != "0";
}

// Walks a copy, so a pump may add or remove sources; such a change counts from the next turn. All
// sources are pumped even after one has answered true.
bool PumpSources() {
  std::map<int, InputSource> sources;
  {
    std::lock_guard lock(S().mutex);
    sources = S().sources;
  }
  bool any = false;
  for (auto& [id, s] : sources)
    if (s.pump && s.pump()) any = true;
  return any;
}

bool AnySourceAlive() {
  std::map<int, InputSource> sources;
  {
    std::lock_guard lock(S().mutex);
    sources = S().sources;
  }
  for (auto& [id, s] : sources)
    if (s.alive && s.alive()) return true;
  return false;
}

// Fires due timers; answers the number fired.
int FireTimers() {
  double now = GetCurrentEventTime();
  // Due ids are collected first and looked up again one by one below, because a timer's function
  // may remove or install others. A timer installed by one of them waits for the next turn.
  std::vector<EventLoopTimerRef> due;
  {
    std::lock_guard lock(S().mutex);
    for (auto& [id, t] : S().timers)
      if (t.next <= now) due.push_back(id);
  }
  int fired = 0;
  for (EventLoopTimerRef id : due) {
    EventLoopTimerProc proc;
    {
      std::lock_guard lock(S().mutex);
      auto it = S().timers.find(id);
      if (it == S().timers.end()) continue;  // removed by an earlier timer
      // The copy keeps the function alive while it runs, even when it removes its own timer.
      proc = it->second.proc;
      if (it->second.interval > 0) {
        // Counts from now rather than from the missed due time, so late firings are not made up.
        // With an interval of 0.01, a timer due at 1.00 and reached at 1.05 fires once and is next
        // due at 1.06. Setting it before the call also lets the function move its own next firing.
        it->second.next = now + it->second.interval;
      } else {
        // A one-shot is gone before its function runs, so a nested turn inside that function
        // cannot fire it again.
        S().timers.erase(it);
      }
    }
    if (proc) proc(id);
    ++fired;
  }
  return fired;
}

double NextTimerDue() {
  std::lock_guard lock(S().mutex);
  // Without timers this huge value remains, and the minimum taken in Nap ignores it.
  double next = 1e300;
  for (auto& [id, t] : S().timers) next = std::min(next, t.next);
  return next;
}

// Takes one function at a time and calls it unlocked, so a function handed over meanwhile still
// runs in this turn.
bool RunHandoffs() {
  bool any = false;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(S().mutex);
      if (S().handoffs.empty()) break;
      fn = std::move(S().handoffs.front());
      S().handoffs.pop_front();
    }
    fn();
    any = true;
  }
  return any;
}

// Hands the queue's reference to the caller, who must release the event or pass that duty on.
bool PopEvent(Queued& out) {
  std::lock_guard lock(S().mutex);
  if (S().queue.empty()) return false;
  out = S().queue.front();
  S().queue.pop_front();
  return true;
}

void NotifyObservers() {
  std::map<int, std::function<void()>> observers;
  {
    std::lock_guard lock(S().mutex);
    observers = S().observers;
  }
  for (auto& [id, o] : observers) o();
}

// One turn: input, timers, hand-offs and (when dispatch is true) every event
// queued at the start of the turn. Answers true when something happened.
bool Turn(bool dispatch) {
  bool any = PumpSources();
  any |= FireTimers() > 0;
  any |= RunHandoffs();
  if (dispatch) {
    // Counted after input, timers and hand-offs, so events they posted go out in this turn, while
    // events posted by handlers wait for the next. Without the fixed count, a handler that reposts
    // would keep the turn from ending.
    size_t n = QueuedEventCount();
    for (size_t i = 0; i < n; ++i) {
      Queued q;
      // A handler that ran a nested loop may already have taken some of the counted events.
      if (!PopEvent(q)) break;
      DispatchEvent(q.event);
      ReleaseEvent(q.event);
      any = true;
      if (ApplicationLoopQuitting()) break;
    }
  }
  NotifyObservers();
  return any;
}

// Sleeps until the nearest of the cap, the deadline and the next timer: at 5.000 with a deadline
// of 5.200 and a timer due at 5.004 it sleeps 4 ms. A time already past means no sleep. Posting
// wakes nobody, so the cap bounds how long an event from another thread goes unnoticed.
void Nap(double deadline) {
  double now = GetCurrentEventTime();
  double wait = std::min({kMaxNap, deadline - now, NextTimerDue() - now});
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

bool ModalQuitRequested(WindowRef window) {
  std::lock_guard lock(S().mutex);
  for (WindowRef w : S().modalQuit)
    if (w == window) return true;
  return false;
}

}  // namespace

OSStatus DispatchQueuedEvent(EventRef event, WindowRef target);  // event_dispatch.cpp
OSStatus DispatchEvent(EventRef event) { return DispatchQueuedEvent(event, nullptr); }

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

double GetCurrentEventTime() { return std::chrono::duration<double>(Clock::now() - g_start).count(); }

EventLoopTimerRef InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerProc proc) {
  if (!proc || firstDelay < 0 || interval < 0) return 0;
  std::lock_guard lock(S().mutex);
  EventLoopTimerRef id = S().nextTimer++;
  // When the counter wraps round it skips 0, which callers read as a failed install.
  if (S().nextTimer == 0) S().nextTimer = 1;
  S().timers[id] = Timer{GetCurrentEventTime() + firstDelay, interval, std::move(proc)};
  return id;
}

bool RemoveEventLoopTimer(EventLoopTimerRef timer) {
  std::lock_guard lock(S().mutex);
  return S().timers.erase(timer) > 0;
}

// Leaves the interval as it is. A one-shot whose function is already running is no longer in the
// map, so this answers false for it.
bool SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, double delay) {
  std::lock_guard lock(S().mutex);
  auto it = S().timers.find(timer);
  if (it == S().timers.end()) return false;
  it->second.next = GetCurrentEventTime() + delay;
  return true;
}

bool EventLoopTimerExists(EventLoopTimerRef timer) {
  std::lock_guard lock(S().mutex);
  return S().timers.count(timer) > 0;
}

void PostEventToQueue(EventRef event, WindowRef target) {
  if (!event) return;
  // Taken before the event enters the queue: once it is there, the main thread may dispatch and
  // release it at any moment.
  RetainEvent(event);
  std::lock_guard lock(S().mutex);
  S().queue.push_back({event, target});
}

size_t QueuedEventCount() {
  std::lock_guard lock(S().mutex);
  return S().queue.size();
}

void FlushEventQueue() {
  std::lock_guard lock(S().mutex);
  for (auto& q : S().queue) ReleaseEvent(q.event);
  S().queue.clear();
}

// From another thread this returns before fn has run, so whatever fn refers to must live until the
// main thread reaches it. On the main thread fn runs ahead of hand-offs already waiting.
void RunOnMainThread(std::function<void()> fn) {
  if (!fn) return;
  if (OnMainThread()) {
    fn();
    return;
  }
  std::lock_guard lock(S().mutex);
  S().handoffs.push_back(std::move(fn));
}

void RunApplicationEventLoop() {
  if (!OnMainThread()) return;
  while (!ApplicationLoopQuitting()) {
    // A turn that did something is followed by the next without a pause.
    if (!Turn(true)) Nap(GetCurrentEventTime() + kMaxNap);
  }
}

// The flag stays set, so later loops end early too, until ResetEventLoopForTesting clears it.
void QuitApplicationEventLoop() {
  std::lock_guard lock(S().mutex);
  S().quitting = true;
}

bool ApplicationLoopQuitting() {
  std::lock_guard lock(S().mutex);
  return S().quitting;
}

bool RunCurrentEventLoop(double seconds) {
  // Off the main thread no turn runs and nothing waits; the answer is just the quit state.
  if (!OnMainThread()) return !ApplicationLoopQuitting();
  double deadline = GetCurrentEventTime() + seconds;
  // Testing the deadline last gives at least one turn, even for 0 seconds.
  do {
    bool any = Turn(true);
    if (ApplicationLoopQuitting()) return false;
    if (!any && seconds > 0) Nap(deadline);
  } while (GetCurrentEventTime() < deadline);
  return true;
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
  if (!window || !OnMainThread()) return paramErr;
  {
    std::lock_guard lock(S().mutex);
    S().modalStack.push_back(window);
  }
  // Tested before the first turn, so a request already waiting ends the loop without running one.
  while (!ModalQuitRequested(window) && !ApplicationLoopQuitting()) {
    bool any = Turn(true);
    if (ModalQuitRequested(window)) break;
    if (!any) {
      // Nothing can end the loop any more: give up rather than hang.
      if (!EventLoopCanProgress()) break;
      Nap(GetCurrentEventTime() + kMaxNap);
    }
  }
  std::lock_guard lock(S().mutex);
  auto& st = S().modalStack;
  // Nested loops return innermost first, so the back entry is this window's. The stack can be
  // empty if it was reset while the loop ran.
  if (!st.empty()) st.pop_back();
  auto& q = S().modalQuit;
  for (auto it = q.begin(); it != q.end(); ++it)
    if (*it == window) {
      q.erase(it);
      break;
    }
  return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window) {
  if (!window) return paramErr;
  std::lock_guard lock(S().mutex);
  S().modalQuit.push_back(window);
  return noErr;
}

WindowRef ModalLoopWindow() {
  std::lock_guard lock(S().mutex);
  return S().modalStack.empty() ? nullptr : S().modalStack.back();
}

// Keeps the pointer and modifier state current for events taken by
// modal tracking.
static EventRef Noted(EventRef e) {
  if (e->eventClass == kEventClassMouse) {
    Point p;
    if (GetParam(e, kEventParamMouseLocation, typeQDPoint, p))
      SetGlobalMouse(p, e->kind == kEventMouseDown || e->kind == kEventMouseDragged);
  }
  // An event without a modifiers parameter leaves the current modifiers as they were.
  uint32_t mods = 0;
  if ((e->eventClass == kEventClassMouse || e->eventClass == kEventClassKeyboard) &&
      GetParam(e, kEventParamKeyModifiers, typeUInt32, mods))
    SetCurrentKeyModifiers(mods);
  return e;
}

EventRef ReceiveNextEvent(double timeout) {
  double deadline = GetCurrentEventTime() + timeout;
  for (;;) {
    Queued q;
    // Looks before testing for quit, so events already queued are still delivered while the
    // application is quitting.
    if (PopEvent(q)) return Noted(q.event);
    if (ApplicationLoopQuitting()) return nullptr;
    // Runs the turn without dispatching, so new events stay queued for the caller to take; timers
    // and hand-offs still run.
    bool any = Turn(false);
    if (PopEvent(q)) return Noted(q.event);
    if (GetCurrentEventTime() >= deadline) return nullptr;
    if (!any && !EventLoopCanProgress()) return nullptr;  // nothing more can come
    if (!any) Nap(deadline);
  }
}

int AddInputSource(InputSource source) {
  std::lock_guard lock(S().mutex);
  int id = S().nextSource++;
  S().sources[id] = std::move(source);
  return id;
}
void RemoveInputSource(int id) {
  std::lock_guard lock(S().mutex);
  S().sources.erase(id);
}
namespace {
// Kept apart from LoopState, so ResetEventLoopForTesting leaves it in place.
std::function<void(uint32_t)>& DelayObserver() {
  static std::function<void(uint32_t)> observer;
  return observer;
}
}  // namespace

// Delay(6) sleeps 0.1 s, and ending 2.5 s after the clock's start it answers 150.
uint32_t Delay(uint32_t ticks) {
  if (DelayObserver()) {
    DelayObserver()(ticks);
  } else {
    // The screen shows what was drawn before the wait (a flashed button).
    if (OnMainThread()) NotifyObservers();
    std::this_thread::sleep_for(std::chrono::duration<double>(ticks / 60.0));
  }
  return uint32_t(GetCurrentEventTime() * 60.0);
}

void SetDelayObserverForTesting(std::function<void(uint32_t ticks)> observer) { DelayObserver() = std::move(observer); }

int AddTurnObserver(std::function<void()> observer) {
  std::lock_guard lock(S().mutex);
  int id = S().nextSource++;
  S().observers[id] = std::move(observer);
  return id;
}
void RemoveTurnObserver(int id) {
  std::lock_guard lock(S().mutex);
  S().observers.erase(id);
}

// Decided at the first call and kept, so later changes to the environment have no effect;
// SetHeadless overrides it at any time.
bool IsHeadless() {
  std::lock_guard lock(S().mutex);
  if (S().headless < 0) {
    // Just whether the variables exist is tested, so one set to an empty string still counts as a
    // display.
    bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    S().headless = (EnvOn("TUNEWRIGHT_HEADLESS") || EnvOn("TW_HEADLESS") || noDisplay) ? 1 : 0;
  }
  return S().headless == 1;
}
void SetHeadless(bool headless) {
  std::lock_guard lock(S().mutex);
  S().headless = headless ? 1 : 0;
}

int AddBusyProbe(std::function<bool()> probe) {
  std::lock_guard lock(S().mutex);
  int id = S().nextSource++;
  S().busyProbes[id] = std::move(probe);
  return id;
}

void RemoveBusyProbe(int id) {
  std::lock_guard lock(S().mutex);
  S().busyProbes.erase(id);
}

bool EventLoopIdle() {
  std::map<int, std::function<bool()>> probes;
  {
    std::lock_guard lock(S().mutex);
    if (!S().queue.empty() || !S().handoffs.empty()) return false;
    double now = GetCurrentEventTime();
    // A timer due even slightly later leaves the loop idle; one whose time has come does not.
    for (auto& [id, t] : S().timers)
      if (t.next <= now) return false;
    probes = S().busyProbes;
  }
  // Outside the loop's lock: a probe takes its worker's own lock.
  for (auto& [id, busy] : probes)
    if (busy && busy()) return false;
  return true;
}

bool EventLoopCanProgress() {
  {
    std::lock_guard lock(S().mutex);
    if (!S().queue.empty() || !S().handoffs.empty()) return true;
    for (auto& [id, t] : S().timers)
      if (t.interval == 0) return true;
  }
  // Asked after the lock is released, since this calls the sources' own functions.
  return AnySourceAlive();
}

void ResetEventLoopForTesting() {
  // Goes through the flush to give back the queue's references. Sources, observers, probes, the
  // headless choice and the id counters survive, so an old timer id does not match a new timer.
  FlushEventQueue();
  std::lock_guard lock(S().mutex);
  S().timers.clear();
  S().handoffs.clear();
  S().quitting = false;
  S().modalStack.clear();
  S().modalQuit.clear();
}

}  // namespace tb
