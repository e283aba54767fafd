// The stave-instrument pop-up (see stave_instrument_menu.h).
#include "score/editor/stave_instrument_menu.h"

#include <algorithm>
#include <string>

#include "platform/utf8.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/editor/editor_calls.h"
#include "score/editor/score_window_input.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "score/render/instrument_buttons.h"

// Builds the pop-up for one instrument button, runs it, and turns the chosen item into a stave
// move. The choice travels as a 0-based index in an event block through MenuSelected to
// HandleStInstMenu, which takes the button from menuicon and not from the block, so menuicon must
// already name the button that was clicked. The menu handle is non-null only while the pop-up
// runs, and MenuSelected compares against it.
tb::MenuRef stinstMenu = nullptr;

namespace {

// menuicon counts the instrument buttons from this number.

constexpr int16_t kStaveInstrumentMenuId = 1;
constexpr short kMsgMenuTitle = 722, kMsgStave = 376, kMsgStaveGap = 615, kMsgNewStave = 621, kMsgInstSetup = 765;
constexpr char kDiamondMark = 19;
constexpr int kTextUnits = 256;

std::string text(short id) {
  char16_t buffer[kTextUnits] = {};
  UniLoadString(0, id, buffer, kTextUnits);
  return Utf8_FromUtf16(buffer);
}

// Appends an item whose text is shown as it is (a name "-" is no
// separator).
void appendLiteral(tb::MenuRef menu, const std::string& label) {
  tb::AppendMenuItemText(menu, "x");
  tb::SetMenuItemText(menu, tb::CountMenuItems(menu), label);
}

// The stave item's label: the channel's instrument name, or "Stave" and
// its number.
std::string staveLabel(int channel) {
  const char16_t* name = StaveInstrument[channel];
  // The search stops at the array's end, so a name that fills it without a terminator is still
  // read within bounds.
  const std::u16string_view given(name, std::find(name, name + kInstrumentNameUnits, u'\0') - name);
  if (!given.empty()) return Utf8_FromUtf16(given);
  return text(kMsgStave) + text(kMsgStaveGap) + std::to_string(channel);
}

}  // namespace

bool MenuSelected(event_pollblock* block, tb::MenuRef lastOpened) {
  if (!stinstMenu || lastOpened != stinstMenu) return false;
  return HandleStInstMenu(block, nullptr);
}

bool HandleStInstMenu(event_pollblock* block, void*) {
  if (!block) return false;
  const int button = menuicon - kFirstInstrumentIcon;
  // With numStaves 4, indexes 0 to 2 are channels 1 to 3 and index 3 asks for a new stave, passed
  // on as channel 4.
  const intptr_t index = block->word[1];
  // The items stand for the channels 1 to numStaves - 1 and one past them.
  if (button < 0 || button >= kInstrumentButtons || index < 0 || index >= openScan.numStaves) return false;
  // The undo state is taken before the move changes anything; choosing the button's own channel
  // moves nothing but still takes this step.
  updateUndoBuffer();
  shiftStaveChannels(buttstave[button], int(index) + 1);
  Window_ForceWholeRedraw(outputWin);
  currUndoStored = false;
  noadjust = true;
  return true;
}

void popUpStaveInstrumentMenu(int button, int x, int y) {
  if (button < 0 || button >= kInstrumentButtons || button >= ninstbutts) return;
  // A menu left from an earlier call goes first, because the new one reuses its ID.
  if (stinstMenu) {
    tb::DeleteMenu(tb::GetMenuID(stinstMenu));
    tb::DisposeMenu(stinstMenu);
  }
  stinstMenu = tb::NewMenu(kStaveInstrumentMenuId, text(kMsgMenuTitle));
  const int n = std::clamp<int>(openScan.numStaves, 1, kPageTableColumns);
  for (int i = 1; i < n; ++i) appendLiteral(stinstMenu, staveLabel(i));
  appendLiteral(stinstMenu, text(kMsgNewStave));
  appendLiteral(stinstMenu, text(kMsgInstSetup));
  const int marked = buttstave[button];
  if (marked >= 1 && marked < n) tb::SetItemMark(stinstMenu, static_cast<int16_t>(marked), kDiamondMark);
  // The buttons of the same system directly before and after this one
  // need channels of their own on either side.
  const int buttons = std::clamp<int>(ninstbutts, 0, kInstrumentButtons);
  int before = 0, after = 0;
  while (button - before - 1 >= 0 && buttgroup[button - before - 1] == buttgroup[button]) ++before;
  while (button + after + 1 < buttons && buttgroup[button + after + 1] == buttgroup[button]) ++after;
  // Channel l needs at least `before` channels below it and `after` above it. With n 6, before 1
  // and after 2, channels 1, 4 and 5 are disabled and 2 and 3 stay; the marked channel is never
  // disabled.
  for (int l = 1; l < n; ++l)
    if (l != marked && (l - 1 < before || n - l - 1 < after)) tb::DisableMenuItem(stinstMenu, static_cast<int16_t>(l));
  Window_ForceWholeRedraw(outputWin);
  UpdateWindow(outputWin);
  const ScoreMenuChoice choice = Editor_Calls().popUpScoreMenu(stinstMenu, x, y, {});
  // Items count from 1: channels end at n - 1, the new stave is n and the set-up n + 1. A result
  // from no item or another menu matches neither branch.
  if (choice.menu == kStaveInstrumentMenuId && choice.item == n + 1) {
    Editor_Calls().openInstrumentSetup(buttstave[button]);
  } else if (choice.menu == kStaveInstrumentMenuId && choice.item >= 1) {
    event_pollblock block;
    block.word[1] = choice.item - 1;
    block.word[2] = -1;
    MenuSelected(&block, stinstMenu);
  }
  tb::DisposeMenu(stinstMenu);
  stinstMenu = nullptr;
}
