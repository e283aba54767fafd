// List boxes (see control_list.h): rows of cells, selection, scrolling by
// the list's own vertical scroll bar, clicks and double clicks.
#include "platform/toolbox/control_list.h"

#include <algorithm>

#include "platform/toolbox/event_loop.h"

namespace tb {

namespace {

constexpr int kScrollBarWidth = 15;       // pixels
constexpr double kDoubleClickTime = 0.5;  // seconds

// The gate for the list calls below: it gives null for a dead handle or a control of another kind,
// and they then do nothing or answer an empty result. The handle is tested before it is
// dereferenced.
ListData* L(ListRef list) {
  return IsValidControlHandle(list) && list->kind == ControlKind::ListBox ? list->list : nullptr;
}

// The area left for cells beside the scroll bar. It reads list->list unchecked, so call it after L
// has accepted the list.
Rect View(ListRef list) {
  Rect v = list->bounds;
  if (list->list->hasVScroll) v.right = int16_t(v.right - kScrollBarWidth);
  return v;
}

void SyncScrollBar(ListRef list) {
  ListData* d = L(list);
  if (!d || !d->scrollBar) return;
  // The bar's value is the index of the top row, so its maximum is the last topRow that still
  // fills the view: 8 rows with 5 visible give 3. The maximum is set before the value because a
  // control's value is clamped to its range.
  int maxTop = std::max(0, int(d->rows.size()) - LVisibleRows(list));
  SetControlMaximum(d->scrollBar, maxTop);
  SetControlViewSize(d->scrollBar, LVisibleRows(list));
  SetControlValue(d->scrollBar, d->topRow);
}

void ScrollAction(ControlRef bar, ControlPartCode part) {
  auto owner = reinterpret_cast<ListRef>(GetControlReference(bar));
  ListData* d = L(owner);
  if (!d) return;
  // A page is one row less than the view, so that a row of the old view stays in sight: 4 when 5
  // rows show. It is at least 1, or a one-row list could not page.
  int page = std::max(1, LVisibleRows(owner) - 1);
  switch (part) {
    case kControlUpButtonPart: LScroll(-1, owner); break;
    case kControlDownButtonPart: LScroll(1, owner); break;
    case kControlPageUpPart: LScroll(-page, owner); break;
    case kControlPageDownPart: LScroll(page, owner); break;
    // Dragging has already changed the bar's value, so the difference from topRow is the distance
    // to scroll.
    case kControlIndicatorPart: LScroll(GetControlValue(bar) - d->topRow, owner); break;
    default: break;
  }
}

void Inval(ListRef list) { InvalWindowRect(list->window, list->bounds); }

}  // namespace

// Builds the list on a user pane and turns it into a list box. kind and list have to be set before
// SyncScrollBar, because L rejects the control otherwise. If the scroll bar can't be created the
// call still succeeds, and its strip stays reserved because hasVScroll is set.
OSStatus CreateListBoxControl(WindowRef w, const Rect& r, int columns, int cellHeight, bool hasVScroll, ListRef* out) {
  OSStatus s = CreateUserPaneControl(w, r, 0, out);
  if (s != noErr) return s;
  ListRef list = *out;
  list->kind = ControlKind::ListBox;
  list->list = new ListData;
  // At least one column and a positive cell height: both are divisors in the layout and click
  // code.
  list->list->columns = std::max(1, columns);
  list->list->cellHeight = cellHeight > 0 ? cellHeight : 16;
  list->list->hasVScroll = hasVScroll;
  if (hasVScroll) {
    Rect bar = MakeRect(r.right - kScrollBarWidth, r.top, r.right, r.bottom);
    ControlRef sb = nullptr;
    if (CreateScrollBarControl(w, bar, 0, 0, 0, 0, true, ScrollAction, &sb) == noErr) {
      // The reference is how ScrollAction finds its way from the bar back to the list.
      SetControlReference(sb, reinterpret_cast<intptr_t>(list));
      EmbedControl(sb, list);
      list->list->scrollBar = sb;
    }
  }
  SyncScrollBar(list);
  return noErr;
}

// afterRow is the index the first new row receives, so existing rows from there on move down. It
// is clamped: a negative one inserts at the top, one past the end appends. Answers -1 when nothing
// was added.
int LAddRow(int count, int afterRow, ListRef list) {
  ListData* d = L(list);
  if (!d || count <= 0) return -1;
  int at = std::clamp(afterRow, 0, int(d->rows.size()));
  d->rows.insert(d->rows.begin() + at, count, std::vector<std::string>(d->columns));
  // selected must keep the same shape as rows, since one validity check covers both.
  d->selected.insert(d->selected.begin() + at, count, std::vector<bool>(d->columns, false));
  SyncScrollBar(list);
  Inval(list);
  return at;
}

void LDelRow(int count, int fromRow, ListRef list) {
  ListData* d = L(list);
  if (!d) return;
  if (count == 0) {
    d->rows.clear();
    d->selected.clear();
  } else {
    int a = std::clamp(fromRow, 0, int(d->rows.size()));
    // The range is cut to the rows that exist: 5 rows from row 6 of 8 delete two. A negative count
    // deletes nothing.
    int b = std::clamp(fromRow + count, a, int(d->rows.size()));
    d->rows.erase(d->rows.begin() + a, d->rows.begin() + b);
    d->selected.erase(d->selected.begin() + a, d->selected.begin() + b);
  }
  // A shorter list may no longer reach down to the old top row, so it is pulled back before the
  // bar is updated.
  d->topRow = std::clamp(d->topRow, 0, std::max(0, int(d->rows.size()) - LVisibleRows(list)));
  SyncScrollBar(list);
  Inval(list);
}

int LRowCount(ListRef list) {
  ListData* d = L(list);
  return d ? int(d->rows.size()) : 0;
}

// Accepts a null d, so callers can pass the result of L straight in.
static bool Valid(ListData* d, Cell c) {
  return d && c.v >= 0 && c.v < int(d->rows.size()) && c.h >= 0 && c.h < d->columns;
}

void LSetCell(const std::string& text, Cell cell, ListRef list) {
  ListData* d = L(list);
  if (!Valid(d, cell)) return;
  d->rows[cell.v][cell.h] = text;
  Inval(list);
}

std::string LGetCell(Cell cell, ListRef list) {
  ListData* d = L(list);
  return Valid(d, cell) ? d->rows[cell.v][cell.h] : std::string();
}

void LSetSelect(bool select, Cell cell, ListRef list) {
  ListData* d = L(list);
  if (!Valid(d, cell)) return;
  // In a single-selection list the old selection is cleared first; deselecting touches just the
  // given cell.
  if (select && d->onlyOne)
    for (auto& row : d->selected) std::fill(row.begin(), row.end(), false);
  d->selected[cell.v][cell.h] = select;
  Inval(list);
}

// With next false this tests the given cell and leaves it unchanged. With next true the search
// includes the starting cell and writes the hit back, so to find the following one add 1 to h
// first; an h beyond the last column carries on in the next row.
bool LGetSelect(bool next, Cell* cell, ListRef list) {
  ListData* d = L(list);
  if (!d || !cell) return false;
  int startV = next ? std::max<int>(0, cell->v) : cell->v;
  int startH = next ? std::max<int>(0, cell->h) : cell->h;
  if (!next) return Valid(d, *cell) && d->selected[cell->v][cell->h];
  for (int v = startV; v < int(d->rows.size()); ++v)
    for (int h = (v == startV ? startH : 0); h < d->columns; ++h)
      if (d->selected[v][h]) {
        *cell = Cell{int16_t(v), int16_t(h)};
        return true;
      }
  return false;
}

bool LIsSelected(Cell cell, ListRef list) {
  ListData* d = L(list);
  return Valid(d, cell) && d->selected[cell.v][cell.h];
}

int LVisibleRows(ListRef list) {
  ListData* d = L(list);
  if (!d) return 0;
  // Counts whole rows: heights of 100 and 110 both give 5 with 20-pixel cells. It is at least 1
  // even when the list is lower than one cell.
  return std::max(1, Height(list->bounds) / d->cellHeight);
}

// Moves by a relative number of rows and stops at either end. With 8 rows, 5 visible and topRow 2,
// a request for 4 moves by 1. When nothing changes there is no redraw.
void LScroll(int rows, ListRef list) {
  ListData* d = L(list);
  if (!d) return;
  int maxTop = std::max(0, int(d->rows.size()) - LVisibleRows(list));
  int top = std::clamp(d->topRow + rows, 0, maxTop);
  if (top == d->topRow) return;
  d->topRow = top;
  SyncScrollBar(list);
  Inval(list);
}

void LAutoScroll(ListRef list) {
  ListData* d = L(list);
  Cell c{0, 0};
  if (!d || !LGetSelect(true, &c, list)) return;
  // Scrolls as little as possible: a row above the view becomes the top one, a row below it the
  // last one. Row 6 with topRow 0 and 5 visible scrolls by 6 - 4 = 2.
  if (c.v < d->topRow)
    LScroll(c.v - d->topRow, list);
  else if (c.v >= d->topRow + LVisibleRows(list))
    LScroll(c.v - (d->topRow + LVisibleRows(list) - 1), list);
}

void LSetDrawingMode(bool draw, ListRef list) {
  if (draw && L(list)) Inval(list);
}

// A null proc brings back the built-in text drawing. Nothing is invalidated here, so follow with
// LDraw to see the change.
void LSetDrawProc(ListDrawProcPtr proc, ListRef list) {
  if (ListData* d = L(list)) d->drawProc = proc;
}

Rect LCellRect(Cell cell, ListRef list) {
  ListData* d = L(list);
  if (!Valid(d, cell)) return Rect{};
  int row = cell.v - d->topRow;
  if (row < 0 || row >= LVisibleRows(list)) return Rect{};
  Rect v = View(list);
  // Columns share the width equally and the remainder stays unused at the right: 185 pixels in 3
  // columns make 61 each, with 2 left over.
  int colWidth = Width(v) / d->columns;
  int top = v.top + row * d->cellHeight;
  return MakeRect(v.left + cell.h * colWidth, top, v.left + (cell.h + 1) * colWidth,
                  std::min<int>(top + d->cellHeight, v.bottom));
}

void LDraw(Cell, ListRef list) {
  if (L(list)) Inval(list);
}

bool LClick(Point local, uint32_t modifiers, ListRef list) {
  ListData* d = L(list);
  if (!d) return false;
  Rect v = View(list);
  if (!PtInRect(local, v)) return false;
  int row = d->topRow + (local.v - v.top) / d->cellHeight;
  // A click in the leftover pixels at the right would give one column too many, so it is limited
  // to the last one below. The divisor is kept at 1 or more for a view narrower than its column
  // count.
  int col = (local.h - v.left) / std::max(1, Width(v) / d->columns);
  Cell cell{int16_t(row), int16_t(std::min(col, d->columns - 1))};
  if (!Valid(d, cell)) return false;
  double now = GetCurrentEventTime();
  bool dbl = cell == d->lastClick && now - d->lastClickTime < kDoubleClickTime;
  // Command toggles a cell where several may be selected; in a single-selection list it selects
  // like a plain click.
  if ((modifiers & cmdKey) && !d->onlyOne)
    LSetSelect(!LIsSelected(cell, list), cell, list);
  else
    LSetSelect(true, cell, list);
  // A double click forgets the cell, so a quick third click starts a new pair and is not reported
  // as another double.
  d->lastClick = dbl ? Cell{-1, -1} : cell;
  d->lastClickTime = dbl ? -1 : now;
  return dbl;
}

}  // namespace tb
