// Dialogs and alerts from DLOG, DITL and ALRT resources (see dialog.h).
#include "platform/toolbox/dialog.h"

#include <algorithm>
#include <array>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/dialog_tokens.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/screen.h"

namespace tb {

namespace {

// Turns DLOG, WIND, DITL and ALRT text into windows with item lists and runs them modally. Parsers
// check a block and fill a spec, then AppendItems makes DialogItems from the specs, with a control
// in the window where the kind calls for one. Live dialogs stand in one shared list, and a handle
// is valid only while it is there; that is how the code notices that a filter or control action
// disposed the dialog. ModalDialog offers updates and events to the filter first, then to
// StandardDialogEvent, until one yields an item. Item numbers start at 1, vector indexes at 0.
constexpr int kHiddenOffset = 16384;                // pixels a hidden item's left edge moves
constexpr double kButtonFlashSeconds = 8.0 / 60.0;  // 8 ticks

std::vector<DialogRef>& Dialogs() {
  static std::vector<DialogRef> d;
  return d;
}
// The strings stay set from one alert to the next until ParamText replaces all four.
std::string g_params[4];

// One parsed DITL line: the item that is copied into the dialog, plus what only MakeControlFor
// needs. The has flags tell a written 0 from a missing value, so that a missing max can become
// 100.
struct ItemSpec {
  DialogItem item;
  std::string controlType;
  int32_t value = 0, min = 0, max = 0;
  bool hasValue = false, hasMin = false, hasMax = false;
  intptr_t ref = 0;
  bool hasRef = false;
  int16_t menuID = 0;
};

// Reads four unquoted numbers starting at token index at: the DLOG and DITL parsers pass 1 to step
// over the title or the kind, ALRT passes 0. Each must fit in 16 bits, as the casts below would
// otherwise wrap.
bool ReadRect(const std::vector<ResToken>& t, size_t at, Rect& r) {
  int v[4];
  if (t.size() < at + 4) return false;
  for (int i = 0; i < 4; ++i)
    if (t[at + i].quoted || !ResNumber(t[at + i].text, v[i]) || v[i] < -32768 || v[i] > 32767) return false;
  r = Rect{int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])};
  // An empty rectangle is refused unless both its sides are zero: 10 20 10 20 passes, while 10 20
  // 10 50, which has width but no height, fails.
  return !EmptyRect(r) || (v[0] == v[2] && v[1] == v[3]);
}

// One bad line fails the whole block, but the specs of the lines before it are already in out by
// then, so a caller must drop the vector on false. A null out only checks the text.
bool ParseDITL(const ResRawBlock& block, std::vector<ItemSpec>* out, std::string& error) {
  const std::string where;  // the loader names the block
  for (const std::string& line : block.lines) {
    std::vector<ResToken> t;
    if (!TokenizeResLine(line, t, error)) return false;
    if (t.empty()) continue;
    ItemSpec s;
    const std::string& kind = t[0].text;
    if (kind == "button")
      s.item.kind = kButtonDialogItem;
    else if (kind == "check")
      s.item.kind = kCheckBoxDialogItem;
    else if (kind == "radio")
      s.item.kind = kRadioButtonDialogItem;
    else if (kind == "control")
      s.item.kind = kResourceControlDialogItem;
    else if (kind == "static")
      s.item.kind = kStaticTextDialogItem;
    else if (kind == "edit")
      s.item.kind = kEditTextDialogItem;
    else if (kind == "icon")
      s.item.kind = kIconDialogItem;
    else if (kind == "picture")
      s.item.kind = kPictureDialogItem;
    else if (kind == "user")
      s.item.kind = kUserDialogItem;
    else {
      error = where + "unknown item kind " + kind;
      return false;
    }
    if (!ReadRect(t, 1, s.item.rect)) {
      error = where + "an item needs top left bottom right";
      return false;
    }
    // Tokens 1 to 4 are the rectangle, so the label search starts at 5. The first quoted token is
    // the text and later ones are ignored.
    for (size_t i = 5; i < t.size(); ++i)
      if (t[i].quoted) {
        s.item.text = t[i].text;
        break;
      }
    if (s.item.kind == kResourceControlDialogItem) {
      static const char* types[] = {"popup",    "scroll", "list", "arrows", "progress", "group", "separator",
                                    "userpane", "static", "edit", "button", "check",    "radio"};
      // The first unquoted word that names a type wins. Quoted tokens are skipped so that a label
      // reading "list" is not taken for a type.
      for (size_t i = 5; i < t.size() && s.controlType.empty(); ++i)
        for (const char* ty : types)
          if (!t[i].quoted && t[i].text == ty) s.controlType = ty;
      if (s.controlType.empty()) {
        error = where + "a control item needs its type";
        return false;
      }
    }
    // A missing key counts as success and leaves the value and its has flag alone; only text that
    // is not a number fails the block.
    auto num = [&](const char* key, int32_t& v, bool& has) {
      std::string text = ResOption(t, key);
      if (text.empty()) return true;
      int n = 0;
      if (!ResNumber(text, n)) {
        error = where + "bad " + key + "=" + text;
        return false;
      }
      v = n;
      has = true;
      return true;
    };
    int32_t ref = 0, menu = 0, id = 0;
    bool hasMenu = false, hasId = false;
    if (!num("value", s.value, s.hasValue) || !num("min", s.min, s.hasMin) || !num("max", s.max, s.hasMax) ||
        !num("ref", ref, s.hasRef) || !num("menu", menu, hasMenu) || !num("id", id, hasId))
      return false;
    s.ref = ref;
    s.menuID = int16_t(menu);
    s.item.resourceId = int16_t(id);
    // The disable bit shares the field with the kind, so every comparison with a kind constant has
    // to mask it off first.
    if (ResHasWord(t, "disabled")) s.item.kind = int16_t(s.item.kind | kItemDisableBit);
    if (out) out->push_back(s);
  }
  return true;
}

// Answers 0 for a word that names no class, which lets ParseDLOG try every word of the header
// without treating the others as errors.
WindowClass ClassByName(const std::string& name) {
  if (name == "modal") return kModalWindowClass;
  if (name == "movable-modal") return kMovableModalWindowClass;
  if (name == "alert") return kAlertWindowClass;
  if (name == "movable-alert") return kMovableAlertWindowClass;
  if (name == "floating") return kFloatingWindowClass;
  if (name == "document") return kDocumentWindowClass;
  if (name == "plain") return kPlainWindowClass;
  return 0;
}

// Filled from both DLOG and WIND blocks. With none of the optional words it describes a hidden
// movable modal window without items.
struct DlogSpec {
  std::string title;
  Rect rect;
  WindowClass windowClass = kMovableModalWindowClass;
  int16_t ditl = 0;
  bool visible = false;
  bool center = false;
  bool closeBox = false;
};

bool ParseDLOG(const ResRawBlock& block, DlogSpec* out, std::string& error) {
  const std::string where;  // the loader names the block
  std::vector<ResToken> t;
  if (!TokenizeResLine(block.header, t, error)) return false;
  DlogSpec s;
  if (t.empty() || !t[0].quoted) {
    error = where + "the title must come first, quoted";
    return false;
  }
  s.title = t[0].text;
  if (!ReadRect(t, 1, s.rect)) {
    error = where + "needs top left bottom right";
    return false;
  }
  // If several words name a class, the last one wins; if none does, the default in DlogSpec
  // stands.
  for (size_t i = 5; i < t.size(); ++i)
    if (WindowClass c = ClassByName(t[i].text)) s.windowClass = c;
  int ditl = 0;
  // ditl= may be left out: the 0 it then gets tells NewDialogFromItems to load no items.
  if (!ResNumber(ResOption(t, "ditl", "0"), ditl) || ditl < 0 || ditl > 32767) {
    error = where + "bad ditl=";
    return false;
  }
  s.ditl = int16_t(ditl);
  s.visible = ResHasWord(t, "visible");
  s.center = ResHasWord(t, "center");
  s.closeBox = ResHasWord(t, "close");
  if (out) *out = s;
  return true;
}

struct AlrtSpec {
  Rect rect;
  int16_t ditl = 0;
  std::string kind = "note";
};

// Differs from a DLOG header in two ways: there is no title before the rectangle, and ditl= is
// required, since the default of 0 fails the range check.
bool ParseALRT(const ResRawBlock& block, AlrtSpec* out, std::string& error) {
  std::vector<ResToken> t;
  if (!TokenizeResLine(block.header, t, error)) return false;
  AlrtSpec s;
  if (!ReadRect(t, 0, s.rect)) {
    error = "needs top left bottom right";
    return false;
  }
  int ditl = 0;
  if (!ResNumber(ResOption(t, "ditl", "0"), ditl) || ditl <= 0 || ditl > 32767) {
    error = "needs ditl=";
    return false;
  }
  s.ditl = int16_t(ditl);
  // With more than one of these words present, the last in this order wins: a header with both
  // stop and note gives note.
  for (const char* k : {"stop", "caution", "note"})
    if (ResHasWord(t, k)) s.kind = k;
  if (out) *out = s;
  return true;
}

// Every function here that looks up a block calls this first, so the types are registered
// whichever of them runs first, and the flag makes repeats harmless. The registered parsers get a
// null out and so only check the block; the real parse comes after the lookup. WIND shares the
// DLOG grammar.
void RegisterParsers() {
  static bool done = false;
  if (done) return;
  done = true;
  Res_RegisterBlockType("DITL", [](const ResRawBlock& b, std::string& e) { return ParseDITL(b, nullptr, e); });
  Res_RegisterBlockType("DLOG", [](const ResRawBlock& b, std::string& e) { return ParseDLOG(b, nullptr, e); });
  Res_RegisterBlockType("WIND", [](const ResRawBlock& b, std::string& e) { return ParseDLOG(b, nullptr, e); });
  Res_RegisterBlockType("ALRT", [](const ResRawBlock& b, std::string& e) { return ParseALRT(b, nullptr, e); });
}

// text with ^0 to ^3 replaced by params (ParamText's, unless given).
std::string Substitute(const std::string& text, const std::string* params = g_params) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "^2" becomes params[2]. A caret at the end of the text or before anything but 0 to 3, as in
    // "^7", is copied as it stands. Inserted text is not scanned again, so a parameter that itself
    // contains "^1" comes out literally.
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += params[text[i + 1] - '0'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Plain item kinds are first turned into a type word, so that they and "control" lines share one
// chain of create calls. Static text arrives here only from a "control" line; a plain "static"
// item gets no control and is drawn by DrawDialogContent. The ranged controls run up to 100 when
// the line gives no max.
ControlRef MakeControlFor(WindowRef w, const ItemSpec& s) {
  ControlRef c = nullptr;
  const Rect& r = s.item.rect;
  const std::string& text = s.item.text;
  int16_t kind = int16_t(s.item.kind & ~kItemDisableBit);
  std::string type = s.controlType;
  if (kind == kButtonDialogItem) type = "button";
  if (kind == kCheckBoxDialogItem) type = "check";
  if (kind == kRadioButtonDialogItem) type = "radio";
  if (kind == kEditTextDialogItem) type = "edit";
  if (type == "button")
    CreatePushButtonControl(w, r, text, &c);
  else if (type == "check")
    CreateCheckBoxControl(w, r, text, s.value, true, &c);
  else if (type == "radio")
    CreateRadioButtonControl(w, r, text, s.value, true, &c);
  else if (type == "edit")
    CreateEditTextControl(w, r, text, false, nullptr, &c);
  else if (type == "static")
    CreateStaticTextControl(w, r, text, nullptr, &c);
  else if (type == "popup")
    CreatePopupButtonControl(w, r, text, s.menuID, &c);
  else if (type == "scroll")
    CreateScrollBarControl(w, r, s.value, s.min, s.hasMax ? s.max : 100, 0, true, nullptr, &c);
  else if (type == "arrows")
    CreateLittleArrowsControl(w, r, s.value, s.min, s.hasMax ? s.max : 100, 1, &c);
  else if (type == "progress")
    CreateProgressBarControl(w, r, s.value, s.min, s.hasMax ? s.max : 100, false, &c);
  else if (type == "list")
    CreateListBoxControl(w, r, 1, 16, true, &c);
  else if (type == "group")
    CreateGroupBoxControl(w, r, text, true, &c);
  else if (type == "separator")
    CreateSeparatorControl(w, r, &c);
  else if (type == "userpane")
    CreateUserPaneControl(w, r, 0, &c);
  if (c && s.hasRef) SetControlReference(c, s.ref);
  // Check, radio, scroll, arrows and progress received the value in their create calls. The
  // pop-up's call has no argument for it, so it is set afterwards.
  if (c && s.hasValue && type == "popup") SetControlValue(c, s.value);
  return c;
}

// Parses the whole block before it touches the dialog, so on false the dialog has just the items
// it had before.
bool AppendItems(DialogRef d, int16_t ditlId) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("DITL", ditlId, block)) return false;
  std::vector<ItemSpec> specs;
  std::string error;
  if (!ParseDITL(block, &specs, error)) return false;
  for (ItemSpec& s : specs) {
    // Only alerts replace ^0 to ^3, and only once, here: a later ParamText does not change an
    // alert that is already built.
    if (d->isAlert) s.item.text = Substitute(s.item.text);
    int16_t kind = int16_t(s.item.kind & ~kItemDisableBit);
    if (kind == kButtonDialogItem || kind == kCheckBoxDialogItem || kind == kRadioButtonDialogItem ||
        kind == kResourceControlDialogItem || kind == kEditTextDialogItem)
      s.item.control = MakeControlFor(d->window, s);
    d->items.push_back(s.item);
  }
  return true;
}

// Maps an item number, 1 to the item count, to its record, and answers null for any other number
// or for a disposed dialog. The pointer leads into the vector, so it must not be kept while items
// are appended or removed.
DialogItem* Item(DialogRef d, int16_t item) {
  if (!IsValidDialog(d) || item < 1 || item > int16_t(d->items.size())) return nullptr;
  return &d->items[item - 1];
}

bool ItemEnabled(const DialogItem& it) { return !(it.kind & kItemDisableBit); }

uint16_t OldModifiers(uint32_t mods) {
  return uint16_t(mods & (cmdKey | shiftKey | alphaLock | optionKey | controlKey));
}

// Builds the classic record that filters and StandardDialogEvent read. Seconds become ticks, so a
// time of 2.5 gives 150. An event other than mouse down, mouse up or a raw key leaves what at its
// default.
EventRecord ToRecord(EventRef e) {
  EventRecord r;
  r.when = uint32_t(e->time * 60);
  Point p;
  if (GetParam(e, kEventParamMouseLocation, typeQDPoint, p)) r.where = p;
  uint32_t mods = 0;
  GetParam(e, kEventParamKeyModifiers, typeUInt32, mods);
  r.modifiers = OldModifiers(mods);
  if (e->eventClass == kEventClassMouse) {
    if (e->kind == kEventMouseDown)
      r.what = mouseDown;
    else if (e->kind == kEventMouseUp)
      r.what = mouseUp;
  } else if (e->eventClass == kEventClassKeyboard) {
    uint32_t code = 0;
    char ch = 0;
    GetParam(e, kEventParamKeyCode, typeUInt32, code);
    GetParam(e, kEventParamKeyMacCharCodes, typeChar, ch);
    // The character goes in the low byte and the key code in the next: character 0x0D with key
    // code 0x24 gives 0x240D. The unsigned cast keeps a character above 127 from extending its
    // sign over the key code.
    r.message = uintptr_t(static_cast<unsigned char>(ch)) | (uintptr_t(code & 0xFF) << 8);
    if (e->kind == kEventRawKeyDown)
      r.what = keyDown;
    else if (e->kind == kEventRawKeyRepeat)
      r.what = autoKey;
    else if (e->kind == kEventRawKeyUp)
      r.what = keyUp;
  }
  return r;
}

// Shows a button as pressed when a key stands in for the click. The event loop runs during the
// wait so that the highlight can reach the screen; headless the wait is 0.
void Flash(DialogRef d, int16_t item) {
  DialogItem* it = Item(d, item);
  if (!it || !it->control) return;
  HiliteControl(it->control, kControlButtonPart);
  RunCurrentEventLoop(IsHeadless() ? 0 : kButtonFlashSeconds);
  if (IsValidControlHandle(it->control)) HiliteControl(it->control, 0);
}

// Answers an item number, not an index, so that 0 is free to mean that no item owns the control.
int16_t ItemOfControl(DialogRef d, ControlRef c) {
  for (size_t i = 0; i < d->items.size(); ++i)
    if (d->items[i].control == c) return int16_t(i + 1);
  return 0;
}

// The standard handling of one event inside ModalDialog; answers the item
// hit or 0.
int16_t StandardDialogEvent(DialogRef d, EventRef e, const EventRecord& rec) {
  WindowRef w = d->window;
  if (rec.what == mouseDown) {
    WindowRef hitWindow = nullptr;
    WindowPartCode part = FindWindow(rec.where, &hitWindow);
    // Outside its own content the dialog answers only to a drag by its title bar. Any other click,
    // on another window or elsewhere on the frame, beeps and goes no further, and this is what
    // makes the dialog modal.
    if (hitWindow != w || part != inContent) {
      if (hitWindow == w && part == inDrag) {
        DragWindow(w, rec.where, nullptr);
        return 0;
      }
      SysBeep(1);
      return 0;
    }
    Point local = GlobalToLocal(w, rec.where);
    int16_t index = FindDialogItem(d, local);
    if (index < 0) return 0;
    DialogItem& it = d->items[index];
    int16_t item = int16_t(index + 1);
    if (it.control) {
      // Handling the click can run actions that dispose the dialog, so its validity is tested
      // before anything in it is read again. A click that ends on no part of the control is not a
      // hit.
      ControlPartCode part2 = HandleControlClick(it.control, local, rec.modifiers, nullptr);
      if (!IsValidDialog(d)) return 0;
      if (part2 == kControlNoPart) return 0;
    }
    // The disable bit holds back the report, not the click: by now the control has already
    // responded, and ModalDialog simply keeps running.
    return ItemEnabled(d->items[index]) ? item : 0;
  }
  if (rec.what == keyDown || rec.what == autoKey) {
    char ch = char(rec.message & 0xFF);
    int code = int((rec.message >> 8) & 0xFF);
    // Return and Enter are taken here before the focused control sees them, so they cannot be
    // typed into an edit text. If the default item is missing, disabled or inactive, the key is
    // swallowed.
    if (ch == 13 || ch == 3 || code == kVKReturn || code == kVKEnter) {
      if (DialogItem* it = Item(d, d->defaultItem);
          it && ItemEnabled(*it) && (!it->control || IsControlActive(it->control))) {
        Flash(d, d->defaultItem);
        return d->defaultItem;
      }
      return 0;
    }
    // Escape and Command-period both cancel. Without a valid, enabled cancel item the key is
    // swallowed, as above.
    if (ch == 27 || code == kVKEscape || (ch == '.' && (rec.modifiers & cmdKey))) {
      if (DialogItem* it = Item(d, d->cancelItem); it && ItemEnabled(*it)) {
        Flash(d, d->cancelItem);
        return d->cancelItem;
      }
      return 0;
    }
    if (code == kVKTab) {
      if (rec.modifiers & shiftKey)
        ReverseKeyboardFocus(w);
      else
        AdvanceKeyboardFocus(w);
      return 0;
    }
    ControlRef focus = nullptr;
    GetKeyboardFocus(w, &focus);
    // A key that the focused control uses counts as a hit on its item, so ModalDialog returns for
    // every key handled by an enabled edit text and its caller must loop. If the item is disabled,
    // the control still gets the key but nothing is reported.
    if (focus && HandleControlKey(focus, int16_t(code), int16_t(static_cast<unsigned char>(ch)), rec.modifiers) !=
                     kControlNoPart) {
      int16_t item = ItemOfControl(d, focus);
      return item && ItemEnabled(d->items[item - 1]) ? item : 0;
    }
    return 0;
  }
  // Text input has no counterpart in the classic record, so the event itself is looked at. The hit
  // is reported by the same rule as for keys.
  if (e && e->eventClass == kEventClassTextInput) {
    ControlRef focus = nullptr;
    GetKeyboardFocus(w, &focus);
    if (focus && HandleControlTextInput(focus, GetEventText(e, kEventParamTextInputSendText))) {
      int16_t item = ItemOfControl(d, focus);
      return item && ItemEnabled(d->items[item - 1]) ? item : 0;
    }
    return 0;
  }
  // What is left, mouse up and key up among it, goes to the normal handlers and never counts as an
  // item hit.
  if (e) DispatchEvent(e);
  return 0;
}

// The answer when nothing more can happen.
int16_t GiveUpAnswer(DialogRef d) {
  // Prefers the cancel item, then the default item, then 1. Both numbers are checked against the
  // present item count because items may have been removed since they were set.
  if (d->cancelItem > 0 && d->cancelItem <= CountDITL(d)) return d->cancelItem;
  return d->defaultItem > 0 && d->defaultItem <= CountDITL(d) ? d->defaultItem : 1;
}

}  // namespace

void RegisterDialogResourceTypes() { RegisterParsers(); }

// The dialog is linked to its window and entered in the list before its items are made, since
// DisposeDialog and the item lookups ignore a dialog that is not in the list. If the items cannot
// be loaded, the window goes away with the dialog and the answer is null. A ditlId of 0 gives an
// empty dialog.
DialogRef NewDialogFromItems(WindowClass windowClass, const Rect& bounds, const std::string& title, int16_t ditlId,
                             bool visible) {
  WindowRef w = nullptr;
  WindowAttributes attrs = windowClass == kDocumentWindowClass ? kWindowCloseBoxAttribute : 0;
  if (CreateNewWindow(windowClass, attrs, bounds, &w) != noErr) return nullptr;
  auto* d = new Dialog;
  d->window = w;
  d->ditlId = ditlId;
  w->dialog = d;
  SetWindowTitle(w, title);
  Dialogs().push_back(d);
  if (ditlId && !AppendItems(d, ditlId)) {
    DisposeDialog(d);
    return nullptr;
  }
  // Without a pop-up in the list, a dialog with a second button cancels with it.
  if (d->items.size() >= 2 && (d->items[1].kind & ~kItemDisableBit) == kButtonDialogItem) d->cancelItem = 2;
  SetDialogDefaultItem(d, 1);
  // The first edit text takes the keyboard.
  for (auto& it : d->items)
    if (it.control && it.control->kind == ControlKind::EditText) {
      // Focus goes to the first edit text only, and the selection is set from 0 to the end of its
      // initial text.
      SetKeyboardFocus(w, it.control, kControlEditTextPart);
      it.control->selStart = 0;
      it.control->selEnd = int(it.control->text.size());
      break;
    }
  // Shown last, so that the window appears with its items, default button and focus already in
  // place.
  if (visible) ShowWindow(w);
  return d;
}

DialogRef GetNewDialog(int16_t resourceId, WindowRef) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("DLOG", resourceId, block)) return nullptr;
  DlogSpec s;
  std::string error;
  if (!ParseDLOG(block, &s, error)) return nullptr;
  Rect r = s.rect;
  if (s.center) {
    // Centres across the screen and leaves a third of the free height above. On a screen of 1024
    // by 768 with a 20 pixel menu bar, a 400 by 298 dialog gets left (1024 - 400) / 2 = 312 and
    // top 20 + (768 - 20 - 298) / 3 = 170.
    OffsetRect(r, (ScreenWidth() - Width(r)) / 2 - r.left,
               GetMBarHeight() + (ScreenHeight() - GetMBarHeight() - Height(r)) / 3 - r.top);
  }
  // Applies to dialogs that are not centred as well: one placed too high is moved down until its
  // title bar clears the menu bar, keeping its size.
  if (r.top < GetMBarHeight() + kTitleBarHeight) OffsetRect(r, 0, GetMBarHeight() + kTitleBarHeight - r.top);
  DialogRef d = NewDialogFromItems(s.windowClass, r, s.title, s.ditl, s.visible);
  if (d && s.closeBox) ChangeWindowAttributes(d->window, kWindowCloseBoxAttribute, 0);
  return d;
}

WindowRef GetNewCWindow(int16_t resourceId) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("WIND", resourceId, block)) return nullptr;
  DlogSpec s;
  std::string error;
  if (!ParseDLOG(block, &s, error)) return nullptr;
  WindowRef w = nullptr;
  // A document window gets the full set of standard attributes here, whereas NewDialogFromItems
  // gives it just a close box.
  WindowAttributes attrs = s.windowClass == kDocumentWindowClass ? kWindowStandardDocumentAttributes : 0;
  if (s.closeBox) attrs |= kWindowCloseBoxAttribute;
  if (CreateNewWindow(s.windowClass, attrs, s.rect, &w) != noErr) return nullptr;
  SetWindowTitle(w, s.title);
  return w;
}

// The dialog leaves the list first, so that code run while the window closes already finds it
// invalid. The window's link is cleared before DisposeWindow so that it no longer leads to the
// dialog, and the memory goes last. A pointer that is not in the list is ignored.
void DisposeDialog(DialogRef dialog) {
  if (!IsValidDialog(dialog)) return;
  auto& ds = Dialogs();
  ds.erase(std::remove(ds.begin(), ds.end(), dialog), ds.end());
  if (IsValidWindowPtr(dialog->window)) {
    dialog->window->dialog = nullptr;
    DisposeWindow(dialog->window);
  }
  delete dialog;
}

// Only compares the pointer with the list and never follows it, so a pointer to a deleted dialog
// may be passed.
bool IsValidDialog(DialogRef dialog) {
  return dialog && std::find(Dialogs().begin(), Dialogs().end(), dialog) != Dialogs().end();
}
WindowRef GetDialogWindow(DialogRef dialog) { return IsValidDialog(dialog) ? dialog->window : nullptr; }
DialogRef GetDialogFromWindow(WindowRef window) { return IsValidWindowPtr(window) ? window->dialog : nullptr; }
GrafPtr GetDialogPort(DialogRef dialog) { return IsValidDialog(dialog) ? GetWindowPort(dialog->window) : nullptr; }
DialogRef FrontDialog() {
  WindowRef w = FrontWindow();
  return w ? w->dialog : nullptr;
}

int16_t CountDITL(DialogRef dialog) { return IsValidDialog(dialog) ? int16_t(dialog->items.size()) : 0; }

// Each out pointer may be null. A bad dialog or item number gives kind 0, no control and an empty
// rectangle.
void GetDialogItem(DialogRef dialog, int16_t item, int16_t* kind, ControlRef* handle, Rect* box) {
  DialogItem* it = Item(dialog, item);
  if (kind) *kind = it ? it->kind : 0;
  if (handle) *handle = it ? it->control : nullptr;
  if (box) *box = it ? it->rect : Rect{};
}

// Replaces the item's record only: the old control is not disposed and the new one is not moved to
// box. The whole window is redrawn because the item may have left one place for another.
void SetDialogItem(DialogRef dialog, int16_t item, int16_t kind, ControlRef handle, const Rect& box) {
  DialogItem* it = Item(dialog, item);
  if (!it) return;
  it->kind = kind;
  it->control = handle;
  it->rect = box;
  InvalWindowRect(dialog->window, *GetWindowPortBounds(dialog->window, nullptr));
}

OSStatus GetDialogItemAsControl(DialogRef dialog, int16_t item, ControlRef* control) {
  if (!control) return paramErr;
  DialogItem* it = Item(dialog, item);
  *control = it ? it->control : nullptr;
  // An item number out of range and an item without a control give the same error.
  return *control ? noErr : -30599;
}

std::string GetDialogItemText(DialogRef dialog, int16_t item) {
  DialogItem* it = Item(dialog, item);
  if (!it) return {};
  // The control is asked first because the user may have edited its text; it->text holds only what
  // was last set from code.
  if (it->control) return GetControlText(it->control);
  return it->text;
}

void SetDialogItemText(DialogRef dialog, int16_t item, const std::string& utf8) {
  DialogItem* it = Item(dialog, item);
  if (!it) return;
  it->text = utf8;
  if (it->control) SetControlText(it->control, utf8);
  InvalWindowRect(dialog->window, it->rect);
}

void SelectDialogItemText(DialogRef dialog, int16_t item, int start, int end) {
  DialogItem* it = Item(dialog, item);
  if (!it || !it->control || it->control->kind != ControlKind::EditText) return;
  SetKeyboardFocus(dialog->window, it->control, kControlEditTextPart);
  // The record's fields are 16 bits wide, so larger positions are cut: an end of 40000 becomes
  // 32767.
  ControlEditTextSelectionRec sel{int16_t(std::clamp(start, 0, 32767)), int16_t(std::clamp(end, 0, 32767))};
  SetControlData(it->control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
}

// Hiding moves the rectangle far to the right, and the left edge itself serves as the hidden mark:
// an item at 100 to 180 goes to 16484 to 16564. The test at the top keeps a second call from
// moving it again. The old place is marked for redraw before the move, while the rectangle still
// covers it.
void HideDialogItem(DialogRef dialog, int16_t item) {
  DialogItem* it = Item(dialog, item);
  if (!it || it->rect.left >= kHiddenOffset) return;
  InvalWindowRect(dialog->window, it->rect);
  it->rect.left = int16_t(it->rect.left + kHiddenOffset);
  it->rect.right = int16_t(it->rect.right + kHiddenOffset);
  if (it->control) HideControl(it->control);
}

// Undoes HideDialogItem and does nothing for an item that is not hidden. The redraw is asked for
// after the move back, when the rectangle covers the visible place again.
void ShowDialogItem(DialogRef dialog, int16_t item) {
  DialogItem* it = Item(dialog, item);
  if (!it || it->rect.left < kHiddenOffset) return;
  it->rect.left = int16_t(it->rect.left - kHiddenOffset);
  it->rect.right = int16_t(it->rect.right - kHiddenOffset);
  if (it->control) ShowControl(it->control);
  InvalWindowRect(dialog->window, it->rect);
}

// Answers an index from 0, or -1 for none, so callers add 1 to get the item number. Where items
// overlap, the first in the list wins. Disabled items are found too.
int16_t FindDialogItem(DialogRef dialog, Point local) {
  if (!IsValidDialog(dialog)) return -1;
  for (size_t i = 0; i < dialog->items.size(); ++i) {
    const DialogItem& it = dialog->items[i];
    if (!PtInRect(local, it.rect)) continue;
    // An item's rectangle and its control's bounds are kept separately and can differ, so the
    // point has to lie in both. An invisible control lets the search go on to items behind it.
    if (it.control && (!IsControlVisible(it.control) || !PtInRect(local, it.control->bounds))) continue;
    return int16_t(i);
  }
  return -1;
}

// New items are numbered after the present last one, so existing item numbers stay as they are.
OSStatus AppendDITL(DialogRef dialog, int16_t ditlId) {
  if (!IsValidDialog(dialog)) return paramErr;
  if (!AppendItems(dialog, ditlId)) return -192;  // resNotFound
  InvalWindowRect(dialog->window, *GetWindowPortBounds(dialog->window, nullptr));
  return noErr;
}

void RemoveDialogItems(DialogRef dialog, int16_t firstItem, int16_t count) {
  if (!IsValidDialog(dialog) || firstItem < 1 || firstItem > CountDITL(dialog)) return;
  // Cuts the range to the items present: with 6 items, first 4 and count 5, last is min(6, 8) = 6
  // and items 6, 5 and 4 go. A count of 0 or less makes last smaller than firstItem and removes
  // nothing.
  int last = std::min<int>(CountDITL(dialog), firstItem + std::max<int16_t>(0, count) - 1);
  // Runs from the back so that each erase leaves the positions of the items still to be removed
  // unchanged.
  for (int i = last; i >= firstItem; --i) {
    if (dialog->items[i - 1].control) DisposeControl(dialog->items[i - 1].control);
    dialog->items.erase(dialog->items.begin() + (i - 1));
  }
  InvalWindowRect(dialog->window, *GetWindowPortBounds(dialog->window, nullptr));
}

// Takes the mark off every push button before setting the new one, so that two are never marked at
// once. The number is stored even when it names no push button; the Return key then still picks
// that item if it exists and is enabled.
void SetDialogDefaultItem(DialogRef dialog, int16_t item) {
  if (!IsValidDialog(dialog)) return;
  for (auto& it : dialog->items)
    if (it.control && it.control->kind == ControlKind::PushButton) it.control->isDefault = false;
  dialog->defaultItem = item;
  DialogItem* it = Item(dialog, item);
  if (it && it->control && it->control->kind == ControlKind::PushButton) {
    bool on = true;
    SetControlData(it->control, 0, kControlPushButtonDefaultTag, 1, &on);
  }
}

void SetDialogCancelItem(DialogRef dialog, int16_t item) {
  if (IsValidDialog(dialog)) dialog->cancelItem = item;
}

void SetDialogUserItemProc(DialogRef dialog, int16_t item, UserItemProcPtr proc) {
  if (DialogItem* it = Item(dialog, item)) it->userProc = proc;
}

// Paints from back to front: the face over the whole port, then static text and frames, then the
// controls, then the user items' procedures, which can therefore draw over all the rest.
void DrawDialogContent(Dialog* d) {
  if (!IsValidDialog(d)) return;
  WindowRef w = d->window;
  {
    PortSaver saver(w->port);
    theme::FillColor(w->port->portRect, theme::kFace);
    for (const DialogItem& it : d->items) {
      if (it.rect.left >= kHiddenOffset) continue;
      int16_t kind = int16_t(it.kind & ~kItemDisableBit);
      if (kind == kStaticTextDialogItem) {
        RGBForeColor(theme::kInk);
        // The first baseline is 13 pixels below the top and the next ones 17 apart. In an item
        // from 10 to 50 they fall at 23 and 40; the next would be 57, past the bottom, so further
        // lines are dropped. An empty line draws nothing but still takes its 17 pixels.
        int y = it.rect.top + theme::kLabelSize;
        size_t start = 0;
        std::string text = it.text;
        while (start <= text.size() && y <= it.rect.bottom) {
          size_t nl = text.find('\n', start);
          std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
          theme::DrawLabel(line, it.rect.left, y);
          y += theme::kLabelSize + 4;
          if (nl == std::string::npos) break;
          start = nl + 1;
        }
      } else if (kind == kIconDialogItem || kind == kPictureDialogItem) {
        theme::FrameColor(it.rect, theme::kEdge);
      }
    }
  }
  DrawControls(w);
  for (size_t i = 0; i < d->items.size(); ++i)
    if (d->items[i].userProc && IsValidDialog(d)) {
      PortSaver saver(w->port);
      d->items[i].userProc(d, int16_t(i + 1));
    }
}

void DrawDialog(DialogRef dialog) {
  if (IsValidDialog(dialog)) DrawDialogContent(dialog);
}

void UpdateDialog(DialogRef dialog) { DrawDialog(dialog); }

// Runs the front dialog until something yields an item. The answer is -1 if there is no dialog to
// run, and stays 0 if the dialog is disposed while it runs. After every call that may run foreign
// code the dialog is checked again before it is used. itemHit may be null.
void ModalDialog(ModalFilterProcPtr filter, int16_t* itemHit) {
  int16_t dummy = 0;
  int16_t* hit = itemHit ? itemHit : &dummy;
  *hit = 0;
  DialogRef d = FrontDialog();
  if (!d) {
    // No dialog in front: look for the front visible one.
    for (WindowRef w : GetWindowList())
      if (w->visible && w->dialog) {
        d = w->dialog;
        break;
      }
  }
  if (!d) {
    *hit = -1;
    return;
  }
  WindowRef w = d->window;
  // A hidden dialog would take over all input without being seen, so it is shown first.
  if (!IsWindowVisible(w)) ShowWindow(w);
  {
    // The filter hears that the dialog is active before anything else.
    EventRecord act;
    act.what = activateEvt;
    act.message = reinterpret_cast<uintptr_t>(w);
    act.modifiers = 1;  // activeFlag
    int16_t item = 0;
    if (filter && filter(d, &act, &item)) {
      *hit = item;
      return;
    }
    if (!IsValidDialog(d)) return;
  }
  for (;;) {
    // Pending redraws go through the filter as update events first.
    if (!EmptyRect(GetWindowUpdateBounds(w))) {
      EventRecord upd;
      upd.what = updateEvt;
      upd.message = reinterpret_cast<uintptr_t>(w);
      int16_t item = 0;
      if (filter && filter(d, &upd, &item)) {
        *hit = item;
        return;
      }
      if (!IsValidDialog(d)) return;
      // A filter that drew the update itself has ended it: nothing is left.
      if (!EmptyRect(GetWindowUpdateBounds(w))) {
        // The pair clears the window's update area; without it this branch would redraw the dialog
        // on every pass.
        BeginUpdate(w);
        DrawDialogContent(d);
        EndUpdate(w);
      }
    }
    // The timeout brings the loop round about four times a second even without input, for the
    // filter's idle call and the quit test. A received event belongs to this loop, so each way out
    // below has to release it.
    EventRef e = ReceiveNextEvent(0.25);
    if (!IsValidDialog(d)) {
      if (e) ReleaseEvent(e);
      return;
    }
    if (!e) {
      // Without this way out, a quitting application or an event loop that cannot progress would
      // leave the caller waiting forever.
      if (ApplicationLoopQuitting() || !EventLoopCanProgress()) {
        // Nothing more can answer it.
        *hit = GiveUpAnswer(d);
        return;
      }
      EventRecord idle;
      int16_t item = 0;
      if (filter && filter(d, &idle, &item)) {
        *hit = item;
        return;
      }
      continue;
    }
    EventRecord rec = ToRecord(e);
    int16_t item = 0;
    // True from the filter ends the dialog with whatever item it set, 0 included. After false, the
    // value it left in item is overwritten by the standard handling.
    if (filter && filter(d, &rec, &item)) {
      ReleaseEvent(e);
      *hit = item;
      return;
    }
    if (!IsValidDialog(d)) {
      ReleaseEvent(e);
      return;
    }
    item = StandardDialogEvent(d, e, rec);
    ReleaseEvent(e);
    if (item > 0) {
      *hit = item;
      return;
    }
  }
}

// Only gives the event loop time to run; sleepTicks of 30 is half a second. Events reach their
// handlers inside that call, so the record always comes back cleared and the answer is always
// false.
bool WaitNextEvent(uint16_t, EventRecord* event, uint32_t sleepTicks, void*) {
  if (event) *event = EventRecord{};
  RunCurrentEventLoop(sleepTicks / 60.0);
  return false;
}

void ParamText(const std::string& p0, const std::string& p1, const std::string& p2, const std::string& p3) {
  g_params[0] = p0;
  g_params[1] = p1;
  g_params[2] = p2;
  g_params[3] = p3;
}

void QueueAlertAnswer(int16_t item) { Alert_QueueAnswer(item); }

// Reads an alert's wording without opening a window, using the caller's parameters and not those
// of ParamText. On failure, text and buttons are left untouched.
bool AlertContents(int16_t resourceId, const std::array<std::string, 4>& params, std::string* text,
                   std::vector<std::string>* buttons) {
  RegisterParsers();
  ResRawBlock block;
  AlrtSpec alert;
  std::vector<ItemSpec> items;
  std::string error;
  // The block is used twice: the ALRT fields are already copied into alert when the DITL lookup
  // fills it again, and the order of the tests guarantees that.
  if (!Res_GetBlock("ALRT", resourceId, block) || !ParseALRT(block, &alert, error) ||
      !Res_GetBlock("DITL", alert.ditl, block) || !ParseDITL(block, &items, error))
    return false;
  if (text) text->clear();
  if (buttons) buttons->clear();
  for (const ItemSpec& s : items) {
    const int16_t kind = int16_t(s.item.kind & ~kItemDisableBit);
    const std::string shown = Substitute(s.item.text, params.data());
    // One entry per item, empty for anything but a button, so that index + 1 is the item number: a
    // button "OK", a static text and a button "Cancel" give "OK", "", "Cancel".
    if (buttons) buttons->push_back(kind == kButtonDialogItem ? shown : std::string());
    if (text && kind == kStaticTextDialogItem && !shown.empty()) *text += (text->empty() ? "" : " ") + shown;
  }
  return true;
}

// Builds, runs and disposes the alert in one call. Answers -1 when the resource, the window or the
// items cannot be had; nothing is left open in that case.
int16_t Alert(int16_t resourceId, ModalFilterProcPtr filter) {
  RegisterParsers();
  ResRawBlock block;
  if (!Res_GetBlock("ALRT", resourceId, block)) return -1;
  AlrtSpec s;
  std::string error;
  if (!ParseALRT(block, &s, error)) return -1;
  Rect r = s.rect;
  // An alert sits higher than a centred dialog, with a quarter of the free height above it: for
  // 768 pixels of screen, a 20 pixel menu bar and a height of 148, top is 20 + 600 / 4 = 170.
  OffsetRect(r, (ScreenWidth() - Width(r)) / 2 - r.left,
             GetMBarHeight() + (ScreenHeight() - GetMBarHeight() - Height(r)) / 4 - r.top);
  WindowRef w = nullptr;
  if (CreateNewWindow(kMovableAlertWindowClass, 0, r, &w) != noErr) return -1;
  auto* d = new Dialog;
  d->window = w;
  d->isAlert = true;
  d->ditlId = s.ditl;
  w->dialog = d;
  Dialogs().push_back(d);
  if (!AppendItems(d, s.ditl)) {
    DisposeDialog(d);
    return -1;
  }
  if (d->items.size() >= 2 && (d->items[1].kind & ~kItemDisableBit) == kButtonDialogItem) d->cancelItem = 2;
  SetDialogDefaultItem(d, 1);
  SysBeep(1);
  ShowWindow(w);
  // ModalDialog works on the front dialog, so the alert has to be brought to the front before it
  // runs.
  SelectWindow(w);
  int queued = 0;
  int16_t item = 0;
  // A queued answer stands in for the user: the alert still beeps and is shown, but nothing waits
  // and the filter is never called.
  if (Alert_TakeQueuedAnswer(&queued))
    item = int16_t(queued);
  else
    ModalDialog(filter, &item);
  DisposeDialog(d);
  return item;
}

int16_t StopAlert(int16_t resourceId, ModalFilterProcPtr filter) { return Alert(resourceId, filter); }
int16_t CautionAlert(int16_t resourceId, ModalFilterProcPtr filter) { return Alert(resourceId, filter); }
int16_t NoteAlert(int16_t resourceId, ModalFilterProcPtr filter) { return Alert(resourceId, filter); }

}  // namespace tb
