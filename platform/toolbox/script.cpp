// The scripted event source (see script.h).
#include "platform/toolbox/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/alerts.h"
#include "platform/key_state.h"
#include "platform/printing.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/dialog_tokens.h"
#include "platform/toolbox/drag.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {

namespace {

constexpr double kDefaultIdleLimit = 10.0;  // seconds
// A drag moves as a hand does: a move every kDragPace seconds, each about
// kDragStride pixels on, and never more than kMaxDragMoves of them.
constexpr double kDragPace = 0.1;
constexpr int kDragStride = 6;
constexpr int kMaxDragMoves = 40;

// The moves and the release of a drag step still to be posted.
struct PacedDrag {
  std::vector<Point> moves;  // the release is at the last one
  size_t next = 0;
  uint32_t modifiers = 0;
  double nextAt = 0;  // event clock
  bool active() const { return next <= moves.size() && !moves.empty(); }
};

// An answer-alert step's answer, waiting in the alert service's queue.
struct QueuedAnswer {
  int ticket;
  int item;
  size_t line;  // 1-based line of the step that queued it
  size_t step;  // how many steps had run before it
};

struct Script {
  std::string name;
  std::vector<std::string> lines;
  size_t next = 0;
  size_t steps = 0;  // steps run so far
  std::vector<QueuedAnswer> answers;
  int source = 0;
  std::string error;
  bool waiting = false;  // inside a wait or wait-idle step
  double waitUntil = 0;  // event clock
  bool waitForIdle = false;
  PacedDrag drag;
};

Script& S() {
  static Script s;
  return s;
}

bool Fail(const std::string& message) {
  Script& s = S();
  s.error = s.name + ":" + std::to_string(s.next) + ": " + message;
  s.drag = PacedDrag{};
  std::fprintf(stderr, "%s\n", s.error.c_str());
  s.next = s.lines.size();
  // The steps after this one will never come: a program driven by the
  // script would otherwise wait for them for ever.
  QuitApplicationEventLoop();
  return false;
}

bool Number(const ResToken& t, int& v) { return !t.quoted && ResNumber(t.text, v); }

uint32_t Modifiers(const std::vector<ResToken>& t, size_t from) {
  uint32_t m = 0;
  for (size_t i = from; i < t.size(); ++i) {
    std::string w = t[i].text;
    size_t start = 0;
    while (start <= w.size()) {
      size_t comma = w.find_first_of(",+", start);
      std::string part = w.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (part == "cmd" || part == "command")
        m |= cmdKey;
      else if (part == "shift")
        m |= shiftKey;
      else if (part == "option" || part == "alt")
        m |= optionKey;
      else if (part == "control" || part == "ctrl")
        m |= controlKey;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return m;
}

bool NamedKey(const std::string& name, int& code, char& ch) {
  static const struct {
    const char* name;
    int code;
    char ch;
  } keys[] = {{"return", 36, 13},  {"enter", 76, 3},      {"tab", 48, 9},
              {"escape", 53, 27},  {"delete", 51, 8},     {"forwarddelete", 117, 127},
              {"left", 123, 28},   {"right", 124, 29},    {"up", 126, 30},
              {"down", 125, 31},   {"home", 115, 1},      {"end", 119, 4},
              {"pageup", 116, 11}, {"pagedown", 121, 12}, {"space", 49, ' '}};
  for (const auto& k : keys)
    if (name == k.name) {
      code = k.code;
      ch = k.ch;
      return true;
    }
  if (name.size() == 1) {
    ch = name[0];
    code = KeyCodeForChar(char(std::tolower(static_cast<unsigned char>(ch))));
    return code >= 0;
  }
  return false;
}

WindowRef WindowTitled(const std::string& title) {
  for (WindowRef w : GetWindowList())
    if (IsWindowVisible(w) && GetWindowTitle(w) == title) return w;
  return nullptr;
}

bool Point2(const std::vector<ResToken>& t, size_t at, Point& p) {
  int x = 0, y = 0;
  if (t.size() < at + 2 || !Number(t[at], x) || !Number(t[at + 1], y)) return false;
  p = Point{int16_t(y), int16_t(x)};
  return true;
}

// The modifier keys a step names are held while its events are handled, as
// a user holds shift around a click (the program asks the key state, not
// only the event); the next step lets them go.
uint32_t Hold(uint32_t modifiers) {
  keystate::SetKeyDown(keystate::kKeyCommand, modifiers & cmdKey);
  keystate::SetKeyDown(keystate::kKeyShift, modifiers & shiftKey);
  keystate::SetKeyDown(keystate::kKeyOption, modifiers & optionKey);
  keystate::SetKeyDown(keystate::kKeyControl, modifiers & controlKey);
  return modifiers;
}

// Presses at from and queues the moves to to, posted by PumpDrag.
void StartDrag(Point from, Point to, uint32_t modifiers) {
  PacedDrag& d = S().drag;
  const int distance = std::max(std::abs(to.h - from.h), std::abs(to.v - from.v));
  const int n = std::clamp(distance / kDragStride, 1, kMaxDragMoves);
  d = PacedDrag{};
  d.modifiers = modifiers;
  for (int i = 1; i <= n; ++i)
    d.moves.push_back(Point{int16_t(from.v + (to.v - from.v) * i / n), int16_t(from.h + (to.h - from.h) * i / n)});
  d.nextAt = GetCurrentEventTime() + kDragPace;
  PostMouseDown(from, modifiers);
}

// Posts a drag's next move, or its release after the last, once the event
// before it was taken and the pace allows; false when it is not time yet.
bool PumpDrag() {
  PacedDrag& d = S().drag;
  const double now = GetCurrentEventTime();
  if (QueuedEventCount() > 0 || now < d.nextAt) return false;
  if (d.next < d.moves.size())
    PostMouseDragged(d.moves[d.next], d.modifiers);
  else
    PostMouseUp(d.moves.back(), d.modifiers);
  ++d.next;
  d.nextAt = now + kDragPace;
  if (!d.active()) d = PacedDrag{};
  return true;
}

// An answer that no alert took by the end of the step after its own is
// dropped, with a warning: it would otherwise answer some later, unrelated
// question. (The answers of a script's last two steps stay for whoever
// carries on after it: a test, or nobody when a headless run ends.)
void DropStaleAnswers() {
  Script& s = S();
  std::vector<QueuedAnswer> kept;
  for (const QueuedAnswer& a : s.answers) {
    if (!Alert_AnswerPending(a.ticket)) continue;
    if (a.step + 2 > s.steps) {
      kept.push_back(a);
      continue;
    }
    Alert_DropAnswer(a.ticket);
    std::fprintf(stderr, "%s:%zu: no alert came for the answer %d; it is dropped.\n", s.name.c_str(), a.line, a.item);
  }
  s.answers = std::move(kept);
}

// Runs one step; answers false when it failed.
bool Step(const std::string& line) {
  std::vector<ResToken> t;
  std::string err;
  if (!TokenizeResLine(line, t, err)) return Fail(err);
  if (t.empty()) return true;
  const std::string& op = t[0].text;
  Hold(0);
  Point p;
  if (op == "open") {
    std::vector<std::string> paths;
    for (size_t i = 1; i < t.size(); ++i) paths.push_back(t[i].text);
    if (paths.empty()) return Fail("open needs a path");
    PostOpenDocuments(paths);
  } else if (op == "move") {
    if (!Point2(t, 1, p)) return Fail("move needs X Y");
    PostMouseMoved(p, Hold(Modifiers(t, 3)));
  } else if (op == "click" || op == "doubleclick" || op == "rightclick") {
    if (!Point2(t, 1, p)) return Fail(op + " needs X Y");
    uint32_t m = Hold(Modifiers(t, 3));
    if (op == "click")
      PostClick(p, m);
    else if (op == "doubleclick")
      PostDoubleClick(p, m);
    else {
      PostMouseDown(p, m | controlKey, 1, 2);
      PostMouseUp(p, m | controlKey, 2);
    }
  } else if (op == "click-in") {
    if (t.size() < 4 || !t[1].quoted || !Point2(t, 2, p)) return Fail("click-in needs \"TITLE\" X Y");
    WindowRef w = WindowTitled(t[1].text);
    if (!w) return Fail("no visible window titled \"" + t[1].text + "\"");
    PostClick(LocalToGlobal(w, p), Hold(Modifiers(t, 4)));
  } else if (op == "click-control") {
    if (t.size() < 2) return Fail("click-control needs the control's text");
    for (WindowRef w : GetWindowList()) {
      if (!IsWindowVisible(w)) continue;
      for (ControlRef c : GetWindowControls(w))
        if (IsControlVisible(c) && (c->title == t[1].text || c->text == t[1].text)) {
          Rect b = c->bounds;
          PostClick(LocalToGlobal(w, Point{int16_t((b.top + b.bottom) / 2), int16_t((b.left + b.right) / 2)}));
          return true;
        }
    }
    return Fail("no visible control \"" + t[1].text + "\"");
  } else if (op == "drag") {
    Point q;
    if (!Point2(t, 1, p) || !Point2(t, 3, q)) return Fail("drag needs X1 Y1 X2 Y2");
    StartDrag(p, q, Hold(Modifiers(t, 5)));
  } else if (op == "wheel") {
    int delta = 0;
    if (!Point2(t, 1, p) || t.size() < 4 || !Number(t[3], delta)) return Fail("wheel needs X Y DELTA");
    const bool horizontal = t.size() > 4 && t[4].text == "horizontal";
    PostWheel(p, delta, horizontal, Hold(Modifiers(t, horizontal ? 5 : 4)));
  } else if (op == "drop") {
    if (!Point2(t, 1, p) || t.size() < 4) return Fail("drop needs X Y and paths");
    std::vector<std::string> paths;
    for (size_t i = 3; i < t.size(); ++i) paths.push_back(t[i].text);
    DropFilesAt(p, paths);
  } else if (op == "key") {
    int code = 0;
    char ch = 0;
    if (t.size() < 2 || !NamedKey(t[1].text, code, ch)) return Fail("key needs a key");
    uint32_t m = Modifiers(t, 2);
    if (std::isupper(static_cast<unsigned char>(ch)) && t[1].text.size() == 1) m |= shiftKey;
    PostKey(code, ch, Hold(m));
  } else if (op == "type") {
    if (t.size() < 2) return Fail("type needs a text");
    PostText(t[1].text);
  } else if (op == "menu") {
    if (t.size() < 2) return Fail("menu needs a command");
    int n = 0;
    uint32_t cmd = 0;
    if (ResNumber(t[1].text, n))
      cmd = uint32_t(n);
    else if (t[1].text.size() == 4)
      cmd = FourCC({t[1].text[0], t[1].text[1], t[1].text[2], t[1].text[3], 0});
    else
      return Fail("bad menu command " + t[1].text);
    if (!ChooseMenuCommand(cmd)) return Fail("menu command " + t[1].text + " is not there or not enabled");
  } else if (op == "answer-open" || op == "answer-save") {
    if (t.size() < 2) return Fail(op + " needs a path");
    NavAnswer a;
    a.path = t[1].text;
    // A number after the path(s) is the format; an open takes every path.
    size_t end = t.size();
    int f = 0;
    if (end > 2 && Number(t[end - 1], f)) {
      a.format = f;
      --end;
    }
    if (op == "answer-open")
      for (size_t i = 2; i < end; ++i) a.others.push_back(t[i].text);
    NavQueueAnswer(a);
  } else if (op == "answer-print") {
    int first = 0, last = 0;
    if (t.size() < 4 || !Number(t[1], first) || !Number(t[2], last) || first < 0 || last < 0)
      return Fail("answer-print needs FROM TO PATH");
    PrintAnswer a;
    a.first = uint32_t(first);
    a.last = uint32_t(last);
    a.path = t[3].text;
    PrintQueueAnswer(a);
  } else if (op == "answer-cancel") {
    NavAnswer a;
    a.cancel = true;
    NavQueueAnswer(a);
  } else if (op == "answer-alert") {
    int item = 0;
    if (t.size() < 2 || !Number(t[1], item)) return Fail("answer-alert needs an item");
    S().answers.push_back(QueuedAnswer{Alert_QueueAnswer(item), item, S().next, S().steps});
  } else if (op == "wait-idle" || op == "wait") {
    double seconds = op == "wait" ? 0 : kDefaultIdleLimit;
    if (t.size() > 1) seconds = std::atof(t[1].text.c_str());
    if (op == "wait" && t.size() < 2) return Fail("wait needs seconds");
    S().waiting = true;
    S().waitForIdle = op == "wait-idle";
    S().waitUntil = GetCurrentEventTime() + std::max(0.0, seconds);
  } else if (op == "screenshot") {
    if (t.size() < 2) return Fail("screenshot needs a path");
    SendPendingUpdates();
    if (t.size() > 2) {
      WindowRef w = WindowTitled(t[2].text);
      if (!w) return Fail("no visible window titled \"" + t[2].text + "\"");
      GrafPtr image = ComposeWindowImage(w);
      bool ok = image && WritePortPNG(image, t[1].text);
      DisposePort(image);
      if (!ok) return Fail("could not write " + t[1].text);
    } else if (!WritePortPNG(ComposeScreen(), t[1].text)) {
      return Fail("could not write " + t[1].text);
    }
  } else if (op == "quit") {
    PostQuit();
  } else {
    return Fail("unknown step \"" + op + "\"");
  }
  return true;
}

bool Pump() {
  Script& s = S();
  if (s.drag.active()) return PumpDrag();
  if (s.next >= s.lines.size() && !s.waiting) return false;
  if (s.waiting) {
    double now = GetCurrentEventTime();
    if (s.waitForIdle && EventLoopIdle() && QueuedEventCount() == 0)
      s.waiting = false;
    else if (now >= s.waitUntil)
      s.waiting = false;
    else
      return false;
  }
  // Steps wait for the input before them to be taken.
  if (QueuedEventCount() > 0) return false;
  while (s.next < s.lines.size()) {
    std::string line = s.lines[s.next++];
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    ++s.steps;
    DropStaleAnswers();
    Step(line);
    return true;
  }
  return false;
}

bool Alive() {
  Script& s = S();
  return s.waiting || s.drag.active() || s.next < s.lines.size();
}

}  // namespace

void StartScript(const std::string& text, const std::string& name) {
  StopScript();
  Script& s = S();
  s.name = name;
  s.lines.clear();
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) s.lines.push_back(line);
  s.next = 0;
  s.steps = 0;
  s.answers.clear();
  s.error.clear();
  s.waiting = false;
  s.source = AddInputSource(InputSource{Pump, Alive});
}

bool StartScriptFromEnvironment(std::string* error) {
  const char* path = std::getenv("TW_SCRIPT");
  if (!path || !*path) return true;
  std::ostringstream text;
  if (std::string(path) == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(path);
    if (!in) {
      if (error) *error = std::string("Could not read the script ") + path;
      return false;
    }
    text << in.rdbuf();
  }
  StartScript(text.str(), path);
  return true;
}

void StopScript() {
  Hold(0);
  Script& s = S();
  if (s.source) RemoveInputSource(s.source);
  s.source = 0;
  s.lines.clear();
  s.next = 0;
  s.waiting = false;
  s.drag = PacedDrag{};
}

bool ScriptRunning() { return S().source != 0 && Alive(); }
std::string ScriptError() { return S().error; }

}  // namespace tb
