// Tests of the stave-instrument pop-up: a choice moves the stave of the
// button that opened it, as one undo step; other pop-ups and choices
// outside the score's staves do nothing.
#include "score/editor/stave_instrument_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/not_available.h"
#include "score/doc/page_state.h"
#include "score/editor/score_window_input.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "score/render/instrument_buttons.h"

namespace {

class StaveInstrumentMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    NotAvailable_ClearCalls();
    stinstMenu = tb::NewMenu(9801, "Instruments");
    other = tb::NewMenu(9802, "Other");
    openScan.numStaves = 4;  // channel 0 and three staves
    for (int i = 0; i < kInstrumentButtons; ++i) buttstave[i] = i + 1;
    menuicon = 4 + 1;  // the second button: the stave in channel 2
    currUndoStored = true;
    noadjust = false;
  }
  void TearDown() override {
    tb::DisposeMenu(stinstMenu);
    tb::DisposeMenu(other);
    stinstMenu = nullptr;
    menuicon = 0;
  }
  static event_pollblock choice(intptr_t index) {
    event_pollblock b;
    b.word[1] = index;
    b.word[2] = -1;
    return b;
  }
  tb::MenuRef other = nullptr;
};

// The fixture has no score pages, so the undo ring stores nothing; the
// step's bookkeeping (currUndoStored cleared after the move) still shows.
TEST_F(StaveInstrumentMenu, AChoiceMovesTheStaveAsOneUndoStep) {
  const struct {
    const char* name;
    intptr_t index;
  } cases[] = {
      {"to the first channel", 0},
      {"to its own channel still stores a step", 1},
      {"to the entry past the last channel", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotAvailable_ClearCalls();
    currUndoStored = true;
    noadjust = false;
    event_pollblock b = choice(c.index);
    EXPECT_TRUE(MenuSelected(&b, stinstMenu));
    EXPECT_TRUE(NotAvailable_Calls().empty()) << "the stave moves take the choice";
    EXPECT_FALSE(currUndoStored);
    EXPECT_TRUE(noadjust);
  }
}

TEST_F(StaveInstrumentMenu, OtherPopUpsAndChoicesBeyondTheStavesDoNothing) {
  event_pollblock b = choice(0);
  EXPECT_FALSE(MenuSelected(&b, other)) << "another pop-up was the last opened";
  EXPECT_FALSE(MenuSelected(&b, nullptr));
  for (intptr_t index : {intptr_t(-1), intptr_t(4), intptr_t(1000)}) {
    event_pollblock beyond = choice(index);
    EXPECT_FALSE(MenuSelected(&beyond, stinstMenu)) << index;
  }
  menuicon = 0;  // no instrument button opened it
  EXPECT_FALSE(MenuSelected(&b, stinstMenu));
  menuicon = 4 + kInstrumentButtons;
  EXPECT_FALSE(MenuSelected(&b, stinstMenu));
  EXPECT_TRUE(NotAvailable_Calls().empty());
  EXPECT_TRUE(currUndoStored);
  EXPECT_FALSE(noadjust);
}

}  // namespace
