// List boxes in the manner of the List Manager: a grid of text cells (rows
// by columns) inside a list box control, with a selection, a first visible
// row, a cell height and an optional drawing procedure of the program's
// own. A ListRef is the list box control itself.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/control.h"

namespace tb {

using ListRef = ControlRef;

struct Cell {
  int16_t v = 0;  // row
  int16_t h = 0;  // column
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Called to draw one cell: the list, the cell, its rectangle (local to the
// window) and whether it is selected. The port is current.
using ListDrawProcPtr = void (*)(ListRef list, Cell cell, const Rect& cellRect, bool selected);

struct ListData {
  int columns = 1;
  std::vector<std::vector<std::string>> rows;  // rows[v][h]
  std::vector<std::vector<bool>> selected;
  int topRow = 0;
  int cellHeight = 16;  // pixels
  bool hasVScroll = false;
  bool onlyOne = true;  // selecting one cell deselects the others
  ListDrawProcPtr drawProc = nullptr;
  ControlRef scrollBar = nullptr;
  double lastClickTime = -1;
  Cell lastClick{-1, -1};
};

// A list box control with the given columns and no rows.
OSStatus CreateListBoxControl(WindowRef w, const Rect& r, int columns, int cellHeight, bool hasVScroll, ListRef* out);
int LAddRow(int count, int afterRow, ListRef list);  // answers the first new row
void LDelRow(int count, int fromRow, ListRef list);  // count 0 deletes all
int LRowCount(ListRef list);
void LSetCell(const std::string& text, Cell cell, ListRef list);
std::string LGetCell(Cell cell, ListRef list);
void LSetSelect(bool select, Cell cell, ListRef list);
// The first selected cell at or after cell (row by row); false when none.
bool LGetSelect(bool next, Cell* cell, ListRef list);
bool LIsSelected(Cell cell, ListRef list);
void LScroll(int rows, ListRef list);
void LAutoScroll(ListRef list);  // scrolls the first selected cell into view
int LVisibleRows(ListRef list);
void LSetDrawingMode(bool draw, ListRef list);
void LSetDrawProc(ListDrawProcPtr proc, ListRef list);
Rect LCellRect(Cell cell, ListRef list);  // local rectangle, empty when hidden
void LDraw(Cell cell, ListRef list);
// A click at local point: selects the cell; true when it was a double
// click on the same cell.
bool LClick(Point local, uint32_t modifiers, ListRef list);

}  // namespace tb
