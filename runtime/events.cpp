// The idle-event registry and the drag handlers (see events.h).
#include "runtime/events.h"

#include "runtime/errors.h"

namespace {

// The wildcards' value.
constexpr intptr_t kWildcard = 99;
// After this reference number the next claim gets 1 again.
constexpr uint32_t kLastReference = 65536;

bool Same(const EventClaim& c, int event, tb::WindowRef window, int32_t item, EventHandlerFn handler) {
  return c.event == uint8_t(event) && c.window == window && c.item == item && c.handler == handler;
}

void RemoveAt(int index) {
  for (int i = index; i + 1 < nEvents; ++i) EventList[i] = EventList[i + 1];
  --nEvents;
  EventList[nEvents] = EventClaim{};
}

// Claims removed while Dispatch_Null walks the table, so that the walk
// neither skips nor repeats a claim (see Dispatch_Null).
int g_dispatchIndex = -1;

}  // namespace

bool quit = false;
tb::WindowRef event_ANY = nullptr;
int32_t event_ANYI = 0;
EventClaim EventList[kMaxEventClaims];
int nEvents = 0;
uint32_t timerref = 1;
tb::WindowRef GMouseWin = nullptr;
int GMousePosX = 0, GMousePosY = 0;
DragFn DragUpdateFunc = nullptr;
DragFn DragEndFunc = nullptr;

void Event_Initialise() {
  for (EventClaim& c : EventList) c = EventClaim{};
  nEvents = 0;
  event_ANY = reinterpret_cast<tb::WindowRef>(kWildcard);
  event_ANYI = int32_t(kWildcard);
}

bool Event_Claim(int event, tb::WindowRef window, int32_t item, EventHandlerFn handler) {
  if (nEvents >= kMaxEventClaims) {
    Msgs_Report(0, kMsgEventTableFull);
    return false;
  }
  Event_Release(event, window, item, handler);
  EventClaim& c = EventList[nEvents++];
  c.event = uint8_t(event);
  c.window = window;
  c.item = item;
  c.handler = handler;
  c.reference = timerref;
  timerref = timerref >= kLastReference ? 1 : timerref + 1;
  return true;
}

bool Event_Release(int event, tb::WindowRef window, int32_t item, EventHandlerFn handler) {
  for (int i = 0; i < nEvents; ++i)
    if (Same(EventList[i], event, window, item, handler)) {
      RemoveAt(i);
      // A claim at or before the one being dispatched moved the rest
      // down by one: the walk steps back so the next claim still runs.
      if (g_dispatchIndex >= 0 && i <= g_dispatchIndex) --g_dispatchIndex;
      return true;
    }
  return false;
}

bool Dispatch_Null(tb::WindowRef window, int32_t item) {
  bool any = false;
  int saved = g_dispatchIndex;  // a handler may dispatch again
  for (g_dispatchIndex = 0; g_dispatchIndex < nEvents; ++g_dispatchIndex) {
    EventClaim c = EventList[g_dispatchIndex];
    if (c.event != kEventNull) continue;
    if (c.window != window && c.window != event_ANY) continue;
    if (c.item != item && c.item != event_ANYI) continue;
    event_pollblock block;
    block.word[0] = kEventNull;
    block.word[1] = reinterpret_cast<intptr_t>(GMouseWin);
    c.handler(&block, reinterpret_cast<void*>(c.reference));
    any = true;
  }
  g_dispatchIndex = saved;
  return any;
}

void Event_Poll() {}

void Drag_SetHandlers(DragFn update, DragFn end) {
  DragUpdateFunc = update;
  DragEndFunc = end;
}
