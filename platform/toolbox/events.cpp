// Toolbox event objects, their typed parameters and the handler chains of
// windows and the application (see events.h). The standard handling at the
// end of every chain is StandardEventHandler in event_dispatch.cpp.
#include "platform/toolbox/events.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/toolbox/event_loop.h"

namespace tb {

// Stores events' typed parameters and passes each sent event along a chain of handlers. Send
// gathers the matching handlers, the window's before the application's, and RunChain calls them
// until one handles the event, ending with the standard handling. A handler can run the rest of
// the chain itself through CallNextEventHandler, which shares the same position. Chains hold plain
// pointers to installed handlers, so removal just marks an entry while a send is running, and the
// entry is erased once the outermost send is over. The current modifiers, pointer and button are
// kept here as atomics.
OSStatus StandardEventHandler(EventRef event, WindowRef window);  // event_dispatch.cpp

namespace {

struct HandlerEntry {
  WindowRef window = nullptr;  // null: the application's
  EventHandlerProcPtr proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  bool removed = false;
};

}  // namespace

struct EventHandler {
  HandlerEntry entry;
};

// One send's chain and the position in it, shared by RunChain and CallNextEventHandler. It lives
// on Send's stack, so a handler must not keep the reference after returning.
struct EventHandlerCall {
  std::vector<EventHandler*> chain;
  size_t next = 0;
  WindowRef window = nullptr;
};

namespace {

// Installed handlers, newest first within each target. Entries are removed
// lazily so that a handler may remove itself while it runs.
std::vector<std::unique_ptr<EventHandler>>& Handlers() {
  // Handlers are appended, and Send walks backwards to reach the newest first. Holding them by
  // pointer keeps an EventHandlerRef valid when the vector grows.
  static std::vector<std::unique_ptr<EventHandler>> handlers;
  return handlers;
}
// Depth of nested sends. Erasing entries above depth 0 would leave dangling pointers in the chains
// still running.
int g_sending = 0;

void Compact() {
  if (g_sending > 0) return;
  auto& h = Handlers();
  h.erase(std::remove_if(h.begin(), h.end(), [](auto& e) { return e->entry.removed; }), h.end());
}

// Class and kind must both match one listed type, so a handler installed with an empty list
// receives nothing.
bool Wants(const HandlerEntry& e, EventRef event) {
  if (e.removed) return false;
  for (const auto& t : e.types)
    if (t.eventClass == event->eventClass && t.eventKind == event->kind) return true;
  return false;
}

// The pointer leads into the event's parameter vector and is valid only until a parameter is
// added.
EventParam* FindParam(EventRef event, FourCharCode name) {
  for (auto& p : event->params)
    if (p.name == name) return &p;
  return nullptr;
}

std::atomic<uint32_t> g_modifiers{0};
// Both coordinates share one value, so a reader cannot pair the v of one update with the h of
// another.
std::atomic<int32_t> g_mouse{0};
std::atomic<bool> g_button{false};

OSStatus RunChain(EventHandlerCall& call, EventRef event) {
  while (call.next < call.chain.size()) {
    // The position moves on before the call, so CallNextEventHandler inside the handler continues
    // with the one after it.
    EventHandler* h = call.chain[call.next++];
    // An earlier handler may have removed this one after the chain was built.
    if (h->entry.removed) continue;
    OSStatus s = h->entry.proc(&call, event, h->entry.userData);
    if (s != eventNotHandledErr) return s;
  }
  if (call.next == call.chain.size()) {
    // Passing the end also stops a second run. With handlers A and B, A calls the next handler, B
    // declines and the position goes from 2 to 3 as the standard handling runs; if A then declines
    // too, the result is eventNotHandledErr.
    ++call.next;  // the standard handling runs once
    return StandardEventHandler(event, call.window);
  }
  return eventNotHandledErr;
}

OSStatus Send(EventRef event, WindowRef window) {
  if (!event) return paramErr;
  // The chain is fixed before any handler runs, so a handler installed during the send first sees
  // a later event.
  EventHandlerCall call;
  call.window = window;
  auto& h = Handlers();
  if (window)
    for (auto it = h.rbegin(); it != h.rend(); ++it)
      if ((*it)->entry.window == window && Wants((*it)->entry, event)) call.chain.push_back(it->get());
  for (auto it = h.rbegin(); it != h.rend(); ++it)
    if ((*it)->entry.window == nullptr && Wants((*it)->entry, event)) call.chain.push_back(it->get());
  ++g_sending;
  OSStatus s = RunChain(call, event);
  --g_sending;
  Compact();
  return s;
}

OSStatus Install(WindowRef window, EventHandlerProcPtr proc, size_t count, const EventTypeSpec* types, void* userData,
                 EventHandlerRef* outRef) {
  if (!proc || (count && !types)) return paramErr;
  auto h = std::make_unique<EventHandler>();
  h->entry.window = window;
  h->entry.proc = proc;
  h->entry.types.assign(types, types + count);
  h->entry.userData = userData;
  if (outRef) *outRef = h.get();
  Handlers().push_back(std::move(h));
  return noErr;
}

}  // namespace

EventRef CreateEvent(FourCharCode eventClass, uint32_t kind) {
  auto* e = new Event;
  e->eventClass = eventClass;
  e->kind = kind;
  e->time = GetCurrentEventTime();
  return e;
}
void RetainEvent(EventRef event) {
  if (event) ++event->refCount;
}
void ReleaseEvent(EventRef event) {
  if (event && --event->refCount <= 0) delete event;
}
uint32_t GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
uint32_t GetEventKind(EventRef event) { return event ? event->kind : 0; }

// An event holds one parameter per name: setting a name again replaces its type and value. The
// bytes are copied, so the caller's buffer may go afterwards.
OSStatus SetEventParameter(EventRef event, FourCharCode name, FourCharCode type, size_t size, const void* data) {
  if (!event || (size && !data)) return paramErr;
  EventParam* p = FindParam(event, name);
  if (!p) {
    event->params.push_back({});
    p = &event->params.back();
    p->name = name;
  }
  p->type = type;
  p->strings.clear();
  auto bytes = static_cast<const uint8_t*>(data);
  p->bytes.assign(bytes, bytes + size);
  return noErr;
}

OSStatus GetEventParameter(EventRef event, FourCharCode name, FourCharCode type, size_t size, size_t* actualSize,
                           void* data) {
  if (!event) return paramErr;
  EventParam* p = FindParam(event, name);
  if (!p) return eventParameterNotFoundErr;
  if (type != typeWildCard && type != p->type) return paramErr;
  // Set before the buffer is checked, so a caller can pass null data to learn the size, then call
  // again. A buffer that is too small gets paramErr and no bytes.
  if (actualSize) *actualSize = p->bytes.size();
  if (data) {
    if (size < p->bytes.size()) return paramErr;
    if (!p->bytes.empty()) std::memcpy(data, p->bytes.data(), p->bytes.size());
  }
  return noErr;
}

// The length is in bytes and no terminating zero is stored.
OSStatus SetEventText(EventRef event, FourCharCode name, const std::string& text) {
  return SetEventParameter(event, name, typeUTF8Text, text.size(), text.data());
}
std::string GetEventText(EventRef event, FourCharCode name) {
  if (!event) return {};
  EventParam* p = FindParam(event, name);
  if (!p || p->type != typeUTF8Text) return {};
  return std::string(p->bytes.begin(), p->bytes.end());
}
OSStatus SetEventFileList(EventRef event, const std::vector<std::string>& paths) {
  if (!event) return paramErr;
  // Creates the parameter or clears the old list, so the lookup on the next line finds it. The
  // paths go into strings and the byte value stays empty.
  SetEventParameter(event, kEventParamFileList, typeFileList, 0, nullptr);
  FindParam(event, kEventParamFileList)->strings = paths;
  return noErr;
}
std::vector<std::string> GetEventFileList(EventRef event) {
  if (!event) return {};
  EventParam* p = FindParam(event, kEventParamFileList);
  return p ? p->strings : std::vector<std::string>{};
}

OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerProcPtr proc, size_t count, const EventTypeSpec* types,
                                   void* userData, EventHandlerRef* outRef) {
  if (!window) return paramErr;
  return Install(window, proc, count, types, userData, outRef);
}
OSStatus InstallApplicationEventHandler(EventHandlerProcPtr proc, size_t count, const EventTypeSpec* types,
                                        void* userData, EventHandlerRef* outRef) {
  return Install(nullptr, proc, count, types, userData, outRef);
}
OSStatus RemoveEventHandler(EventHandlerRef handler) {
  for (auto& h : Handlers())
    if (h.get() == handler && !h->entry.removed) {
      h->entry.removed = true;
      // May erase from the vector being walked, so the function must return straight after it.
      Compact();
      return noErr;
    }
  return paramErr;
}
// Marks the handlers first and compacts once after the walk, since erasing inside it would break
// the iteration.
void RemoveWindowEventHandlers(WindowRef window) {
  for (auto& h : Handlers())
    if (h->entry.window == window) h->entry.removed = true;
  Compact();
}

OSStatus SendEventToWindow(EventRef event, WindowRef window) { return Send(event, window); }
OSStatus SendEventToApplication(EventRef event) { return Send(event, nullptr); }

OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event) {
  // Without a call there is no chain to continue, so the event goes straight to the standard
  // handling, with no window.
  if (!call) return StandardEventHandler(event, nullptr);
  return RunChain(*call, event);
}

uint32_t GetCurrentKeyModifiers() { return g_modifiers.load(); }
void SetCurrentKeyModifiers(uint32_t modifiers) { g_modifiers.store(modifiers); }
Point GetGlobalMouse() {
  int32_t packed = g_mouse.load();
  return Point{int16_t(packed >> 16), int16_t(packed & 0xFFFF)};
}
bool IsMouseButtonDown() { return g_button.load(); }
void SetGlobalMouse(Point where, bool buttonDown) {
  // v takes the high 16 bits and h the low 16. The unsigned cast keeps a negative h from
  // overwriting v: v 10 and h -20 pack as 10 and 65516, and GetGlobalMouse turns 65516 back into
  // -20.
  g_mouse.store((int32_t(where.v) << 16) | uint16_t(where.h));
  g_button.store(buttonDown);
}

}  // namespace tb
