// Drawing of every kind of control in the plain theme: flat faces with a
// grey edge, the accent colour for values, selections and the default ring.
#include <algorithm>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/qd_draw.h"

namespace tb {

size_t Utf8Length(const std::string& s);  // control_edit.cpp

namespace {

using namespace theme;

// The active state picks the ink, so text, mark outlines and the pop-up's arrow dim together when
// a control is deactivated.
RGBColor Ink(ControlRef c) { return IsControlActive(c) ? kInk : kInactiveInk; }

// Draws text on one line. just is 1 for centred, -1 for flush right and anything else for flush
// left, and the control's own font record overrides size, weight or justification where its flag
// is set. A 40-pixel title centred in a rectangle from 10 to 90 starts at (100 - 40) / 2 = 30. The
// baseline is centred by height: with top 10, bottom 30 and size 12 it falls at 52 / 2 - 2 = 24.
void Label(ControlRef c, const std::string& text, const Rect& r, int just) {
  int size = (c->font.flags & kControlUseSizeMask) && c->font.size > 0 ? c->font.size : kLabelSize;
  bool bold = (c->font.flags & kControlUseFaceMask) && (c->font.style & 1);
  if (c->font.flags & kControlUseJustMask) just = c->font.just;
  int w = LabelWidth(text, size, bold);
  int h = just == 1 ? (r.left + r.right - w) / 2 : just == -1 ? r.right - w - 2 : r.left + 2;
  int base = (r.top + r.bottom + size) / 2 - 2;
  RGBForeColor(Ink(c));
  DrawLabel(text, h, base, size, bold);
}

void DrawButton(ControlRef c) {
  Rect r = c->bounds;
  bool pressed = c->hilite == kControlButtonPart;
  RGBForeColor(pressed ? kAccent : kFace);
  PaintRoundRect(r, 8, 8);
  RGBForeColor(IsControlActive(c) ? kEdge : kFaceDark);
  FrameRoundRect(r, 8, 8);
  if (c->isDefault) {
    Rect ring = r;
    // A negative inset grows the rectangle, so the default ring lies outside the control's bounds.
    // Whoever erases or invalidates a default button has to cover these 3 extra pixels on each
    // side.
    InsetRect(ring, -3, -3);
    PenSize(2, 2);
    RGBForeColor(IsControlActive(c) ? kAccent : kEdge);
    FrameRoundRect(ring, 12, 12);
    PenNormal();
  }
  Label(c, c->title, r, 1);
}

void DrawMark(ControlRef c) {
  Rect r = c->bounds;
  // The box is at most 14 pixels square, shrinks with a lower control, and is centred vertically
  // at the left edge. Bounds from 10 to 30 give a box from 13 to 27.
  int size = std::min<int>(14, Height(r));
  Rect box = MakeRect(r.left, (r.top + r.bottom - size) / 2, r.left + size, (r.top + r.bottom + size) / 2);
  bool radio = c->kind == ControlKind::RadioButton;
  RGBForeColor(c->hilite ? kFaceDark : kWhite);
  if (radio)
    PaintOval(box);
  else
    PaintRect(box);
  RGBForeColor(Ink(c));
  if (radio)
    FrameOval(box);
  else
    FrameRect(box);
  // Value 1 draws a dot or a tick and value 2 a dash; any other value leaves the box empty.
  if (c->value == 1) {
    RGBForeColor(IsControlActive(c) ? kAccent : kInactiveInk);
    Rect in = box;
    InsetRect(in, 3, 3);
    if (radio) {
      PaintOval(in);
    } else {
      // The 2 by 2 pen hangs below and to the right of its path, so the tick's points are pulled
      // in by up to 2 pixels to stay within the inset box.
      PenSize(2, 2);
      MoveTo(in.left, (in.top + in.bottom) / 2);
      LineTo((in.left + in.right) / 2 - 1, in.bottom - 2);
      LineTo(in.right - 2, in.top);
      PenNormal();
    }
  } else if (c->value == 2) {  // mixed
    RGBForeColor(Ink(c));
    MoveTo(box.left + 3, (box.top + box.bottom) / 2);
    LineTo(box.right - 4, (box.top + box.bottom) / 2);
  }
  Rect text = r;
  text.left = int16_t(box.right + 4);
  Label(c, c->title, text, 0);
}

// Paints a framed button with a small triangle. up also means left when vertical is false, and lit
// marks the pressed state.
void DrawArrow(const Rect& r, bool up, bool vertical, bool lit) {
  RGBForeColor(lit ? kAccent : kFace);
  PaintRect(r);
  RGBForeColor(kEdge);
  FrameRect(r);
  RGBForeColor(kInk);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four strokes of 7, 5, 3 and 1 pixels form the triangle, the widest first and the tip last.
  // Pointing up they lie at cy + 1, cy, cy - 1 and cy - 2; pointing down they run from cy - 1 to
  // cy + 2.
  for (int i = 0; i < 4; ++i) {
    int d = up ? -i : i;
    if (vertical) {
      MoveTo(cx - (3 - i), cy + d - (up ? -1 : 1));
      LineTo(cx + (3 - i), cy + d - (up ? -1 : 1));
    } else {
      MoveTo(cx + d - (up ? -1 : 1), cy - (3 - i));
      LineTo(cx + d - (up ? -1 : 1), cy + (3 - i));
    }
  }
}

void DrawScrollBar(ControlRef c) {
  Rect r = c->bounds;
  // Orientation is not stored but read from the shape; a square bar counts as vertical.
  bool vertical = Height(r) >= Width(r);
  int len = vertical ? Height(r) : Width(r);
  int thick = vertical ? Width(r) : Height(r);
  // Capping the arrows at half the length keeps them from overlapping in a very short bar, and so
  // keeps the track from getting a negative length.
  int arrow = std::min(thick, len / 2);
  RGBForeColor(kFaceDark);
  PaintRect(r);
  RGBForeColor(kEdge);
  FrameRect(r);
  Rect a1 =
      vertical ? MakeRect(r.left, r.top, r.right, r.top + arrow) : MakeRect(r.left, r.top, r.left + arrow, r.bottom);
  Rect a2 = vertical ? MakeRect(r.left, r.bottom - arrow, r.right, r.bottom)
                     : MakeRect(r.right - arrow, r.top, r.right, r.bottom);
  DrawArrow(a1, true, vertical, c->hilite == kControlUpButtonPart);
  DrawArrow(a2, false, vertical, c->hilite == kControlDownButtonPart);
  int span = c->maximum - c->minimum;
  // Without a range, or when inactive, the bar shows its arrows and track but no thumb. This
  // return also protects the division by span below.
  if (span <= 0 || !IsControlActive(c)) return;
  int track = len - 2 * arrow;
  // The thumb's share of the track is the visible part of the whole content, at least 16 pixels,
  // then cut down to the track if that is shorter. For a bar 200 long and 15 thick, range 0 to 100
  // and view size 10, the track is 170 and 170 * 10 / 110 = 15 becomes 16. At value 50 the thumb
  // starts at 15 + 154 * 50 / 100 = 92. The 64-bit products keep large ranges from overflowing.
  int thumb = c->viewSize > 0 ? std::max(16, int(int64_t(track) * c->viewSize / (span + c->viewSize))) : 16;
  thumb = std::min(thumb, track);
  int pos = arrow + int(int64_t(track - thumb) * (c->value - c->minimum) / span);
  Rect t = vertical ? MakeRect(r.left + 2, r.top + pos, r.right - 2, r.top + pos + thumb)
                    : MakeRect(r.left + pos, r.top + 2, r.left + pos + thumb, r.bottom - 2);
  RGBForeColor(c->hilite == kControlIndicatorPart ? kAccent : kEdge);
  PaintRoundRect(t, 6, 6);
}

void DrawEditText(ControlRef c) {
  Rect r = c->bounds;
  RGBForeColor(kWhite);
  PaintRect(r);
  // The accent ring, selection and caret need all three: the window's focus on this control, an
  // active control and a highlighted window. A field in a background window keeps its focus but
  // shows none of them.
  bool focused = c->window->focus == c && IsControlActive(c) && c->window->hilited;
  RGBForeColor(focused ? kAccent : kEdge);
  if (focused) {
    Rect ring = r;
    InsetRect(ring, -2, -2);
    PenSize(2, 2);
    FrameRect(ring);
    PenNormal();
  }
  FrameRect(r);
  // One asterisk stands for each character, not each byte, so selStart and selEnd index the masked
  // string just as they do the real text.
  std::string shown = c->password ? std::string(Utf8Length(c->text), '*') : c->text;
  // Width of the first chars characters. Bytes of the form 10xxxxxx continue a UTF-8 character and
  // are taken along with it: five characters of "12a3é" are six bytes. A count past the end
  // measures the entire string.
  auto prefixWidth = [&](int chars) {
    size_t b = 0;
    for (int n = 0; b < shown.size() && n < chars; ++n) {
      ++b;
      while (b < shown.size() && (static_cast<unsigned char>(shown[b]) & 0xC0) == 0x80) ++b;
    }
    return LabelWidth(shown.substr(0, b));
  };
  // The selection goes down before the text so that the letters stay visible on top, and is cut to
  // the bounds when the selected text is wider than the field.
  if (focused && c->selStart != c->selEnd) {
    Rect sel =
        MakeRect(r.left + 3 + prefixWidth(c->selStart), r.top + 2, r.left + 3 + prefixWidth(c->selEnd), r.bottom - 2);
    RGBForeColor(RGBColor{0xB4B4, 0xD2D2, 0xFFFF});
    PaintRect(SectRect(sel, r));
  }
  Rect text = r;
  // This 1 and the 2 that Label adds on the left make the 3 pixels from which the selection and
  // caret are measured; change them together.
  text.left = int16_t(text.left + 1);
  Label(c, shown, text, 0);
  if (focused && c->selStart == c->selEnd) {
    int x = r.left + 3 + prefixWidth(c->selStart);
    RGBForeColor(kInk);
    MoveTo(x, r.top + 3);
    LineTo(x, r.bottom - 4);
  }
}

void DrawPopup(ControlRef c) {
  Rect r = c->bounds;
  RGBForeColor(kFace);
  PaintRoundRect(r, 8, 8);
  RGBForeColor(kEdge);
  FrameRoundRect(r, 8, 8);
  // The control's value is the item number in the menu. Without a menu the item text is empty and
  // the face is still drawn.
  std::string item = c->menu ? GetMenuItemText(c->menu, int16_t(c->value)) : std::string();
  Rect text = r;
  text.left = int16_t(text.left + 6);
  if (!c->title.empty()) {
    Label(c, c->title, text, 0);
    // A title pushes the item text right by its own width plus a gap of 8.
    text.left = int16_t(text.left + LabelWidth(c->title) + 8);
  }
  Label(c, item, text, 0);
  int cx = r.right - 12, cy = (r.top + r.bottom) / 2;
  RGBForeColor(Ink(c));
  for (int i = 0; i < 4; ++i) {
    MoveTo(cx - 3 + i, cy - 1 + i);
    LineTo(cx + 3 - i, cy - 1 + i);
  }
}

void DrawList(ControlRef c) {
  ListData* d = c->list;
  Rect r = c->bounds;
  RGBForeColor(kWhite);
  PaintRect(r);
  // Whole visible rows or the rows left after topRow, whichever is fewer. With 8 rows, 5 visible
  // and topRow 3, all 5 are drawn.
  int rows = std::min<int>(LVisibleRows(c), int(d->rows.size()) - d->topRow);
  for (int i = 0; i < rows; ++i)
    for (int h = 0; h < d->columns; ++h) {
      Cell cell{int16_t(d->topRow + i), int16_t(h)};
      Rect cr = LCellRect(cell, c);
      bool sel = d->selected[cell.v][h];
      // A drawing procedure takes over the cell completely, including the selected look; no
      // background or text is added for it.
      if (d->drawProc) {
        d->drawProc(c, cell, cr, sel);
        continue;
      }
      if (sel) {
        RGBForeColor(IsControlActive(c) ? kAccent : kFaceDark);
        PaintRect(cr);
      }
      RGBForeColor(sel && IsControlActive(c) ? kWhite : Ink(c));
      DrawLabel(d->rows[cell.v][h], cr.left + 4, cr.bottom - 4);
    }
  // The frame comes last so that it lies over whatever the cells painted at the edges.
  RGBForeColor(c->window->focus == c && c->window->hilited ? kAccent : kEdge);
  FrameRect(r);
}

void DrawControlBody(ControlRef c) {
  switch (c->kind) {
    case ControlKind::PushButton: DrawButton(c); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: DrawMark(c); break;
    case ControlKind::ScrollBar: DrawScrollBar(c); break;
    case ControlKind::PopupButton: DrawPopup(c); break;
    case ControlKind::StaticText: Label(c, c->text, c->bounds, 0); break;
    case ControlKind::EditText: DrawEditText(c); break;
    case ControlKind::LittleArrows: {
      Rect r = c->bounds;
      int mid = (r.top + r.bottom) / 2;
      // The two halves share the part codes of a scroll bar's arrows, so hilite lights the pressed
      // half.
      DrawArrow(MakeRect(r.left, r.top, r.right, mid), true, true, c->hilite == kControlUpButtonPart);
      DrawArrow(MakeRect(r.left, mid, r.right, r.bottom), false, true, c->hilite == kControlDownButtonPart);
      break;
    }
    case ControlKind::ProgressBar: {
      Rect r = c->bounds;
      RGBForeColor(kFaceDark);
      PaintRoundRect(r, 6, 6);
      int span = c->maximum - c->minimum;
      if (span > 0 && !c->indeterminate) {
        Rect done = r;
        // The filled width is proportional to the value: 200 pixels wide, range 0 to 50 and value
        // 20 give 80. At the minimum the rectangle is empty and is skipped.
        done.right = int16_t(r.left + int64_t(Width(r)) * (c->value - c->minimum) / span);
        RGBForeColor(kAccent);
        if (!EmptyRect(done)) PaintRoundRect(done, 6, 6);
      } else if (c->indeterminate) {
        FillRoundRect(r, 6, 6, kGrayPattern);
      }
      RGBForeColor(kEdge);
      FrameRoundRect(r, 6, 6);
      break;
    }
    case ControlKind::ListBox: DrawList(c); break;
    case ControlKind::UserPane:
      if (c->drawProc) c->drawProc(c, 0);
      break;
    case ControlKind::GroupBox: {
      Rect r = c->bounds;
      Rect frame = r;
      // With a title the frame starts 8 pixels lower, at the middle of the 16-pixel title band.
      // The face-coloured patch painted below then breaks the frame line behind the text.
      frame.top = int16_t(r.top + (c->title.empty() ? 0 : 8));
      RGBForeColor(c->groupPrimary ? kEdge : kFaceDark);
      FrameRoundRect(frame, 6, 6);
      if (!c->title.empty()) {
        Rect t = MakeRect(r.left + 8, r.top, r.left + 12 + LabelWidth(c->title), r.top + 16);
        RGBForeColor(kFace);
        PaintRect(t);
        Label(c, c->title, t, 0);
      }
      break;
    }
    case ControlKind::Separator: {
      Rect r = c->bounds;
      RGBForeColor(kEdge);
      if (Width(r) >= Height(r)) {
        MoveTo(r.left, (r.top + r.bottom) / 2);
        // The pen also paints the pixel at its end point, so the line stops one short of the right
        // edge.
        LineTo(r.right - 1, (r.top + r.bottom) / 2);
      } else {
        MoveTo((r.left + r.right) / 2, r.top);
        LineTo((r.left + r.right) / 2, r.bottom - 1);
      }
      break;
    }
    case ControlKind::Root: break;
  }
}

}  // namespace

// Draws at once into the window's port and leaves its pen and colours as they were. c itself must
// not be null; a control without a window or port is skipped.
void DrawControlNow(ControlRef c) {
  if (!c->window || !c->window->port) return;
  PortSaver saver(c->window->port);
  PenState pen;
  GetPenState(&pen);
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  // The body assumes a plain one-pixel pen, which the program may have changed in this port.
  PenNormal();
  DrawControlBody(c);
  // Restored while saver still holds the port, since it is destroyed after these lines.
  SetPenState(pen);
  RGBForeColor(fore);
  RGBBackColor(back);
}

}  // namespace tb
