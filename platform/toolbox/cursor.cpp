// Cursors from the theme and from CURS resources, and the beep.
#include "platform/toolbox/cursor.h"

#include <atomic>
#include <mutex>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/dialog_tokens.h"

namespace tb {

namespace {

// Holds the one current cursor for the whole program and turns CURS text blocks into cursor
// images. Setting, hiding or showing the cursor writes one shared state under its mutex and raises
// an atomic count, so a caller can poll the count and fetch the state only after it moves. Loading
// a resource only fills the caller's Cursor; SetCursor must follow to put it in use. Beeps are
// counted apart from all this.
struct CursorState {
  std::mutex mutex;
  ThemeCursor theme = ThemeCursor::Arrow;
  bool custom = false;
  Cursor cursor;
  int hidden = 0;
};

CursorState& C() {
  static CursorState c;
  return c;
}
std::atomic<uint64_t> g_changes{0};
std::atomic<int> g_beeps{0};

// Writes *out only after the whole block has passed, so a damaged one leaves the caller's cursor
// as it was. A null out just checks the block.
bool ParseCursor(const ResRawBlock& block, Cursor* out, std::string& error) {
  Cursor c;
  std::vector<ResToken> head;
  if (!TokenizeResLine(block.header, head, error)) return false;
  std::string hot = ResOption(head, "hot", "0,0");
  int h = 0, v = 0;
  size_t comma = hot.find(',');
  if (comma == std::string::npos || !ResNumber(hot.substr(0, comma), h) || !ResNumber(hot.substr(comma + 1), v) ||
      h < 0 || h > 15 || v < 0 || v > 15) {
    error = "hot= needs h,v within 0..15";
    return false;
  }
  // The text gives h first, Point takes v first: hot=3,5 is stored as Point{5, 3}.
  c.hotSpot = Point{int16_t(v), int16_t(h)};
  std::vector<std::string> rows;
  for (const auto& line : block.lines) {
    std::string row;
    for (char ch : line)
      if (ch != ' ' && ch != '\t') row += ch;
    if (!row.empty()) rows.push_back(row);
  }
  if (rows.size() != 16) {
    error = "needs 16 rows";
    return false;
  }
  for (int y = 0; y < 16; ++y) {
    if (rows[y].size() != 16) {
      error = "every row needs 16 pixels";
      return false;
    }
    for (int x = 0; x < 16; ++x) {
      uint16_t bit = uint16_t(0x8000 >> x);
      char ch = rows[y][x];
      if (ch == '#') {
        c.data[y] |= bit;
        c.mask[y] |= bit;
      } else if (ch == 'o') {
        c.mask[y] |= bit;
      } else if (ch != '.') {
        error = "pixels are #, o or .";
        return false;
      }
    }
  }
  if (out) *out = c;
  return true;
}

}  // namespace

void InitCursor() { SetThemeCursor(ThemeCursor::Arrow); }

void SetThemeCursor(ThemeCursor cursor) {
  std::lock_guard lock(C().mutex);
  // The custom flag must be tested too, because theme keeps its old value while a custom cursor is
  // up.
  if (!C().custom && C().theme == cursor) return;
  C().theme = cursor;
  C().custom = false;
  ++g_changes;
}

void SetCursor(const Cursor& cursor) {
  std::lock_guard lock(C().mutex);
  C().custom = true;
  C().cursor = cursor;
  ++g_changes;
}

bool GetCursor(int16_t resourceId, Cursor* cursor) {
  static bool registered =
      Res_RegisterBlockType("CURS", [](const ResRawBlock& b, std::string& e) { return ParseCursor(b, nullptr, e); });
  (void)registered;
  ResRawBlock block;
  if (!Res_GetBlock("CURS", resourceId, block)) return false;
  std::string error;
  return ParseCursor(block, cursor, error);
}

ThemeCursor CurrentThemeCursor(bool* custom, Cursor* cursorOut) {
  std::lock_guard lock(C().mutex);
  if (custom) *custom = C().custom;
  if (cursorOut) *cursorOut = C().cursor;
  return C().theme;
}

uint64_t CursorChangeCount() { return g_changes.load(); }
void HideCursor() {
  std::lock_guard lock(C().mutex);
  ++C().hidden;
  ++g_changes;
}
void ShowCursor() {
  std::lock_guard lock(C().mutex);
  // Surplus calls stop at 0; below it, the next HideCursor would not hide.
  if (C().hidden > 0) --C().hidden;
  ++g_changes;
}
bool CursorVisible() {
  std::lock_guard lock(C().mutex);
  return C().hidden == 0;
}

void SysBeep(int) {
  ++g_beeps;
  Alert_Beep();
}
int BeepCount() { return g_beeps.load(); }

}  // namespace tb
