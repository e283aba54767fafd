// The stave-instrument pop-up (see stave_instrument_menu.h).
#include "score/editor/stave_instrument_menu.h"

#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/editor/score_window_input.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "score/render/instrument_buttons.h"

tb::MenuRef stinstMenu = nullptr;

namespace {

// menuicon counts the instrument buttons from this number.
constexpr int kFirstInstrumentIcon = 4;

}  // namespace

bool MenuSelected(event_pollblock* block, tb::MenuRef lastOpened) {
  if (!stinstMenu || lastOpened != stinstMenu) return false;
  return HandleStInstMenu(block, nullptr);
}

bool HandleStInstMenu(event_pollblock* block, void*) {
  if (!block) return false;
  const int button = menuicon - kFirstInstrumentIcon;
  const intptr_t index = block->word[1];
  // The items stand for the channels 1 to numStaves - 1 and one past them.
  if (button < 0 || button >= kInstrumentButtons || index < 0 || index >= openScan.numStaves) return false;
  updateUndoBuffer();
  shiftStaveChannels(buttstave[button], int(index) + 1);
  Window_ForceWholeRedraw(outputWin);
  currUndoStored = false;
  noadjust = true;
  return true;
}
