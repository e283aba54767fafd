// The rhythm-error list and its window (see rhythm_errors.h).
#include "score/doc/record_fields.h"
#include "score/editor/rhythm_errors.h"

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/editor/apply_edits.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/object_visibility.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

BadTimingPos g_BadBarList[kMaxBadBars];
int32_t g_NBadBars = 0;
// In this file only RedrawRhythmError raises this count, since it depends on the window's height;
// refreshBadBars can just lower it.
int32_t g_NBadBarsDrawn = 0;
int32_t g_CurrentBadBar = -1;

void ResetBadBars() {
  g_NBadBarsDrawn = 0;
  g_NBadBars = 0;
  g_CurrentBadBar = -1;
}

bool currentBadBar(int stave, int offset) {
  // The pick must lie within the rows shown and also within the array, because both are plain
  // globals that other code can set.
  if (g_CurrentBadBar < 0 || g_CurrentBadBar >= g_NBadBarsDrawn || g_CurrentBadBar >= kMaxBadBars) return false;
  const BadTimingPos& e = g_BadBarList[g_CurrentBadBar];
  return e.stave == stave && e.offset == offset;
}

void pickBadBar(int entry) {
  if (entry < 0 || entry >= g_NBadBarsDrawn || entry >= kMaxBadBars) {
    g_CurrentBadBar = -1;
  } else {
    g_CurrentBadBar = entry;
    const BadTimingPos& e = g_BadBarList[entry];
    const int barline = getrectn(e.stave, e.offset);
    if (barline >= 0) ensureObjectVisible(barline, false, nullptr);
  }
  // Redrawn even when the pick is dropped, so that the solid frame of the bar picked before
  // disappears.
  Window_ForceWholeRedraw(outputWin);
}

namespace {

constexpr short kMsgBadBarRow = 4995;   // "System %d, bar %d, stave %d"
constexpr short kMsgNoBadBars = 4996;   // the list is empty
constexpr int kRowTextLeft = 6;         // pixels
constexpr int kRowTextBaseline = 12;    // pixels below a row's top
constexpr int kRowTextSize = 11;        // points
constexpr int kTextUnits = 128;
constexpr int kBackground = 0, kInk = 7;

bool isBarlineKind(const uint8_t* r) { return r && recordKind(r) == kBlockBarline; }

// The rhythm-error window's text font; 0 when it is not installed.
int rowFont() {
  // A Pascal string: the first byte, 9, is the length of the name. The hex escape ends there
  // because H is not a hex digit.
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  return GetFontFromPString(kHelvetica);
}

// The picked bar's first object becomes the single selection and is shown.
void selectBarStart(int n) {
  if (nedmults > 0) redrawMultStaves();
  // Has to run while the editcrect values still describe the old selection; the later
  // drawObjectSel call uses the same four variables for the new object.
  if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  if (!loadDrawnObject(n)) return;
  editrectn = n;
  selectAllNotesInChord();
  highlightDrawnBox(n);
  const DrawnEntry& e = drawndata[n];
  if (e.stave >= 0 && e.stave < kDrawnStaveSlots) editstave = e.stave;
  drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  ensureObjectVisible(n, false, nullptr);
  Editor_Calls().setOrvKeypad();
}

}  // namespace

void refreshBadBars() {
  int bars = 0, bad = 0;
  bool hasTimeSig = false;
  const bool wasBlank = BlankDraw;
  BlankDraw = true;  // the check measures; the score window draws its marks itself
  reportBadTiming(true, &bars, &bad, &hasTimeSig, -1, g_BadBarList);
  // Puts back the earlier value instead of false, so a caller that was already measuring without
  // drawing stays in that mode.
  BlankDraw = wasBlank;
  g_NBadBars = std::clamp(bad, 0, kMaxBadBars);
  // With five rows shown and three bad bars left, this becomes 3. If the bars increase, the new
  // ones count as shown only after the window is redrawn. The pick is kept by position, so it may
  // then mean another bar.
  g_NBadBarsDrawn = std::min(g_NBadBarsDrawn, g_NBadBars);
  if (g_CurrentBadBar >= g_NBadBarsDrawn) g_CurrentBadBar = -1;
}

// The test above the first row is needed because integer division rounds towards zero: y = 2 would
// give -2 / 16 = 0, the first row. Rows start at 4, so 4 to 19 is row 0 and 20 is row 1.
int badBarRowAt(int y) { return y < kBadBarRowTop ? -1 : (y - kBadBarRowTop) / kBadBarRowHeight; }

int firstObjectOfBadBar(int entry) {
  if (entry < 0 || entry >= g_NBadBars || entry >= kMaxBadBars) return -1;
  const BadTimingPos& bar = g_BadBarList[entry];
  // The bar starts after the last barline of its stave before the one
  // that closes it.
  int start = -1;
  // Works by record offset, so the order of the drawn index does not matter. For a bar closed at
  // offset 15 with an earlier barline at 6, start becomes 6 and the second pass takes the lowest
  // offset between them. In a stave's first bar start stays -1, which lets offset 0 qualify.
  for (int n = 0; n < ndrawndata; ++n) {
    const DrawnEntry& e = drawndata[n];
    if (e.channel == bar.stave && e.offset < bar.offset && isBarlineKind(drawn_records::recordAt(n)))
      start = std::max(start, static_cast<int>(e.offset));
  }
  int first = -1;
  for (int n = 0; n < ndrawndata; ++n) {
    const DrawnEntry& e = drawndata[n];
    if (e.channel != bar.stave || e.offset <= start || e.offset >= bar.offset || !drawn_records::recordAt(n)) continue;
    if (first < 0 || e.offset < drawndata[first].offset) first = n;
  }
  return first >= 0 ? first : getrectn(bar.stave, bar.offset);
}

bool rhythmErrorClicked(event_pollblock* block) {
  if (!block) return false;
  // The block holds the pointer's y negated.
  const int row = badBarRowAt(-static_cast<int>(block->word[2]));
  if (row < 0 || row >= g_NBadBarsDrawn || row >= kMaxBadBars) return false;
  g_CurrentBadBar = row;
  const int first = firstObjectOfBadBar(row);
  // When editing is locked the row is still picked and highlighted, but the selection is left as
  // it was.
  if (first >= 0 && !uneditable) selectBarStart(first);
  Window_ForceWholeRedraw(rhythmerrorWin);
  Window_ForceWholeRedraw(outputWin);
  return true;
}

void RedrawRhythmError(int x, int y) {
  refreshBadBars();
  int rows = 0;
  if (!IsNoWindow(rhythmerrorWin)) {
    RECT client{};
    GetClientRect(rhythmerrorWin, &client);
    // Only whole rows count: a height of 60 gives (60 - 4) / 16 = 3. A window lower than the top
    // margin gives 0 and not a negative count.
    rows = std::max(0, (client.bottom - client.top - kBadBarRowTop) / kBadBarRowHeight);
  }
  g_NBadBarsDrawn = std::min(g_NBadBars, rows);
  if (g_CurrentBadBar >= g_NBadBarsDrawn) g_CurrentBadBar = -1;

  Wimp_SetColour(kBackground);
  GFX_RectangleFill(x, y, 14000, -14000);
  const int font = rowFont();
  // The row count and the pick are already up to date here, so clicks still find their rows when
  // the font is missing.
  if (font == 0) return;
  Font_SetFont(font, 0, kRowTextSize);
  char16_t format[kTextUnits] = {}, text[kTextUnits] = {};
  if (g_NBadBars == 0) {
    UniLoadString(0, kMsgNoBadBars, text, kTextUnits);
    Wimp_SetColour(kInk);
    Font_TextOut(x + kRowTextLeft, kBadBarRowTop + kRowTextBaseline - y, text);
    return;
  }
  UniLoadString(0, kMsgBadBarRow, format, kTextUnits);
  for (int i = 0; i < g_NBadBarsDrawn; ++i) {
    const BadTimingPos& e = g_BadBarList[i];
    const int top = kBadBarRowTop + i * kBadBarRowHeight;
    if (i == g_CurrentBadBar) {
      Wimp_SetColour(HCol1);
      // Filled before the text so that it does not cover it. The fill's y grows upward and the
      // text's downward, hence y - top here and top - y below.
      GFX_RectangleFill(x, y - top, 14000, -kBadBarRowHeight);
    }
    // System and bar count from 0 in the list and are shown from 1, while stave is a channel
    // number that already starts at 1: system 0, bar 1, stave 3 reads "System 1, bar 2, stave 3".
    _Uni_sprintf(text, kTextUnits, format, e.system + 1, e.bar + 1, e.stave);
    Wimp_SetColour(kInk);
    Font_TextOut(x + kRowTextLeft, top + kRowTextBaseline - y, text);
  }
}
