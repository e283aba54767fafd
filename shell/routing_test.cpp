// Tests of the key values, button values, scroll amounts and zoom limits.
#include <gtest/gtest.h>

#include "shell/routing.h"

#include "score/doc/page_state.h"

namespace {

constexpr uint32_t kCmd = tb::cmdKey, kShift = tb::shiftKey, kCtrl = tb::controlKey;

// Packs a key the way TranslateKeycode takes it, the virtual key in the high byte and the
// character in the low one: Code(18, '1') is 18 * 256 + 49 = 4657.
int Code(int virtualKey, int character) { return (virtualKey << 8) | character; }

// Passes the modifiers in through TranslateKeycodeWith, so keys held down while the tests run
// cannot change a result.
TEST(TranslateKeycode, GivesTheProgramsKeyValues) {
  const struct {
    int code;
    uint32_t mods;
    int value;
    const char* what;
  } cases[] = {
      {Code(18, '1'), 0, 49, "top-row 1"},
      {Code(18, '!'), kShift, 181, "Shift-1 is a digit value, not the character"},
      {Code(18, '1'), kCmd, 129, "Command-1"},
      {Code(18, '1'), kCmd | kShift, 261, "Command-Shift-1"},
      {Code(29, '0'), 0, 48, "top-row 0"},
      {Code(83, '1'), kShift, 181, "any key whose character is a digit follows the digit rule"},
      {Code(0, 'a'), 0, 65, "lower-case letter becomes upper case"},
      {Code(46, 'm'), kCtrl, 13, "Control-M is Return"},
      {Code(46, 'm'), kCtrl | kCmd, 29, "Control-Command-M then follows the Return rule"},
      {Code(36, 13), kCmd | kShift, 61, "Command-Shift-Return"},
      {Code(24, '='), kCmd, 140, "Command with equals"},
      {Code(24, '='), kShift, 144, "Shift with equals"},
      {Code(24, '='), kCmd | kShift, 143, "both with equals"},
      {Code(116, 0), kCtrl, 447, "Control-Page Up"},
      {Code(122, 0), kShift | kCtrl, 433, "Shift-Control-F1"},
      {Code(111, 0), 0, 460, "F12"},
      {Code(115, 0), kCtrl, 62, "Control-Home"},
      {Code(117, 0), kCmd | kShift, 175, "Command-Shift-Forward Delete"},
      {Code(49, ' '), kCmd | kShift, 80, "Command-Shift-Space"},
      {Code(48, 9), 0, 394, "Tab"},
      {Code(126, 0), 0, 399, "Up arrow"},
      {Code(10, 'x'), 0, 88, "a virtual key below 18 uses its character"},
      {Code(127, '#'), 0, 35, "a virtual key above 126 uses its character"},
  };
  // The case's text is printed on a failure, since the bare numbers would not tell which key
  // broke.
  for (const auto& c : cases) EXPECT_EQ(TranslateKeycodeWith(c.code, c.mods), c.value) << c.what;
}

// The tracker remembers the last press, so the order, times and places of the calls within one
// tracker matter.
TEST(ClickTracker, CodesSinglesDoublesAndOtherButtons) {
  ClickTracker t;
  EXPECT_EQ(t.Press(1, 100, 100, 1000, 0, true), kButtonClick);
  // Both limits at their edge: 7 pixels off in each direction and 49 centiseconds later.
  EXPECT_EQ(t.Press(1, 107, 93, 1049, 0, true), kButtonDouble) << "within 7 pixels and 50 cs";
  // Only 11 centiseconds after the second press and on the same spot, yet a single click: a press
  // that completed a double click must not count as the first half of another.
  EXPECT_EQ(t.Press(1, 107, 93, 1060, 0, true), kButtonClick) << "a third press starts again";

  // A new tracker starts at time and place -1000, so even a press at time 0 is 1000 centiseconds
  // late and counts as single.
  ClickTracker slow;
  slow.Press(1, 10, 10, 0, 0, true);
  EXPECT_EQ(slow.Press(1, 10, 10, 50, 0, true), kButtonClick) << "50 cs is too late";
  ClickTracker far;
  far.Press(1, 10, 10, 0, 0, true);
  EXPECT_EQ(far.Press(1, 18, 10, 10, 0, true), kButtonClick) << "8 pixels is too far";

  // One tracker serves all the modifier cases; after the option double click, the later primary
  // presses come at least 90 centiseconds after the one before, so none pairs up by accident.
  ClickTracker m;
  EXPECT_EQ(m.Press(1, 0, 0, 0, tb::optionKey, true), kButtonOptionClick);
  EXPECT_EQ(m.Press(1, 0, 0, 10, tb::optionKey, true), kButtonOptionDouble);
  EXPECT_EQ(m.Press(1, 50, 50, 100, tb::controlKey, true), kButtonControlClick);
  EXPECT_EQ(m.Press(1, 90, 90, 200, tb::controlKey, false), kButtonClick) << "Control only in the score window";
  EXPECT_EQ(m.Press(2, 0, 0, 300, 0, true), kButtonSecondary);
  EXPECT_EQ(m.Press(3, 0, 0, 400, 0, true), kButtonOptionClick);
}

// A horizontal page is the width less 16 (500 gives 484), a vertical one the height less the
// margin (400 - 27 = 373). The thumb gives the way from offset to value, 250 - 100 = 150.
// ScrollAmount may overshoot: -373 from offset 100 would end below 0, and ClampScroll is what cuts
// such a step.
TEST(Scrolling, AmountsByPartAreKeptWithinTheRange) {
  int amount = 0;
  ASSERT_TRUE(ScrollAmount(20, true, 500, 400, 0, 0, 100, &amount));
  EXPECT_EQ(amount, -16);
  ASSERT_TRUE(ScrollAmount(23, true, 500, 400, 0, 0, 100, &amount));
  EXPECT_EQ(amount, 484);
  ASSERT_TRUE(ScrollAmount(22, false, 500, 400, 27, 0, 100, &amount));
  EXPECT_EQ(amount, -373);
  ASSERT_TRUE(ScrollAmount(23, false, 500, 10, 27, 0, 100, &amount));
  EXPECT_EQ(amount, 1) << "a page is at least one pixel";
  ASSERT_TRUE(ScrollAmount(129, true, 500, 400, 0, 250, 100, &amount));
  EXPECT_EQ(amount, 150);
  EXPECT_FALSE(ScrollAmount(24, true, 500, 400, 0, 0, 0, &amount));

  EXPECT_EQ(ClampScroll(-16, 10, 1000), -10) << "never before the start";
  // 900 + 484 would be 1384, so only the 100 left before the maximum remains.
  EXPECT_EQ(ClampScroll(484, 900, 1000), 100) << "never beyond the maximum";
  EXPECT_EQ(ClampScroll(16, 1000, 1000), 0);
  EXPECT_EQ(ClampScroll(16, 0, 0), 0);
}

// A scroll request block for the score window: visible area 600 wide and
// 400 high, offsets x and y (y grows upwards), directions dx and dy.
event_pollblock ScrollRequest(int x, int y, int dx, int dy) {
  event_pollblock b;
  // Reads outputWin when called, so a test must set that before it builds a block.
  b.word[1] = reinterpret_cast<intptr_t>(outputWin);
  b.word[2] = 0;
  b.word[3] = -400;
  b.word[4] = 600;
  b.word[5] = 0;
  // Scroll rewrites these two offsets in place, and the tests read the result from them.
  b.word[6] = x;
  b.word[7] = y;
  // The sign gives the direction, positive being right or down; size 1 is a line and 2 a page.
  b.word[9] = dx;
  b.word[10] = dy;
  return b;
}

// A page is 600 - 64 = 536 across and 400 - 64 = 336 down. From y -400 a page down would reach
// -736, but the stave top at 700 lies on the way, so it stops at -700.
TEST(Scrolling, ScrollRequestsMoveByLinesAndPagesAndStopAtStaveTops) {
  tb::WindowRef saved = outputWin;
  // The number points at no real window, so it may be compared but not followed.
  outputWin = reinterpret_cast<tb::WindowRef>(100);  // a score window, for the block's window word
  const int32_t savedStaves = openScan.nstaves;
  openScan.nstaves = 2;
  openScan.staves[0].y1 = 150;
  openScan.staves[1].y1 = 700;
  struct Case {
    int x, y, dx, dy, newX, newY;
    const char* shows;
  } cases[] = {
      {0, 0, 1, 0, 64, 0, "a line right"},
      {100, 0, 2, 0, 636, 0, "a page right keeps 64 of the old view"},
      {30, 0, -1, 0, 0, 0, "never left of the start"},
      {0, 0, 0, 1, 0, -64, "a line down: y grows upwards"},
      {0, -100, 0, 1, 0, -150, "a line down that passes a stave top stops there"},
      {0, -200, 0, 2, 0, -536, "a page down with no stave top on the way"},
      {0, -400, 0, 2, 0, -700, "a page down that reaches a stave top stops there"},
      {0, -600, 0, -2, 0, -264, "a page up with no stave top on the way"},
      {0, -200, 0, -1, 0, -150, "a line up stops at the stave top it passes"},
      {0, -30, 0, -2, 0, 0, "never above the start"},
  };
  // EXPECT lets the test run on after a failure, so the globals are still restored at the end; an
  // ASSERT here would leave early and skip that.
  for (const Case& c : cases) {
    event_pollblock b = ScrollRequest(c.x, c.y, c.dx, c.dy);
    EXPECT_EQ(Scroll(&b), 1) << c.shows;
    EXPECT_EQ(b.word[6], c.newX) << c.shows;
    EXPECT_EQ(b.word[7], c.newY) << c.shows;
  }
  event_pollblock still = ScrollRequest(0, 0, -1, 0);
  EXPECT_EQ(Scroll(&still), 0) << "at the start already: nothing moves";
  // Asks for a step both ways, which would move the offsets if the window were accepted.
  event_pollblock other = ScrollRequest(0, 0, 1, 1);
  other.word[1] = 2;  // the scanned-page window's placeholder
  EXPECT_EQ(Scroll(&other), 0);
  EXPECT_EQ(other.word[6], 0) << "another window's request is left alone";
  openScan.nstaves = savedStaves;
  outputWin = saved;
}

// Both ends of each range are allowed. Testing 0.1 exactly works because kMinScoreZoom is the same
// literal and so the same double.
TEST(Zoom, LimitsOfTheScoreAndTheScannedPage) {
  EXPECT_TRUE(ScoreZoomAllowed(0.1));
  EXPECT_TRUE(ScoreZoomAllowed(8.0));
  EXPECT_FALSE(ScoreZoomAllowed(8.5));
  EXPECT_FALSE(ScoreZoomAllowed(0.09));
  EXPECT_TRUE(ScannedZoomAllowed(897));
  EXPECT_FALSE(ScannedZoomAllowed(898));
  EXPECT_TRUE(ScannedZoomAllowed(10));
  EXPECT_FALSE(ScannedZoomAllowed(9));
}

// The smaller ratio decides: for the tall page 900 / 1400 is about 64 percent against 144 for the
// width, and the result, 60, is lower still. The huge image would come to less than 1 percent,
// which is raised to 1.
TEST(Zoom, FitToScreenChoosesTheTighterSideAndStaysWithin1To999) {
  struct Case {
    int height, right, width, imageHeight, zoom;
    const char* shows;
  } cases[] = {
      {900, 1440, 1000, 1400, 60, "a tall page fits by its height"},
      {900, 1440, 2000, 500, 70, "a wide page fits by its width"},
      {900, 1440, 10, 10, 999, "a tiny image is kept below 1000"},
      {900, 1440, 100000, 200000, 1, "a huge image is kept above 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitToScreenZoom(c.height, c.right, c.width, c.imageHeight), c.zoom) << c.shows;
}

// Small numbers stand in for windows here, and both handlers must turn them down with false. The
// window sits in word 1 of a key block but in word 4 of a click block.
TEST(Routing, PlaceholderWindowsReachNoWindowFunction) {
  event_pollblock key;
  key.word[1] = 1;  // the score window's placeholder
  key.word[7] = 13;
  EXPECT_FALSE(KeyPressed(&key, nullptr));
  event_pollblock click;
  click.word[3] = kButtonClick;
  click.word[4] = 3;  // the wave view's placeholder
  EXPECT_FALSE(WindowClicked(&click, nullptr));
}

TEST(Routing, RemoveAmpersandsDeletesEveryOne) {
  // An array, not a pointer to the literal, because the text is edited in place. A doubled
  // ampersand leaves none behind, so the spaces on either side of it meet.
  char16_t text[] = u"&Save && Quit&";
  RemoveAmpersands(text);
  EXPECT_EQ(std::u16string(text), u"Save  Quit");
}

}  // namespace
