// sub_toolbar.cpp - the sub-toolbars of the wave view and of the score
// window (see sub_toolbar.h): building, drawing, the hover test and the
// click. Shapes go through the vector layer on the current port; the
// button frames are the toolbar's frame images (runtime/graphics/
// toolbar_bitmaps.h), the icons the command table's pictures.
#include "waveview/sub_toolbar.h"

#include <algorithm>

#include "audio_io/playback.h"
#include "audio_io/song_render.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "instruments/instrument_data.h"
#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/installed_calls.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/bars.h"
#include "song/harmonic_group.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_colours.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/notation_glyphs.h"
#include "waveview/shell_calls.h"
#include "waveview/status_texts.h"
#include "waveview/waveview_editing.h"

// Lays out, paints and hit-tests small button bars, two sliders and an instrument list that lie
// over the wave view, and a button bar over the output window. Buttons are added to an array with
// positions relative to their bar, while sliders and list store their rectangles as they are
// drawn. The hover step then compares the pointer with those positions and leaves its result in
// button states and the g_TQOver globals. A click takes no coordinates and acts on what the last
// hover step found, so hovering must come before clicking. Actions leave through installed calls
// or the song functions.
TQSliderRect sliderRect[kTQSliders];
TQSliderRect sliderBackgroundRect[kTQSliders];
int32_t g_TQOverSlider = -1;
int32_t g_TQOverSliderBackground = -1;
int32_t g_TQSliderValue = -1;
TQSliderRect TQInstrumentPanelRect{-1, -1, -1, -1};
int32_t g_TQOverInstrumentPanel = -1;
bool g_TQOverInstrumentPanelSelectAll = false;
bool g_TQOverInstrumentPanelText = false;

TQWVTB waveviewSubTB[kTQSubToolbarButtons];
int waveviewSubTBn = 0;
TQWVTB outputSubTB[kTQSubToolbarButtons];
int outputSubTBn = 0;

namespace {

constexpr int32_t kButtonSize = 22;  // pixels, width and height
constexpr int32_t kButtonGap = 2;    // between two buttons of a bar
constexpr int32_t kButtonRightX = 21;
constexpr int32_t kButtonMiddleX = 2, kButtonMiddleWidth = 19;
constexpr int32_t kIconX = 4, kIconY = 3, kIconSize = 16;
constexpr int32_t kMinLiveHeight = 32;  // pixels an area needs for its bar
constexpr uint8_t kBarAlpha = 192;
// updateTQPlayButton changes the icons of these same three commands; here they mark the buttons
// that do not respond while recording.
constexpr uint32_t kRecordCommands[] = {13901, 13902, 13903};
constexpr uint32_t kPlayingCommand = 25109;
// Values of g_TQDraggingObject while slider 0 or slider 1 is dragged. During these drags the hover
// step keeps running, because it supplies the slider's value.
constexpr uint32_t kDragSlider0 = 10, kDragSlider1 = 11;
constexpr int32_t kPanelRowHeight = 14;     // pixels per instrument of the panel
constexpr int32_t kPanelSelectAllWidth = 16;  // the row's select-all part
constexpr int32_t kPanelTextRight = 98;       // the row's name part ends here
constexpr int kControlKey = 59;
constexpr int kAllocateToSelection = -1, kAllocateForTraining = 2;

constinit InstalledCalls<ITQSubToolbarCalls> g_calls("ITQSubToolbarCalls");

// The bar is recognised by the address of its array, so callers must pass waveviewSubTB itself. A
// copy, a pointer into the middle or null is treated as the output window's bar.
bool isWaveview(const TQWVTB* buttons) { return buttons == waveviewSubTB; }

RECT clientOf(const TQWVTB* buttons) {
  RECT client{};
  if (isWaveview(buttons))
    GetWaveviewWinClientRect(waveviewWin, &client);
  else
    GetClientRect(outputWin, &client);
  return client;
}

int32_t scrollOf(const TQWVTB* buttons) {
  return isWaveview(buttons) ? static_cast<int32_t>(waveviewHScroll) : outputHScroll;
}

// The vector layer on the current port for one shape, smoothed when
// smooth lines are on.
class ShapeScope {
 public:
  // Enters the vector context for the lifetime of the object, and the destructor leaves it on
  // every way out of the block. The port is read here, so the right port must be current when the
  // scope opens.
  ShapeScope() : g(tb::GetPort()) {
    g.EnterQZContext();
    g.SetSmoothingMode(g_TQDrawSmoothLines ? MacGdiplus::SmoothingModeAntiAlias : MacGdiplus::SmoothingModeNone);
  }
  ~ShapeScope() { g.LeaveQZContext(); }
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;
  MacGdiplus::Graphics g;
};

// With transparencies switched off a requested alpha such as 192 becomes 255, and the shape is
// painted solid.
uint8_t barAlpha(uint8_t alpha) { return g_TQDrawTransparencies ? alpha : 255; }

void fillPolygon(const Gdiplus::Point* points, int n, uint8_t alpha, uint8_t grey) {
  ShapeScope shape;
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(grey, grey, grey, barAlpha(alpha)));
  shape.g.FillPolygon(&brush, points, n);
}

void fillQuad(const Gdiplus::Point (&points)[4], uint8_t alpha, uint8_t grey) { fillPolygon(points, 4, alpha, grey); }

// Saturates instead of wrapping: 40000 is stored as 32767, where a plain cast would give -25536
// and put an edge on the wrong side of the window.
int16_t cut16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

void drawIcon(tb::PicHandle icon, int left, int top) {
  if (!icon) return;
  // The rectangle takes top before left, the reverse of this function's parameters.
  tb::DrawPicture(icon, tb::Rect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                                 static_cast<int16_t>(top + kIconSize), static_cast<int16_t>(left + kIconSize)});
}

bool isRecordCommand(uint32_t command) {
  return std::find(std::begin(kRecordCommands), std::end(kRecordCommands), command) != std::end(kRecordCommands);
}

// Hover step for the wave view's sliders: the dragged slider, else the
// one whose background is under the pointer (slider 1 only with a notation
// area), and the value under the pointer. True when one was found.
bool overSlider(const TQWVTB* buttons, int px, int py, bool& changed) {
  const int32_t before[3] = {g_TQOverSlider, g_TQOverSliderBackground, g_TQSliderValue};
  // Cleared before the search, so that when no slider is found all three values read -1. The
  // earlier values are kept for the comparison at the end.
  g_TQOverSlider = g_TQOverSliderBackground = g_TQSliderValue = -1;
  const int32_t nh = TQWaveviewNotationHeight();
  const RECT client = clientOf(buttons);
  const int32_t scroll = scrollOf(buttons);
  const bool dragging = g_TQDraggingObject == kDragSlider0 || g_TQDraggingObject == kDragSlider1;
  int found = -1;
  int32_t offset = 0;
  for (int s = 0; s < kTQSliders && found < 0; ++s) {
    if (s == 1 && nh < kMinLiveHeight) continue;
    // Slider 1's rectangles are relative to the top of the notation area, so its window position
    // follows from the area's current height. Slider 0 needs no vertical offset.
    const int32_t dy = s == 1 ? client.bottom - g_TQDisplay_BottomBorder - nh : 0;
    const TQSliderRect& r = sliderBackgroundRect[s];
    const bool inside = r.left + scroll <= px && px < r.right + scroll && r.top + dy <= py && py < r.bottom + dy;
    const bool dragged = g_TQDraggingObject == (s == 0 ? kDragSlider0 : kDragSlider1);
    // During a drag the pointer's position does not matter and the dragged slider stays found,
    // even with the pointer far outside its background.
    if (dragging ? dragged : inside) found = s, offset = dy;
  }
  if (found >= 0) {
    const TQSliderRect& t = sliderRect[found];
    const int32_t max = kTQMaxSliderValue[found];
    const float span = static_cast<float>(t.bottom - t.top);
    // Rounds to the nearest value, counting downwards. With a maximum of 100 and a track from 40
    // to 240, a pointer at 90 gives 100 * 50 / 200 + 0.5 = 25.5, cut to 25. A track without height
    // gives 0 instead of a division by zero.
    const int32_t v = span != 0.0f ? static_cast<int32_t>(static_cast<float>(max) *
                                                              static_cast<float>(py - offset - t.top) / span +
                                                          0.5f)
                                   : 0;
    g_TQOverSlider = g_TQOverSliderBackground = found;
    // The background reaches beyond the track, and a drag can go further still, so positions above
    // or below the track become 0 or the maximum.
    g_TQSliderValue = std::max(0, std::min(max, v));
  }
  // A change already found by the caller is kept, so this can ask for a redraw but not cancel one.
  changed = changed || before[0] != g_TQOverSlider || before[1] != g_TQOverSliderBackground ||
            before[2] != g_TQSliderValue;
  return found >= 0;
}

// Hover step for the instrument panel: the mixer instrument of the row
// under the pointer (none below the list) and which part of the row.
bool overInstrumentPanel(int px, int py) {
  const TQSliderRect& r = TQInstrumentPanelRect;
  const int32_t scroll = static_cast<int32_t>(waveviewHScroll);
  // The right and bottom edges are outside. The stored rectangle does not contain the scroll
  // offset, which is added to both of its sides here.
  if (!(scroll + r.left <= px && px < scroll + r.right && r.top <= py && py < r.bottom)) return false;
  // With the top at 100, a pointer at 129 is in row 29 / 14 = 2, the third instrument.
  const int32_t row = (py - r.top) / kPanelRowHeight;
  g_TQOverInstrumentPanel = row < g_TQnMixerInstruments ? g_TQMixerInstruments[row] : -1;
  // In the first 16 pixels this flag and the text flag are both set, so clickInstrumentPanel has
  // to test for select-all first.
  g_TQOverInstrumentPanelSelectAll = px < scroll + r.left + kPanelSelectAllWidth;
  g_TQOverInstrumentPanelText = px < scroll + r.left + kPanelTextRight;
  return true;
}

bool playingForReal() { return TQPlaying(true) && !TQPlayingTemporarily(); }

// A click on the instrument panel's row of instrument id: select its notes,
// give the selection to it, or switch its sound (and, off playback, its
// recognition with the control key or while it is switched off).
void clickInstrumentPanel(uint16_t id) {
  const bool disabled = TQInstrumentIdDisabled(id);
  if (g_TQOverInstrumentPanelSelectAll) {
    TQSelectNotesWithInstrumentId(id);
    WaveviewShell().ClearDragTesting();
  } else if (g_TQOverInstrumentPanelText && !(disabled && g_TQnSelectedNotes == 0)) {
    // During real playback the click is used up without effect: the selection is not reassigned,
    // and the sound is not switched instead.
    if (playingForReal()) return;
    TQSetInstrumentAllocationsToSelection(id, kAllocateToSelection);
    WaveviewShell().ClearDragTesting();
  } else if (g_TQAllowInstrumentTraining && !disabled) {
    TQSetInstrumentAllocationsToSelection(id, kAllocateForTraining);
    WaveviewShell().ClearDragTesting();
  } else {
    const bool toggle = !playingForReal() && (disabled || Kbd_KeyDown(kControlKey));
    TQPlaybackInstrumentsVolumeSet(id, 255, false, toggle);
  }
}

// A slider's value given by a click: the sensitivity or the smallest note,
// and the scores of every track again when it changed.
void clickSlider(int slider, int32_t value) {
  const bool changed =
      slider == 0 ? setTQSensitivityFromSliderValue(value) : setTQSmallestNoteFromSliderValue(value);
  // An unchanged value ends here and saves recalculating the scores of all tracks.
  if (!changed) return;
  // The first argument becomes false once the current track carries the flag for barlines moved by
  // hand.
  recalcScoreForAllTracks(!(TQCurrentTrack().flags & kTQTrackBarlinesMovedByHand), true);
  currTQUndoStored = false;
  if (!IsNoWindow(waveviewWin)) Window_ForceWholeRedraw(waveviewWin);
}

}  // namespace

void TQInstallSubToolbarCalls(ITQSubToolbarCalls* calls) { g_calls.Install(calls); }
void TQInstallNullSubToolbarCalls(ITQSubToolbarCalls* calls) { g_calls.InstallBase(calls); }

void updateTQPlayButton(int buttonId, int kind) {
  // The commands of the play buttons 0 (current track), 1 (all tracks) and
  // 2 (original wave).
  static constexpr uint32_t kPlayCommands[] = {13902, 13903, 13901};
  // Both numbers index arrays of three, so anything outside 0 to 2 is ignored.
  if (buttonId < 0 || buttonId > 2 || kind < 0 || kind > 2) return;
  const tb::PicHandle icons[] = {g_calls.Get().PlayIcon(0), g_calls.Get().PlayIcon(1), g_calls.Get().PlayIcon(2)};
  const tb::PicHandle icon = icons[kind];
  if (!icon) return;
  bool changed = false;
  for (int i = 0; i < waveviewSubTBn && i < kTQSubToolbarButtons; ++i) {
    TQWVTB& b = waveviewSubTB[i];
    // A button is left alone when it has another command, already shows the wanted icon, or shows
    // a picture that is none of the three play icons. The last test keeps other artwork on a play
    // command from being replaced.
    if (b.command != kPlayCommands[buttonId] || b.icon == icon || std::find(icons, icons + 3, b.icon) == icons + 3)
      continue;
    b.icon = icon;
    changed = true;
  }
  if (changed && !IsNoWindow(waveviewWin)) Window_ForceWholeRedraw(waveviewWin);
}

void AddToTQWVToolbar(TQWVTB* buttons, int& count, int bar, int x, uint32_t key) {
  // When the array is full the button is dropped without notice and the count stays as it was.
  if (!buttons || count < 0 || count >= kTQSubToolbarButtons) return;
  TQWVTB b;
  b.bar = static_cast<uint8_t>(bar);
  // Positions are relative to the bar's origin, one pixel in from its corner. Drawing and hit
  // testing add the origin later, so buttons need no update when the window scrolls or changes
  // size.
  b.x = x + 1;
  b.y = 1;
  b.width = kButtonSize;
  b.height = kButtonSize;
  b.key = key;
  // A key without a command still gets a button, with no icon. Its command of 0 makes
  // ProcessTQWVToolbarClick send the key itself.
  if (!g_calls.Get().FindCommand(key, &b.icon, &b.command, &b.tooltip)) {
    b.icon = nullptr;
    b.command = b.tooltip = 0;
  }
  buttons[count++] = b;
}

void TQSubToolbarBarOrigin(const TQWVTB* buttons, int bar, int& x0, int& y0) {
  x0 = scrollOf(buttons) + g_TQDisplay_LeftBorder;
  // Bar 1 hangs just under the notation divider. With a client bottom of 800, a border of 20, a
  // notation height of 200 and a divider of 6, y0 is 586.
  if (bar == 1) {
    y0 = clientOf(buttons).bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight +
         g_TQDisplay_NotationDividerHeight;
  } else if (bar == 0 && isWaveview(buttons)) {
    y0 = g_TQDisplay_TopBorder + TQWaveStripHeight();
  } else {
    y0 = g_TQDisplay_TopBorder;
  }
}

bool TQSubToolbarBarLive(const TQWVTB* buttons, int bar) {
  const int32_t nh = TQWaveviewNotationHeight();
  if (bar == 1) return nh >= kMinLiveHeight;
  // For bars other than 1 the space above the notation area counts. With a bottom of 600, a border
  // of 20 and 560 pixels of notation, 20 remain, fewer than 32, so the bar is neither hit-tested
  // nor, in the output window, drawn.
  return clientOf(buttons).bottom - g_TQDisplay_BottomBorder - nh >= kMinLiveHeight;
}

void TQDrawButtonBarBackground(const TQWVTB* buttons, int count, int bar, int x, int y) {
  int32_t w = 0;
  for (int i = 0; buttons && i < count; ++i)
    if (buttons[i].bar == bar) w += buttons[i].width + kButtonGap;
  const int32_t h = g_Display_ButtonBarHeight;
  // The right end slopes outwards to the top. Three buttons give w = 3 * 24 = 72; with a height of
  // 24 the bottom edge ends at x + 72 and the top edge at x + 84.
  const Gdiplus::Point points[4] = {
      Gdiplus::Point(x + w, y + h), Gdiplus::Point(x - 1, y + h), Gdiplus::Point(x - 1, y - 1),
      Gdiplus::Point(x + w + h / 2, y - 1)};
  fillQuad(points, kBarAlpha, 0);
}

void TQDrawButton(int x, int y, tb::PicHandle icon, int state) {
  int shift = 0;
  // In the plain icon state no frame is drawn and the picture stands alone.
  if (state == kTQButtonRaised || state == kTQButtonPressed) {
    const bool in = state == kTQButtonPressed;
    GuiImageList* left = in ? Button_Left_In : Button_Left;
    GuiImageList* right = in ? Button_Right_In : Button_Right;
    GuiImageList* middle = in ? Button_Middle_In : Button_Middle;
    // The frame needs all three pieces and is left out when one is missing; the icon is still
    // drawn. The middle piece fills columns 2 to 20, and the right piece starts at 21.
    if (left && right && middle) {
      left->DrawMasked(0, x, y);
      right->DrawMasked(0, x + kButtonRightX, y);
      middle->Draw(0, x + kButtonMiddleX, y, kButtonMiddleWidth, kButtonSize);
    }
    // A pressed icon moves one pixel right and down, following the pressed frame.
    if (in) shift = 1;
  }
  drawIcon(icon, x + kIconX + shift, y + kIconY + shift);
}

void TQDrawButtons(const TQWVTB* buttons, int count, int bar, int x0, int y0) {
  for (int i = 0; buttons && i < count; ++i)
    if (buttons[i].bar == bar) TQDrawButton(x0 + buttons[i].x, y0 + buttons[i].y, buttons[i].icon, buttons[i].state);
}

void TQDrawOutputSubToolbar(int x, int y) {
  if (outputSubTBn <= 0 || !TQSubToolbarBarLive(outputSubTB, 0)) return;
  const int x0 = x + g_TQDisplay_LeftBorder, y0 = y + g_TQDisplay_TopBorder;
  TQDrawButtonBarBackground(outputSubTB, outputSubTBn, 0, x0, y0);
  TQDrawButtons(outputSubTB, outputSubTBn, 0, x0, y0);
}

bool UpdateTQWVToolbarStatus(TQWVTB* buttons, int count, int px, int py) {
  const bool waveview = isWaveview(buttons);
  // Other drags own the pointer, so button states and hover globals keep their values until the
  // drag ends. Slider drags pass, because their value has to follow the pointer.
  if (waveview && ((g_TQDraggingObject != 0 && g_TQDraggingObject != kDragSlider0 &&
                    g_TQDraggingObject != kDragSlider1) ||
                   TQDraggingSelection || TQDraggingPage))
    return false;
  bool changed = false, hit = false;
  if (waveview) {
    g_TQOverInstrumentPanelSelectAll = g_TQOverInstrumentPanelText = false;
    // Leaving the panel must redraw it without its marker, so an instrument hovered until now
    // already counts as a change.
    changed = g_TQOverInstrumentPanel != -1;
    g_TQOverInstrumentPanel = -1;
  }
  const bool recording = TQRecording(), playing = TQPlaying(true);
  for (int i = 0; buttons && i < count; ++i) {
    TQWVTB& b = buttons[i];
    const uint8_t before = b.state;
    // Every button starts as a plain icon and only the one under the pointer is raised from that.
    // The old state is compared afterwards, so a pointer resting on one button causes no repaint.
    b.state = kTQButtonIcon;
    if (!TQSubToolbarBarLive(buttons, b.bar)) {
      changed = changed || before != b.state;
      continue;
    }
    int x0 = 0, y0 = 0;
    TQSubToolbarBarOrigin(buttons, b.bar, x0, y0);
    // The zone starts one pixel before the button and runs over the gap after it, so the pointer
    // does not fall between neighbours. Where two zones overlap, the button earlier in the array
    // wins.
    if (!hit && x0 + b.x - 1 <= px && px < x0 + b.x + b.width + kButtonGap && y0 + b.y - 1 <= py &&
        py < y0 + b.y + b.height + 1) {
      hit = true;
      // A blocked button still counts as hit, which keeps the pointer from reaching what lies
      // beneath. It stays in the icon state, which the click handler skips.
      const bool blocked = (recording && isRecordCommand(b.command)) || (playing && b.command == kPlayingCommand);
      b.state = blocked ? kTQButtonIcon : kTQButtonPressed;
      if (!recording && !playing && waveview)
        UniLoadString(hInst, static_cast<short>(b.tooltip), g_TQWaveviewStatusObjectStr, kTQStatusFieldLength);
    }
    changed = changed || before != b.state;
  }
  if (!hit && waveview && overSlider(buttons, px, py, changed)) hit = true;
  // The panel is tried last and reports a change on each step over it, so moving from one part of
  // a row to another is always repainted.
  if (!hit && waveview && overInstrumentPanel(px, py)) hit = changed = true;
  if (changed) Window_ForceWholeRedraw(waveview ? waveviewWin : outputWin);
  return hit;
}

bool ProcessTQWVToolbarClick(TQWVTB* buttons, int count, bool press) {
  if (isWaveview(buttons) && g_TQOverInstrumentPanel >= 0) {
    // A click reaches the panel twice, as a press and as its release; it
    // acts once, on the press when there was one.
    static bool actedOnPress = false;
    if (!press && actedOnPress) {
      actedOnPress = false;
      return true;
    }
    actedOnPress = press;
    clickInstrumentPanel(static_cast<uint16_t>(g_TQOverInstrumentPanel));
    return true;
  }
  if (isWaveview(buttons) && g_TQOverSlider >= 0) {
    // With a slider hovered but no value known, the click is used up and nothing is set.
    if (g_TQSliderValue < 0) return true;
    // A press starts a drag, and a click that is not a press sets the value under the pointer
    // directly.
    if (press)
      setupSliderDrag(g_TQOverSlider);
    else
      clickSlider(g_TQOverSlider, g_TQSliderValue);
    return true;
  }
  // Buttons act on release. A press is reported as unhandled, so the caller can still use it.
  if (press || !buttons || count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    TQWVTB& b = buttons[i];
    // The hover step marks at most one button as pressed, and that mark is what selects the button
    // here. Plain icons, blocked ones among them, are passed over.
    if (b.state != kTQButtonRaised && b.state != kTQButtonPressed) continue;
    b.state = kTQButtonRaised;
    // The state is set before the command goes out, since the command may itself run code that
    // repaints the bar.
    if (b.command != 0)
      g_calls.Get().SendCommand(b.command);
    else
      g_calls.Get().GeneralButtonCommand(b.key);
    return true;
  }
  return false;
}

void RepositionTQWVTooltips(TQWVTB*, int) {}

// ---- Bars and sliders ----

namespace {

constexpr uint8_t kInfoBarAlpha = 210, kInfoBarGrey = 192;
constexpr uint8_t kTrackAlpha = 128, kTrackGrey = 192;
constexpr uint8_t kWhite = 255, kGreyNote = 128;
constexpr short kStrSliderLabel = 4040;  // + slider index
constexpr int kSliderLabelLength = 64;
constexpr int kSliderFontSize = 10;      // points, "Helvetica"
constexpr int32_t kTrackInset = 22;      // pixels between the bar's ends and the track
constexpr int32_t kThumbHeight = 4, kMarkHeight = 4;
constexpr int32_t kManyValues = 20;      // above: a wedge instead of ticks
constexpr int32_t kLabelTextX = 18, kLabelTextDown = 14, kLabelTextUp = 17;
constexpr int32_t kSmallestNoteLabelExtra = 16;

// Directions -1, 0 and 1 lie to the left of the anchor x, and others such as 2 and 3 to its right.
bool leftOf(int direction) { return direction >= -1 && direction <= 1; }
// Odd directions hang down from the anchor y and even ones stand up from it; -1 is odd too. So 1
// is left and down, 2 is right and up.
bool hangsDown(int direction) { return (direction & 1) != 0; }

Gdiplus::Color white(uint8_t alpha) { return ColorFromRGBPlus(kWhite, kWhite, kWhite, alpha); }

// The slider's label while hovered: its name, and the sensitivity in per
// cent for slider 0.
void sliderLabel(int index, char16_t* text) {
  UniLoadString(hInst, static_cast<short>(kStrSliderLabel + index), text, kSliderLabelLength);
  if (index != 0) return;
  char16_t percent[16];
  // Adding 0.5 rounds to the nearest per cent: half the maximum sensitivity reads 50%.
  _Uni_sprintf(percent, 16, u"%d%%", static_cast<int>(100.0f * g_TQSensitivity / kTQMaxSensitivity + 0.5f));
  const size_t n = Uni_strlen(text);
  // The end mark moves along with each character, so a long translated name cuts the percentage
  // short but leaves a terminated text within 64 units.
  for (size_t i = 0; percent[i] && n + i + 1 < kSliderLabelLength; ++i) {
    text[n + i] = percent[i];
    text[n + i + 1] = 0;
  }
}

}  // namespace

void TQDrawInfoBarBackground(int, int x, int y, int w) {
  const int32_t h = g_Display_ButtonBarHeight;
  // The anchor x is the right end, and the bar grows left by w. The slope is on the left side and
  // widens towards the top, mirroring the button bars.
  const Gdiplus::Point points[4] = {Gdiplus::Point(x - w, y + h), Gdiplus::Point(x + 1, y + h),
                                    Gdiplus::Point(x + 1, y - 1), Gdiplus::Point(x - w - h / 2, y - 1)};
  fillQuad(points, kInfoBarAlpha, kInfoBarGrey);
}

void TQDrawProcessingBarBackground(int, int x, int y, int w) {
  // Twice the height of a button bar, growing upwards from y, so the slope widens towards the
  // bottom.
  const int32_t h = 2 * g_Display_ButtonBarHeight;
  const Gdiplus::Point points[4] = {Gdiplus::Point(x - w, y - h), Gdiplus::Point(x + 1, y - h),
                                    Gdiplus::Point(x + 1, y + 1), Gdiplus::Point(x - w - h / 2, y + 1)};
  fillQuad(points, kBarAlpha, 0);
}

void TQDrawSliderBarBackground(int index, int direction, int x, int y, int length) {
  if (index < 0 || index >= kTQSliders) return;
  const int32_t H = g_Display_ButtonBarHeight;
  int32_t ys[4];
  if (hangsDown(direction)) {
    // The far end slopes by half the bar's width. With y = 10, length 200 and H = 24, the edge at
    // the anchor ends at 210 and the outer edge at 198.
    ys[0] = ys[1] = y - 1, ys[2] = y + length, ys[3] = y + length - H / 2;
  } else {
    ys[0] = ys[1] = y + 1, ys[2] = y - length, ys[3] = y - length + H / 2;
  }
  int32_t xs[4];
  if (leftOf(direction)) {
    xs[0] = x - H, xs[1] = x + 1, xs[2] = x + 1, xs[3] = x - H;
  } else {
    xs[0] = x - 1, xs[1] = x + H, xs[2] = x + H, xs[3] = x - 1;
    // On the right side the third corner is the outer one, so the two lengths change places to
    // keep the shorter edge away from the anchor.
    std::swap(ys[2], ys[3]);
  }
  const Gdiplus::Point points[4] = {Gdiplus::Point(xs[0], ys[0]), Gdiplus::Point(xs[1], ys[1]),
                                    Gdiplus::Point(xs[2], ys[2]), Gdiplus::Point(xs[3], ys[3])};
  fillQuad(points, kBarAlpha, 0);
  // overSlider adds the scroll, and for slider 1 the notation area's offset, to this rectangle.
  // The x and y given here must therefore leave both out, or they would count twice.
  TQSliderRect& r = sliderBackgroundRect[index];
  r.top = cut16(hangsDown(direction) ? y : ys[3]);
  r.bottom = cut16(hangsDown(direction) ? ys[3] : y);
  r.left = cut16(leftOf(direction) ? x - H : x);
  r.right = cut16(leftOf(direction) ? x : x + H);
}

// Draws from the track's geometry outwards and finally stores the track for overSlider, which
// turns a pointer height into a value with it. The hover step has to see a drawn slider before it
// can report a value, and x and y follow the same rule as for the background.
void TQDrawSliderBar(int index, int direction, int x, int y, int length, int value) {
  if (index < 0 || index >= kTQSliders) return;
  const int32_t H = g_Display_ButtonBarHeight, m = H / 4, max = kTQMaxSliderValue[index];
  const bool over = index == g_TQOverSliderBackground;
  // 1. The label.
  Font_SetFont(tb::kFontHelvetica, 0, kSliderFontSize);
  char16_t label[kSliderLabelLength] = {};
  int32_t labelWidth = 0;
  if (over) {
    sliderLabel(index, label);
    TextSize16 size;
    UniGetTextExtentPoint32(tb::GetPort(), label, static_cast<int>(Uni_strlen(label)), &size);
    labelWidth = size.cx + H + (index == 1 ? kSmallestNoteLabelExtra : 0);
  }
  // 2. The track.
  int32_t top = 0, bottom = 0;
  // With y = 0, length 200 and H = 24, m is 6: the track runs from 12 + 22 = 34 to 200 - 12 - 12 -
  // 22 = 154. The upward case mirrors this, from y - 154 to y - 34.
  if (hangsDown(direction)) {
    top = y + 2 * m + kTrackInset;
    bottom = y + length - H / 2 - 2 * m - kTrackInset;
  } else {
    top = y - length + H / 2 + 2 * m + kTrackInset;
    bottom = y - 2 * m - kTrackInset;
  }
  const int32_t left = leftOf(direction) ? x - H + m : x + m;
  const int32_t right = leftOf(direction) ? x - m : x + H - m;
  const int32_t w = right - left, c = (left + right) / 2;
  // A hovered slider is drawn solid, so it stands out even with transparencies on.
  const uint8_t alpha = g_TQDrawTransparencies && !over ? kTrackAlpha : 255;
  {
    // 3. The track's wedge or its ticks.
    ShapeScope shape;
    const Gdiplus::Color trackColour = ColorFromRGBPlus(kTrackGrey, kTrackGrey, kTrackGrey, alpha);
    if (max > kManyValues) {
      MacGdiplus::SolidBrush brush(trackColour);
      const Gdiplus::Point wedge[3] = {Gdiplus::Point(left, top), Gdiplus::Point(right, top),
                                       Gdiplus::Point(c, bottom + 3)};
      shape.g.FillPolygon(&brush, wedge, 3);
    } else {
      MacGdiplus::Pen pen(trackColour, 1.0f);
      shape.g.DrawLine(&pen, c, top, c, bottom);
      for (int32_t i = 0; i <= max; ++i) {
        const int32_t yi = top + (bottom - top) * i / max;
        // Half the tick's length, shrinking downwards to about a quarter of the full width. With w
        // = 12 and max = 4 the halves are 6 at i = 0, 4 at i = 2 and 1 at i = 4.
        const int32_t h = ((w / 4 - w) * i / max + w) / 2;
        shape.g.DrawLine(&pen, c - h, yi, c + h, yi);
      }
    }
    // 4. The thumb; 5. the sensitivity slider's marks.
    MacGdiplus::Pen pen(white(alpha), 1.0f);
    // The thumb is four pixels high and starts two above its value's position, which centres it.
    // Multiplying before dividing keeps the position exact to the pixel in whole numbers.
    shape.g.DrawRectangle(&pen, left, top - 2 + (bottom - top) * value / max, w, kThumbHeight);
    if (index == 0) {
      MacGdiplus::SolidBrush brush(white(alpha));
      for (int32_t markY : {top - m - 22, top - m - 16, top - m - 10, top - m - 4, bottom + m + 8})
        shape.g.FillRectangle(&brush, left, markY, w, kMarkHeight);
    }
  }
  // 6. The label tab while hovered.
  if (over) {
    const int32_t h = index == 0 ? H : 3 * H / 2;
    const int32_t ya = hangsDown(direction) ? y - 1 : y + 1;
    const int32_t yb = hangsDown(direction) ? y + h : y - h;
    const bool toLeft = leftOf(direction);
    const int32_t near = toLeft ? x - H - 1 : x + H + 1;
    const int32_t far = toLeft ? x - H - labelWidth : x + H + labelWidth;
    // The tab's outer edge moves back towards the slider by half its height, so the tab is
    // narrower at the end away from the anchor.
    const int32_t slant = toLeft ? h / 2 : -h / 2;
    const Gdiplus::Point tab[4] = {Gdiplus::Point(near, ya), Gdiplus::Point(far, ya),
                                   Gdiplus::Point(far + slant, yb), Gdiplus::Point(near, yb)};
    fillQuad(tab, kBarAlpha, 0);
    Wimp_SetColour(RGB(kWhite, kWhite, kWhite));
    Font_TextOut(toLeft ? x - H - labelWidth + kLabelTextX : x + H + kLabelTextX,
                 hangsDown(direction) ? y + H / 6 + kLabelTextDown : y - H + kLabelTextUp, label);
  }
  // 7. The smallest-note slider's two notes.
  if (index == 1) {
    const RGBColor noteColour = over ? RGB(kWhite, kWhite, kWhite) : RGB(kGreyNote, kGreyNote, kGreyNote);
    drawFlaggedNote(6, left, top - m - 5, 6.0f, 17, noteColour, false);
    drawFlaggedNote(2, left, bottom + m + 21, 6.0f, 16, noteColour, false);
  }
  // 8. The track for the hover test.
  sliderRect[index] = TQSliderRect{cut16(top), cut16(left), cut16(bottom), cut16(right)};
}

namespace {

constexpr int32_t kPanelWidth = 106;        // the panel's background from its anchor
const RGBColor kPanelGround = RGB(0, 0, 0);  // the names lie on the panel's black backing
constexpr int32_t kPanelExtra = 77;         // the background's height beyond the rows
constexpr int32_t kPanelSlant = 53;         // its top's slant
constexpr int32_t kPanelRowsInset = 12;     // the rows' outline inside the background
constexpr int32_t kPanelRowsLeft = 94;      // and their left from the anchor
constexpr int32_t kPanelRowsTop = 65;       // and their top below the background's top
constexpr int32_t kPanelTextX = 16;         // the name's x in its row
constexpr int32_t kPanelBaseline = 11;      // the name's baseline in its row
constexpr uint16_t kNoCandidate = 0xFFFF;
const RGBColor kPanelMarker = RGB(64, 64, 64);

// Whether the note under the pointer was recognised as instrument id: one of
// its pitches' groups names it first (id 0 stands for no instrument too).
bool hoveredNoteIsInstrument(uint16_t id) {
  // Tested first, so the current track is not looked up in a song without tracks.
  if (tunewrightTracks.nTracks == 0) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0 || !t.notes || g_TQOverNote < 0 || static_cast<uint32_t>(g_TQOverNote) >= t.nNotes)
    return false;
  const NotesFound& note = t.notes[g_TQOverNote];
  // The stored pitch count is limited to the array's size before it is used as a loop bound.
  const int n = std::min<int>(note.nPitches, kTQMaxPitchesInChord);
  for (int k = 0; k < n; ++k) {
    const HarmonicGroup* g = note.pitch[k].harmonicGroup;
    if (!g) continue;
    // Only the first candidate decides. A note that lists the instrument further down does not
    // highlight its row.
    const uint16_t first = g->candidates[0].instrumentId;
    if (first == id || (id == 0 && first == kNoCandidate)) return true;
  }
  return false;
}

// The name a mixer instrument is listed under.
void panelName(uint16_t id, char16_t* text, int size) {
  const TQInstrumentIdDesc* desc = TQInstrumentIdDescFor(id);
  // An empty name counts as missing. Instrument 7 without a usable name is listed as "Inst 7", and
  // id 0 as "Unset".
  if (desc && desc->name && desc->name[0])
    _Uni_sprintf(text, size, u"%s", desc->name);
  else if (id != 0)
    _Uni_sprintf(text, size, u"Inst %d", static_cast<int>(id));
  else
    _Uni_sprintf(text, size, u"Unset");
}

}  // namespace

void TQDrawInstrumentPanel(int direction, int x, int y) {
  const int32_t n = g_TQnMixerInstruments;
  // The background's height follows the list: five instruments give 14 * 5 + 77 = 147 pixels.
  const int32_t P = kPanelRowHeight * n + kPanelExtra;
  const bool toLeft = leftOf(direction), down = hangsDown(direction);
  const int32_t near = toLeft ? x + 1 : x - 1, far = toLeft ? x - kPanelWidth : x + kPanelWidth;
  const int32_t edge = down ? y - 1 : y + 1, end = down ? y + P : y - P;
  const int32_t slanted = down ? y + P - kPanelSlant : y - P + kPanelSlant;
  const Gdiplus::Point points[4] = {Gdiplus::Point(far, edge), Gdiplus::Point(near, edge),
                                    Gdiplus::Point(near, end), Gdiplus::Point(far, slanted)};
  fillQuad(points, kBarAlpha, 0);

  TQSliderRect& r = TQInstrumentPanelRect;
  // The area of the rows, 82 pixels wide on either side, recorded without scroll for
  // overInstrumentPanel. Its height is 14 * n both ways: an upward panel starts at y - (14 * n +
  // 77) + 65 = y - 14 * n - 12 and ends at y - 12.
  r.left = cut16(toLeft ? x - kPanelRowsLeft : x + kPanelRowsInset);
  r.right = cut16(toLeft ? x - kPanelRowsInset : x + kPanelRowsLeft);
  r.top = cut16(down ? y + kPanelRowsInset : y - P + kPanelRowsTop);
  r.bottom = cut16(down ? y + kPanelRowHeight * n + kPanelRowsInset : y - kPanelRowsInset);

  for (int32_t i = 0; i < n; ++i) {
    const uint16_t id = g_TQMixerInstruments[i];
    const int32_t row = r.top + kPanelRowHeight * i;
    // The hovered id is a wider signed number, so -1 for no row matches no 16-bit id, not even
    // 65535.
    const bool hovered = g_TQOverInstrumentPanel == id;
    // Bold marks the instrument whose notes a select-all click would take, and also the one
    // recognised in the note under the pointer, which ties the two displays together.
    const bool emphasised = (g_TQOverInstrumentPanelSelectAll && hovered) || hoveredNoteIsInstrument(id);
    char16_t text[kTQStatusFieldLength];
    panelName(id, text, kTQStatusFieldLength);
    Font_SetFont(tb::kFontHelvetica, emphasised ? tb::kStyleBold : 0, kSliderFontSize);
    Wimp_SetColour(hovered || emphasised ? RGB(kWhite, kWhite, kWhite)
                                         : TQInstrumentColourOnGround(TQColourForInstrumentId(id), id, kPanelGround));
    Font_TextOut(r.left + kPanelTextX, row + kPanelBaseline, text);
    if (hovered) {
      // The marker is white over the select-all part and dark grey over the rest of the row, a
      // hint of what a click there would do.
      Wimp_SetColour(emphasised ? RGB(kWhite, kWhite, kWhite) : kPanelMarker);
      Font_TextOut(r.left, row + kPanelBaseline, u">");
    }
  }
}
