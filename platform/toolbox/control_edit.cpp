// Editing in edit text controls: the caret and selection (in characters of
// the UTF-8 text), typing through the control's key filter, deleting, the
// arrow keys, select-all and the pasteboard's cut, copy and paste.
#include <algorithm>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/pasteboard.h"

namespace tb {

size_t Utf8Length(const std::string& s);

namespace {

// Byte offset of character index i.
size_t ByteAt(const std::string& s, int i) {
  size_t b = 0;
  for (int n = 0; b < s.size() && n < i; ++n) {
    ++b;
    while (b < s.size() && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) ++b;
  }
  return b;
}

void Replace(ControlRef c, const std::string& with) {
  size_t a = ByteAt(c->text, c->selStart), b = ByteAt(c->text, c->selEnd);
  c->text.replace(a, b - a, with);
  c->selStart = c->selEnd = c->selStart + int(Utf8Length(with));
  InvalWindowRect(c->window, c->bounds);
}

std::string Selected(ControlRef c) {
  size_t a = ByteAt(c->text, c->selStart), b = ByteAt(c->text, c->selEnd);
  return c->text.substr(a, b - a);
}

}  // namespace

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

bool EditTextInsert(ControlRef c, const std::string& utf8) {
  // Each character passes the key filter on its own.
  std::string accepted;
  for (size_t i = 0; i < utf8.size();) {
    size_t j = i + 1;
    while (j < utf8.size() && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80) ++j;
    std::string ch = utf8.substr(i, j - i);
    i = j;
    if (c->keyFilter) {
      int16_t key = 0;
      int16_t code = static_cast<unsigned char>(ch[0]) < 0x80 ? int16_t(ch[0]) : int16_t(0xFF);
      uint32_t mods = 0;
      if (c->keyFilter(c, &key, &code, &mods) == kControlKeyFilterBlockKey) continue;
    }
    accepted += ch;
  }
  if (accepted.empty()) return false;
  Replace(c, accepted);
  return true;
}

ControlPartCode EditTextKey(ControlRef c, int16_t keyCode, int16_t charCode, uint32_t modifiers) {
  int len = int(Utf8Length(c->text));
  bool shift = modifiers & shiftKey;
  if (modifiers & cmdKey) {
    char k = char(charCode | 0x20);
    if (k == 'a') {
      c->selStart = 0;
      c->selEnd = len;
    } else if (k == 'c' || k == 'x') {
      if (c->selStart == c->selEnd || c->password) return kControlEditTextPart;
      PasteboardClear();
      PasteboardPutText(Selected(c));
      if (k == 'x') Replace(c, "");
    } else if (k == 'v') {
      std::string text;
      if (PasteboardCopyText(text)) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }),
                   text.end());
        EditTextInsert(c, text);
      }
    } else {
      return kControlNoPart;
    }
    InvalWindowRect(c->window, c->bounds);
    return kControlEditTextPart;
  }
  // Keys the filter may refuse: everything but the caret movements.
  if (c->keyFilter && keyCode != kVKLeftArrow && keyCode != kVKRightArrow) {
    int16_t k = keyCode, ch = charCode;
    uint32_t m = modifiers;
    if (c->keyFilter(c, &k, &ch, &m) == kControlKeyFilterBlockKey) return kControlEditTextPart;
    keyCode = k;
    charCode = ch;
  }
  switch (keyCode) {
    case kVKLeftArrow:
      if (shift)
        c->selStart = std::max(0, c->selStart - 1);
      else
        c->selStart = c->selEnd = (c->selStart == c->selEnd ? std::max(0, c->selStart - 1) : c->selStart);
      break;
    case kVKRightArrow:
      if (shift)
        c->selEnd = std::min(len, c->selEnd + 1);
      else
        c->selStart = c->selEnd = (c->selStart == c->selEnd ? std::min(len, c->selEnd + 1) : c->selEnd);
      break;
    case kVKHome:
    case kVKUpArrow:
      c->selStart = 0;
      if (!shift) c->selEnd = 0;
      break;
    case kVKEnd:
    case kVKDownArrow:
      c->selEnd = len;
      if (!shift) c->selStart = len;
      break;
    case kVKDelete:
      if (c->selStart == c->selEnd && c->selStart > 0) --c->selStart;
      Replace(c, "");
      break;
    case kVKForwardDelete:
      if (c->selStart == c->selEnd && c->selEnd < len) ++c->selEnd;
      Replace(c, "");
      break;
    case kVKReturn:
    case kVKEnter:
    case kVKTab:
    case kVKEscape: return kControlNoPart;  // the dialog or window decides
    default:
      if (charCode >= 32 && charCode != 127) {
        // Typed characters arrive as text input; a key event with a plain
        // character inserts it when no text input follows.
        Replace(c, std::string(1, char(charCode)));
      } else {
        return kControlNoPart;
      }
  }
  InvalWindowRect(c->window, c->bounds);
  return kControlEditTextPart;
}

void EditTextClick(ControlRef c, Point local, uint32_t modifiers) {
  // The caret goes to the character boundary nearest the click.
  int x = local.h - c->bounds.left - 3;
  int len = int(Utf8Length(c->text));
  int best = len;
  for (int i = 0; i <= len; ++i) {
    int w = theme::LabelWidth(c->text.substr(0, ByteAt(c->text, i)));
    if (w >= x) {
      int prev = i > 0 ? theme::LabelWidth(c->text.substr(0, ByteAt(c->text, i - 1))) : 0;
      best = (i > 0 && x - prev < w - x) ? i - 1 : i;
      break;
    }
  }
  if (modifiers & shiftKey) {
    if (best < c->selStart)
      c->selStart = best;
    else
      c->selEnd = best;
  } else {
    c->selStart = c->selEnd = best;
  }
  InvalWindowRect(c->window, c->bounds);
}

}  // namespace tb
