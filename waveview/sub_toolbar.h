// sub_toolbar.h - the small translucent button bars that the wave view
// draws inside its own drawing area (bar 0 over the performance area, bar
// 2 over the waveform strip, bar 1 over the notation area) and the one the
// score window draws over its page: the button record, the building of a
// bar, its drawing, the hover test that decides which button is under the
// pointer and the click on it. The paint of either window draws the bars;
// the windows' event handlers call the hover test and the click. The
// commands behind the buttons are the shell's: it installs
// ITQSubToolbarCalls at start-up.
#pragma once

#include <cstdint>

#include "platform/toolbox/picture.h"

enum TQButtonState : uint8_t {
  kTQButtonIcon = 0,     // the icon only
  kTQButtonRaised = 1,   // a raised frame: the button was clicked
  kTQButtonPressed = 2,  // a pressed-in frame: under the pointer
};

// One sub-toolbar button.
struct TQWVTB {
  uint8_t bar = 0;   // 0, 1 or 2
  int32_t x = 0;     // left edge within its bar, pixels
  int32_t y = 0;     // top edge within its bar
  int32_t width = 0;
  int32_t height = 0;
  tb::PicHandle icon = nullptr;  // none when the command table has none
  uint8_t state = kTQButtonIcon;
  uint32_t command = 0;  // 0: the key goes to the general button commands
  uint32_t tooltip = 0;  // string resource of the help text
  uint32_t key = 0;      // the key in the toolbar command table
};

constexpr int kTQSubToolbarButtons = 8;
constexpr int32_t g_Display_ButtonBarHeight = 24;  // pixels

extern TQWVTB waveviewSubTB[kTQSubToolbarButtons];
extern int waveviewSubTBn;
extern TQWVTB outputSubTB[kTQSubToolbarButtons];
extern int outputSubTBn;

// What the sub-toolbars need of the shell: a key's entry in the toolbar
// command table, and the two ways a click is carried out.
class ITQSubToolbarCalls {
 public:
  virtual ~ITQSubToolbarCalls() = default;
  // The icon, command and tooltip of key; false when the table has none.
  virtual bool FindCommand(uint32_t key, tb::PicHandle* icon, uint32_t* command, uint32_t* tooltip) = 0;
  // Hands a command-process event with the command id to the application.
  virtual void SendCommand(uint32_t command) = 0;
  // The general button commands of a key without a command.
  virtual void GeneralButtonCommand(uint32_t key) = 0;
  // The play buttons' icons: kind 0 play, 1 paused, 2 playing; none when
  // there is no such icon.
  virtual tb::PicHandle PlayIcon(int kind) = 0;
};
// Installs the calls; null puts back the null answers of a test program
// (sub_toolbar_calls_null.h), or leaves the program's slot empty.
void TQInstallSubToolbarCalls(ITQSubToolbarCalls* calls);

// Appends a button to bar `bar` at x, with its icon, command and tooltip
// from the command table; count grows by one (nothing when the array is
// full).
void AddToTQWVToolbar(TQWVTB* buttons, int& count, int bar, int x, uint32_t key);
// The translucent background of a bar's buttons from (x, y), its right end
// slanting out at the top.
void TQDrawButtonBarBackground(const TQWVTB* buttons, int count, int bar, int x, int y);
// The buttons of a bar, each at its place from the bar's origin.
void TQDrawButtons(const TQWVTB* buttons, int count, int bar, int x0, int y0);
// One button: its frame by the state and its icon.
void TQDrawButton(int x, int y, tb::PicHandle icon, int state);
// The score window's sub-toolbar over its page, the page's origin at (x, y)
// of the off-screen page (the display borders are added here).
void TQDrawOutputSubToolbar(int x, int y);

// Shows kind (0 play, 1 paused, 2 playing) on the wave view's play button
// buttonId (0 the current track, 1 all tracks, 2 the original wave); other
// kinds change nothing. The wave view is redrawn when an icon changed.
void updateTQPlayButton(int buttonId, int kind);

// The hover test on pointer movement: px includes the horizontal scroll.
// True when the pointer is over a button. The window is redrawn when a
// button's state changed.
bool UpdateTQWVToolbarStatus(TQWVTB* buttons, int count, int px, int py);
// A click: press is true for a press that may start a drag (which no
// button takes), false for a completed click. The button under the pointer
// is carried out; true when there was one.
bool ProcessTQWVToolbarClick(TQWVTB* buttons, int count, bool press);
// Tooltips follow nothing in this system.
void RepositionTQWVTooltips(TQWVTB* buttons, int count);

// ---- Bars and sliders drawn over the wave view ----
// A bar's outline as stored for the hover test: 16-bit top, left, bottom,
// right (window content coordinates of the paint).
struct TQSliderRect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};
constexpr int kTQSliders = 2;  // 0 sensitivity, 1 smallest note
constexpr int32_t kTQMaxSliderValue[kTQSliders] = {100, 4};
extern TQSliderRect sliderRect[kTQSliders];            // each slider's track
extern TQSliderRect sliderBackgroundRect[kTQSliders];  // and its background
// What the hover test found: the slider (index, -1 none) and the value
// under the pointer (-1 none).
extern int32_t g_TQOverSlider;
extern int32_t g_TQOverSliderBackground;
extern int32_t g_TQSliderValue;
// The instrument panel: its rows' outline for the hover test (as the slider
// rectangles), the id of the mixer instrument whose row is under the
// pointer (-1 none), and whether the pointer is on the row's select-all
// part (its first 16 pixels) or on its name.
extern TQSliderRect TQInstrumentPanelRect;
extern int32_t g_TQOverInstrumentPanel;
extern bool g_TQOverInstrumentPanelSelectAll;
extern bool g_TQOverInstrumentPanelText;

// direction: odd hangs down from y, even rises from y; -1 to 1 lies left
// of x, any other right of it.
// The light information bar ending at x, top y, w wide.
void TQDrawInfoBarBackground(int unused, int x, int y, int w);
// The processing bar ending at x, bottom y, w wide.
void TQDrawProcessingBarBackground(int unused, int x, int y, int w);
void TQDrawSliderBarBackground(int index, int direction, int x, int y, int length);
// A slider's track, thumb at value, marks, and its label while hovered.
void TQDrawSliderBar(int index, int direction, int x, int y, int length, int value);
// The panel listing the mixer's instruments by name in their colours, the
// hovered row marked, the hovered note's instrument in bold; its rows'
// outline goes to TQInstrumentPanelRect.
void TQDrawInstrumentPanel(int direction, int x, int y);

// The origin (x0, y0) of bar `bar` of a sub-toolbar, content coordinates,
// and whether the bar has room to be shown.
void TQSubToolbarBarOrigin(const TQWVTB* buttons, int bar, int& x0, int& y0);
bool TQSubToolbarBarLive(const TQWVTB* buttons, int bar);
