// sub_toolbar.cpp - the sub-toolbars of the wave view and of the score
// window (see sub_toolbar.h): building, drawing, the hover test and the
// click. Shapes go through the vector layer on the current port; the
// button frames are the toolbar's frame images (runtime/graphics/
// toolbar_bitmaps.h), the icons the command table's pictures.
#include "waveview/sub_toolbar.h"

#include <algorithm>

#include "audio_io/playback.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/port.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/windows.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/status_texts.h"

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
constexpr uint8_t kTrackWithoutRhythmFlag = 0x80;
constexpr uint32_t kRecordCommands[] = {13901, 13902, 13903};
constexpr uint32_t kPlayingCommand = 25109;
constexpr uint32_t kDragSlider0 = 10, kDragSlider1 = 11;

ITQSubToolbarCalls g_defaultCalls;
ITQSubToolbarCalls* g_calls = &g_defaultCalls;

bool isWaveview(const TQWVTB* buttons) { return buttons == waveviewSubTB; }

// NH: the notation area's height, none for a single track without rhythm.
int32_t notationHeightOfSong() {
  const bool none = tunewrightTracks.nTracks == 1 && (tunewrightTracks.track[0].flags & kTrackWithoutRhythmFlag);
  return none ? 0 : g_TQDisplay_NotationHeight;
}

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

int32_t waveStripHeight() {
  const bool strip = !TQRecording() && g_TQWaveRedrawEntries && g_TQWaveRedrawNEntries &&
                     (TQCurrentTrack().flags & kTrackWithoutRhythmFlag);
  return strip ? g_TQDisplay_WaveHeight : 0;
}

void fillQuad(const Gdiplus::Point (&points)[4], uint8_t alpha, uint8_t grey) {
  MacGdiplus::Graphics g(tb::GetPort());
  g.EnterQZContext();
  g.SetSmoothingMode(g_TQDrawSmoothLines ? MacGdiplus::SmoothingModeAntiAlias : MacGdiplus::SmoothingModeNone);
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(grey, grey, grey, g_TQDrawTransparencies ? alpha : 255));
  g.FillPolygon(&brush, points, 4);
  g.LeaveQZContext();
}

void drawIcon(tb::PicHandle icon, int left, int top) {
  if (!icon) return;
  tb::DrawPicture(icon, tb::Rect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                                 static_cast<int16_t>(top + kIconSize), static_cast<int16_t>(left + kIconSize)});
}

bool isRecordCommand(uint32_t command) {
  return std::find(std::begin(kRecordCommands), std::end(kRecordCommands), command) != std::end(kRecordCommands);
}

}  // namespace

void TQInstallSubToolbarCalls(ITQSubToolbarCalls* calls) { g_calls = calls ? calls : &g_defaultCalls; }

void AddToTQWVToolbar(TQWVTB* buttons, int& count, int bar, int x, uint32_t key) {
  if (!buttons || count < 0 || count >= kTQSubToolbarButtons) return;
  TQWVTB b;
  b.bar = static_cast<uint8_t>(bar);
  b.x = x + 1;
  b.y = 1;
  b.width = kButtonSize;
  b.height = kButtonSize;
  b.key = key;
  if (!g_calls->FindCommand(key, &b.icon, &b.command, &b.tooltip)) {
    b.icon = nullptr;
    b.command = b.tooltip = 0;
  }
  buttons[count++] = b;
}

void TQSubToolbarBarOrigin(const TQWVTB* buttons, int bar, int& x0, int& y0) {
  x0 = scrollOf(buttons) + g_TQDisplay_LeftBorder;
  if (bar == 1) {
    y0 = clientOf(buttons).bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight +
         g_TQDisplay_NotationDividerHeight;
  } else if (bar == 0 && isWaveview(buttons)) {
    y0 = g_TQDisplay_TopBorder + waveStripHeight();
  } else {
    y0 = g_TQDisplay_TopBorder;
  }
}

bool TQSubToolbarBarLive(const TQWVTB* buttons, int bar) {
  const int32_t nh = notationHeightOfSong();
  if (bar == 1) return nh >= kMinLiveHeight;
  return clientOf(buttons).bottom - g_TQDisplay_BottomBorder - nh >= kMinLiveHeight;
}

void TQDrawButtonBarBackground(const TQWVTB* buttons, int count, int bar, int x, int y) {
  int32_t w = 0;
  for (int i = 0; buttons && i < count; ++i)
    if (buttons[i].bar == bar) w += buttons[i].width + kButtonGap;
  const int32_t h = g_Display_ButtonBarHeight;
  const Gdiplus::Point points[4] = {
      Gdiplus::Point(x + w, y + h), Gdiplus::Point(x - 1, y + h), Gdiplus::Point(x - 1, y - 1),
      Gdiplus::Point(x + w + h / 2, y - 1)};
  fillQuad(points, kBarAlpha, 0);
}

void TQDrawButton(int x, int y, tb::PicHandle icon, int state) {
  int shift = 0;
  if (state == kTQButtonRaised || state == kTQButtonPressed) {
    const bool in = state == kTQButtonPressed;
    GuiImageList* left = in ? Button_Left_In : Button_Left;
    GuiImageList* right = in ? Button_Right_In : Button_Right;
    GuiImageList* middle = in ? Button_Middle_In : Button_Middle;
    if (left && right && middle) {
      left->DrawMasked(0, x, y);
      right->DrawMasked(0, x + kButtonRightX, y);
      middle->Draw(0, x + kButtonMiddleX, y, kButtonMiddleWidth, kButtonSize);
    }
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
  if (waveview && g_TQDraggingObject != 0 && g_TQDraggingObject != kDragSlider0 &&
      g_TQDraggingObject != kDragSlider1)
    return false;
  bool changed = false, hit = false;
  const bool recording = TQRecording(), playing = TQPlaying(true);
  for (int i = 0; buttons && i < count; ++i) {
    TQWVTB& b = buttons[i];
    const uint8_t before = b.state;
    b.state = kTQButtonIcon;
    if (!TQSubToolbarBarLive(buttons, b.bar)) {
      changed = changed || before != b.state;
      continue;
    }
    int x0 = 0, y0 = 0;
    TQSubToolbarBarOrigin(buttons, b.bar, x0, y0);
    if (!hit && x0 + b.x - 1 <= px && px < x0 + b.x + b.width + kButtonGap && y0 + b.y - 1 <= py &&
        py < y0 + b.y + b.height + 1) {
      hit = true;
      const bool blocked = (recording && isRecordCommand(b.command)) || (playing && b.command == kPlayingCommand);
      b.state = blocked ? kTQButtonIcon : kTQButtonPressed;
      if (!recording && !playing && waveview)
        UniLoadString(hInst, static_cast<short>(b.tooltip), g_TQWaveviewStatusObjectStr, kTQStatusFieldLength);
    }
    changed = changed || before != b.state;
  }
  if (changed) Window_ForceWholeRedraw(waveview ? waveviewWin : outputWin);
  return hit;
}

bool ProcessTQWVToolbarClick(TQWVTB* buttons, int count, bool press) {
  if (press || !buttons || count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    TQWVTB& b = buttons[i];
    if (b.state != kTQButtonRaised && b.state != kTQButtonPressed) continue;
    b.state = kTQButtonRaised;
    if (b.command != 0)
      g_calls->SendCommand(b.command);
    else
      g_calls->GeneralButtonCommand(b.key);
    return true;
  }
  return false;
}

void RepositionTQWVTooltips(TQWVTB*, int) {}
