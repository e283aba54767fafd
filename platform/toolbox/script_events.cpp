// Synthetic input events (see script_events.h).
#include "platform/toolbox/script_events.h"

#include <cctype>
#include <cstring>

#include "platform/toolbox/event_loop.h"

namespace tb {

namespace {

// Turns requests such as a click, a key press or a list of paths into events on the event loop's
// queue. The basic routines create an event, set its parameters, post it and release their own
// reference; clicks, drags and typed text are built from those by calling them in the order a
// user's hand would cause. Nothing here waits for delivery: a caller sees an effect only once the
// loop runs.
void PostMouse(uint32_t kind, Point where, uint32_t modifiers, int clickCount, int button) {
  EventRef e = CreateEvent(kEventClassMouse, kind);
  SetParam(e, kEventParamMouseLocation, typeQDPoint, where);
  SetParam(e, kEventParamKeyModifiers, typeUInt32, modifiers);
  uint16_t b = uint16_t(button);
  SetParam(e, kEventParamMouseButton, typeUInt16, b);
  uint32_t clicks = uint32_t(clickCount);
  SetParam(e, kEventParamClickCount, typeUInt32, clicks);
  PostEventToQueue(e);
  ReleaseEvent(e);
}

}  // namespace

// The key code and the character are passed on as given, with no check that they belong together.
void PostKeyEvent(uint32_t kind, int keyCode, char charCode, uint32_t modifiers) {
  EventRef e = CreateEvent(kEventClassKeyboard, kind);
  uint32_t code = uint32_t(keyCode);
  SetParam(e, kEventParamKeyCode, typeUInt32, code);
  SetParam(e, kEventParamKeyMacCharCodes, typeChar, charCode);
  SetParam(e, kEventParamKeyModifiers, typeUInt32, modifiers);
  PostEventToQueue(e);
  ReleaseEvent(e);
}

void PostMouseMoved(Point where, uint32_t modifiers) { PostMouse(kEventMouseMoved, where, modifiers, 0, 0); }
void PostMouseDown(Point where, uint32_t modifiers, int clickCount, int button) {
  PostMouse(kEventMouseDown, where, modifiers, clickCount, button);
}
// The release carries click count 1 even after the second press of a double click; only the press
// tells the two apart.
void PostMouseUp(Point where, uint32_t modifiers, int button) { PostMouse(kEventMouseUp, where, modifiers, 1, button); }
void PostMouseDragged(Point where, uint32_t modifiers) { PostMouse(kEventMouseDragged, where, modifiers, 1, 1); }
// Leaves the button at its default, so this makes primary clicks only.
void PostClick(Point where, uint32_t modifiers, int clickCount) {
  PostMouseDown(where, modifiers, clickCount);
  PostMouseUp(where, modifiers);
}
void PostDoubleClick(Point where, uint32_t modifiers) {
  PostClick(where, modifiers, 1);
  PostClick(where, modifiers, 2);
}

void PostDrag(Point from, Point to, uint32_t modifiers, int steps) {
  PostMouseDown(from, modifiers);
  // At least one move is posted, so the pointer reaches the end before the release.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing spreads the rounding: a span of 10 in 4 steps gives offsets 2,
    // 5, 7, 10. The last move lands exactly on the end point.
    Point p{int16_t(from.v + (to.v - from.v) * i / steps), int16_t(from.h + (to.h - from.h) * i / steps)};
    PostMouseDragged(p, modifiers);
  }
  PostMouseUp(to, modifiers);
}

void PostWheel(Point where, int delta, bool horizontal, uint32_t modifiers) {
  EventRef e = CreateEvent(kEventClassMouse, kEventMouseWheelMoved);
  SetParam(e, kEventParamMouseLocation, typeQDPoint, where);
  SetParam(e, kEventParamKeyModifiers, typeUInt32, modifiers);
  uint16_t axis = horizontal ? 0 : 1;
  SetParam(e, kEventParamMouseWheelAxis, typeUInt16, axis);
  int32_t d = delta;
  SetParam(e, kEventParamMouseWheelDelta, typeSInt32, d);
  PostEventToQueue(e);
  ReleaseEvent(e);
}

void PostKey(int keyCode, char charCode, uint32_t modifiers) {
  PostKeyEvent(kEventRawKeyDown, keyCode, charCode, modifiers);
  PostKeyEvent(kEventRawKeyUp, keyCode, charCode, modifiers);
}

// Bytes that are no key press gather in pending and go out as one text event, so a multi-byte
// character is never split. Flushing before each key keeps the order: "aéb" becomes key a, text
// "é", key b.
void PostText(const std::string& utf8) {
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    EventRef e = CreateEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
    SetEventText(e, kEventParamTextInputSendText, pending);
    PostEventToQueue(e);
    ReleaseEvent(e);
    pending.clear();
  };
  for (char c : utf8) {
    // The cast matters where char is signed: UTF-8 bytes would otherwise be negative and pass as
    // below 0x80.
    if (static_cast<unsigned char>(c) < 0x80 && c >= 32) {
      flush();
      bool shift = false;
      int code = KeyCodeForChar(c, &shift);
      // DEL (127) is the one character reaching this line that the table lacks; it goes out with
      // code 0 and its own character.
      PostKey(code < 0 ? 0 : code, c, shift ? shiftKey : 0);
    } else if (c == '\n' || c == '\r') {
      flush();
      PostKey(36, 13, 0);
    } else if (c == '\t') {
      flush();
      PostKey(48, 9, 0);
    } else {
      pending += c;
    }
  }
  flush();
}

void PostOpenDocuments(const std::vector<std::string>& paths) {
  EventRef e = CreateEvent(kEventClassAppleEvent, kEventAppleEvent);
  // Open and quit share one event class and kind, so a handler must read this ID to tell them
  // apart.
  FourCharCode id = FourCC("odoc");
  SetParam(e, kEventParamAEEventID, typeType, id);
  SetEventFileList(e, paths);
  PostEventToQueue(e);
  ReleaseEvent(e);
}

void PostQuit() {
  EventRef e = CreateEvent(kEventClassAppleEvent, kEventAppleEvent);
  FourCharCode id = FourCC("quit");
  SetParam(e, kEventParamAEEventID, typeType, id);
  PostEventToQueue(e);
  ReleaseEvent(e);
}

int KeyCodeForChar(char c, bool* needsShift) {
  // US layout: the unshifted and shifted characters of each key code.
  static const struct {
    int code;
    char plain, shifted;
  } keys[] = {
      {0, 'a', 'A'},  {1, 's', 'S'},  {2, 'd', 'D'},   {3, 'f', 'F'},  {4, 'h', 'H'},  {5, 'g', 'G'},   {6, 'z', 'Z'},
      {7, 'x', 'X'},  {8, 'c', 'C'},  {9, 'v', 'V'},   {11, 'b', 'B'}, {12, 'q', 'Q'}, {13, 'w', 'W'},  {14, 'e', 'E'},
      {15, 'r', 'R'}, {16, 'y', 'Y'}, {17, 't', 'T'},  {18, '1', '!'}, {19, '2', '@'}, {20, '3', '#'},  {21, '4', '$'},
      {22, '6', '^'}, {23, '5', '%'}, {24, '=', '+'},  {25, '9', '('}, {26, '7', '&'}, {27, '-', '_'},  {28, '8', '*'},
      {29, '0', ')'}, {30, ']', '}'}, {31, 'o', 'O'},  {32, 'u', 'U'}, {33, '[', '{'}, {34, 'i', 'I'},  {35, 'p', 'P'},
      {37, 'l', 'L'}, {38, 'j', 'J'}, {39, '\'', '"'}, {40, 'k', 'K'}, {41, ';', ':'}, {42, '\\', '|'}, {43, ',', '<'},
      {44, '/', '?'}, {45, 'n', 'N'}, {46, 'm', 'M'},  {47, '.', '>'}, {49, ' ', ' '}, {50, '`', '~'},
  };
  for (const auto& k : keys) {
    if (k.plain == c || k.shifted == c) {
      // Comparing with the plain character makes space, which is the same in both columns, need no
      // Shift.
      if (needsShift) *needsShift = k.plain != c;
      return k.code;
    }
  }
  if (needsShift) *needsShift = false;
  // Code 0 is a real key (A), so callers must test for a negative result.
  return -1;
}

}  // namespace tb
