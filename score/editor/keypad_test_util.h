// Helpers of the keypad, builder and press tests: a keypad palette
// standing in for the shell's (its function flags, voice and keys), a
// shown page of one or more staves laid out as the record edits expect it,
// and a stave seen in the score window for presses on its lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "score/doc/score_test_util.h"
#include "runtime/graphics/sprites.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/cutting_block.h"
#include "score/editor/drawn_page_test_util.h"
#include "score/editor/editor_calls_null.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/undo.h"
#include "score/render/renderer_state.h"

namespace keypad_test {

struct FakeKeypad : NullEditorCalls {
  std::array<bool, 256> on{};
  int voice = 0;
  int clears = 0;
  // Key k (10 and up) of every layout stands for function keys[k - 10].
  std::vector<int> keys;
  int keypadVoice() override { return voice; }
  bool keypadFunctionOn(int f) override { return f >= 0 && f < 256 && on[f]; }
  void setKeypadFunction(int f, bool value) override {
    if (f >= 0 && f < 256) on[f] = value;
  }
  void clearKeypadFunctions() override {
    ++clears;
    on.fill(false);
  }
  int keypadKeyFunction(int, int key) override {
    return key >= 10 && key - 10 < static_cast<int>(keys.size()) ? keys[key - 10] : -1;
  }
  void press(std::initializer_list<int> functions) {
    for (int f : functions) on[f] = true;
  }
};

// A shown page of staves with the keypad installed; everything is put back
// after each test.
class KeypadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Editor_InstallCalls(&keypad);
    savedKeeping = g_MaintainNotePitches;
    g_MaintainNotePitches = false;
    outimageZoom = 100;
    setupEditor();
  }
  void TearDown() override {
    Editor_InstallCalls(nullptr);
    g_MaintainNotePitches = savedKeeping;
    nedmults = 0;
    InsertBefore = 0;
    placeobject = OrvAdjust = OrvCreate = false;
    g_PastingObject = g_QuickEdit = g_UndoStorageRequired = false;
    drawn_page::layOut({});
    for (int s = 0; s < kDrawnStaveSlots; ++s) dstaven[s] = 0;
    openScan.numStaves = 0;
    emptyAllChannels();
    bar_records::resetBarCorrection();
  }
  // Lays the staves out as one page of the score.
  static std::vector<int> page(const std::vector<std::vector<drawn_page::Placed>>& staves) {
    const std::vector<int> firsts = drawn_page::layOut(staves);
    // Every channel goes on past its page, as a score's does.
    for (size_t s = 0; s < staves.size(); ++s) {
      Bytes c = channelBytes(static_cast<int>(s) + 1);
      c.push_back(kEndOfPage);
      setChannel(static_cast<int>(s) + 1, c);
    }
    for (size_t s = 0; s < firsts.size(); ++s)
      dstaven[s] = s + 1 < firsts.size() ? firsts[s + 1] : ndrawndata;
    NumPages = 1;
    CurrentPage = 1;
    openScan.numStaves = static_cast<int16_t>(staves.size() + 1);
    openScan.dpi = 300;
    return firsts;
  }
  // The records of stave s's channel (without the end of its page).
  static Bytes stave(int s = 0) {
    Bytes c = channelBytes(s + 1);
    if (!c.empty()) c.pop_back();
    return c;
  }
  // Selects drawn position n with all its notes.
  static void select(int n) {
    selrectn = n;
    seteditBlock(false);
    selrectn = -1;
    selectAllNotesInChord();
  }
  FakeKeypad keypad;
  bool savedKeeping = true;
};

// A one-note record of `value` on stave position `line`.
inline Bytes noteOn(int line, int value = bar_records::kQuarter) {
  return bar_records::noteRec({.value = value, .heads = {line}});
}

// One stave of five lines (channel 1, drawn stave 0) whose middle line lies
// at document Y 100, seen at zoom 1 from the score window's origin, with an
// undo ring of its own.
class StavePressTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    resetUndoBuffer();
    screen_delta = {1, 1};
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    setScoreWindowOrigin();
    StaveNumLines[1] = 5;
    InvisibleStave[1] = 0;
  }
  void TearDown() override {
    g_GrowChannel = MoreManMem;
    nCuttingBlockEntries = 0;
    resetUndoBuffer();
    KeypadPageTest::TearDown();
  }
  // Lays one stave out with each record's drawn box from its page box.
  static void stavePage(const std::vector<drawn_page::Placed>& records) {
    page({records});
    for (int n = 0; n < ndrawndata; ++n) {
      drawndata[n].x1 = openScan.boxes[n][0];
      drawndata[n].x2 = openScan.boxes[n][1];
      drawndata[n].y1 = 80;
      drawndata[n].y2 = 120;
    }
    dstavey[0] = -100;
    dstavexst[0] = 0;
    dstavexen[0] = 400;
    currStave = 0;
  }
  // The window x of document x, and the window y of stave position `line`
  // (16 the middle line).
  static int windowX(int x) { return static_cast<int>(std::lround(CScoreRenderer::DocXToWindowX(x))); }
  static int lineY(int line) {
    return static_cast<int>(std::lround(CScoreRenderer::DocYToWindowY(100 + (line - 16) * 3)));
  }
  std::filesystem::path folder;
};

}  // namespace keypad_test
