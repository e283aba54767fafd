// Toolbars: placement, drawing and tracking of the program's own buttons.
#include "shell/toolbar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dialogs/preferences_dialog.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_region.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/window.h"
#include "platform/utf8.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/graphics_resources.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/scan_store.h"
#include "shell/keypad.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "shell/window_handlers.h"
#include "song/crash_backup.h"
#include "song/engine.h"
#include "song/recording.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"

// Keeps the program's toolbars as fixed arrays of button records and carries them from layout
// through drawing and mouse tracking to the command. Builder calls append records from left to
// right, taking label, icon, command and tooltip from one table by key, so the icons must be
// loaded first. GetButtons ties a window to its array, and painting, hit testing and shading work
// on that. CheckButtons moves the hover or press look and records the tracked button in the shared
// TBover and TBwin, which PressButton reads to send a command event or run a key's built-in
// action. The rest opens menus under buttons, turns pages and supplies tooltip text.
#define TW_DEFINE_ICON(name, id) tb::PicHandle name = nullptr;
TW_TOOLBAR_ICONS(TW_DEFINE_ICON)
#undef TW_DEFINE_ICON

void LoadToolbarIcons() {
// An icon already held is kept, so a second call loads just those that are still null.
#define TW_LOAD_ICON(name, id) \
  if (!name) name = GetCIcon(id);
  TW_TOOLBAR_ICONS(TW_LOAD_ICON)
#undef TW_LOAD_ICON
}

void ReleaseToolbarIcons() {
// Clearing the global after the release lets a later LoadToolbarIcons fetch the icon again. Button
// records hold their own copy of the handle, so they must not be drawn after this.
#define TW_RELEASE_ICON(name, id) \
  ReleaseResource(name);          \
  name = nullptr;
  TW_TOOLBAR_ICONS(TW_RELEASE_ICON)
#undef TW_RELEASE_ICON
}

// Columns are key, address of the icon global, label string id, command and tooltip string id; 0
// in one of the last three means none. The icon is held by address because the globals are still
// null when the table is built. A row with command 0, such as key 10, is acted on by key in
// ExcecuteGeneralButtonCommands. Keys 4113, 4134 and 4123 share an icon and label but send
// different commands.
const ToolbarCommand g_ToolbarCommands[] = {
    {0, &tb_open, 1721, 25101, 50212},
    {36, &tb_openpdf, 1217, 1, 0},
    {1, &tb_scan, 357, 4, 0},
    {2, &tb_menu, 0, 0, 0},
    {3, &tb_list, 358, 14603, 0},
    {5, &tb_prefs, 0, 53006, 0},
    {6, &tb_help, 0, -1648999, 50213},
    {7, &tb_web, 0, -1648992, 0},
    {8, &tb_read, 153, 21701, 0},
    {9, &tb_menu, 0, 0, 0},
    {10, &tb_left, 0, 0, 0},
    {11, &tb_right, 0, 0, 0},
    {12, &tb_zoom, 154, 0, 0},
    {13, &tb_zoom, 0, 24801, 0},
    {14, &tb_zoom50, 0, 24802, 0},
    {15, &tb_zoom100, 0, 24803, 0},
    {16, &tb_upsidedown, 0, 21511, 0},
    {17, &tb_onside, 0, 21513, 0},
    {37, &tb_onsidecw, 0, 21512, 1249},
    {38, &tb_findstaves, 1248, 21514, 1250},
    {18, &tb_scan, 156, 21516, 0},
    {34, &tb_scan, 1174, 21516, 0},
    {4103, &tb_open, -99, -93, -96},
    {4104, &tb_open, -98, -92, -95},
    {4096, &tb_recordwave, 2004, 25109, 50210},
    {4097, &tb_menu, 0, 0, 50209},
    {4098, &tb_inserttrack, 2101, 25111, 50219},
    {4099, &tb_menu, 0, 0, 50218},
    {4100, &tb_tunewright, 2551, 0, 0},
    {4101, &tb_tunewright, 2419, 0, 50215},
    {4112, &tb_tqmakescore, 2000, 25313, 50418},
    {4113, &tb_play, 424, 13903, 50419},
    {4134, &tb_play, 424, 13902, 50519},
    {4123, &tb_play, 424, 13901, 50428},
    {4114, &tb_stop, 425, 13904, 50429},
    {4135, &tb_stop, 425, 13904, 50530},
    {4124, &tb_stop, 425, 13904, 50430},
    {4118, &tb_zoom, 0, 14204, 50420},
    {4119, &tb_zoom50, 0, 14201, 50426},
    {4120, &tb_zoom100, 0, 14202, 50421},
    {4121, &tb_zoom200, 0, 14203, 50422},
    {4117, &tb_scalemode, 2007, 0, 50425},
    {4132, &tb_scalemoded, 0, 0, 4036},
    {4133, &tb_scalemodec, 0, 0, 4037},
    {4116, &tb_notemode, 2005, 0, 50424},
    {4130, &tb_notemoden, 2005, 0, 4032},
    {4131, &tb_notemodeb, 2006, 0, 4033},
    {4115, &tb_playmode, 2002, 0, 50423},
    {4128, &tb_playmodew, 0, 0, 4035},
    {4129, &tb_playmodem, 0, 0, 4034},
    {4122, &tb_save, 0, 25304, 50408},
    {4125, &tb_saveorv, 4028, 25001, 0},
    {4127, &tb_savev4, 4029, 25002, 0},
    {4136, &tb_tqsepinsts, 2109, 13801, 4075},
    {4137, &tb_timesig, 2010, 13702, 4076},
    {19, &tb_left, 0, 0, 0},
    {20, &tb_right, 0, 0, 0},
    {21, &tb_save, 0, 25204, 0},
    {22, &tb_saveorv, 4028, 24301, 0},
    {23, &tb_savev4, 4029, 24302, 0},
    {24, &tb_print, 0, 25215, 0},
    {25, &tb_zoom, 154, 0, 0},
    {26, &tb_zoom, 0, 24701, 0},
    {27, &tb_zoom100, 0, 24703, 0},
    {28, &tb_zoom200, 0, 24704, 0},
    {29, &tb_transpose, 754, 25604, 0},
    {39, &tb_extractparts, 1257, 25602, 0},
    {30, &tb_play, 424, 25701, 0},
    {40, &tb_stop, 425, 25702, 1266},
    {31, &tb_delpage, 354, 25411, 0},
    {32, &tb_delscore, 355, 25416, 0},
    {35, &tb_perform, 0, 25511, 0},
};
const int g_NToolbarCommands = int(sizeof g_ToolbarCommands / sizeof g_ToolbarCommands[0]);

// Only the first mainTBn records are in use; the counter is also the index at which the next
// button is appended.
OWNTB mainTB[kToolbarButtons];
int mainTBn = 0;
OWNTB outputTB[kToolbarButtons], scannedTB[kToolbarButtons], waveviewTB[kToolbarButtons];
int outputTBn = 0, scannedTBn = 0, waveviewTBn = 0;
bool OverButton = false, ButtonDown = false, nextButtonDown = false;

namespace {

constexpr int kSmallFontSize = 11;

void UseSmallFont() {
  tb::TextFont(0);
  tb::TextSize(kSmallFontSize);
}

std::string Utf8(const char16_t* text) { return text ? Utf8_FromUtf16(text) : std::string(); }

// Measures in the same font that DrawTBButton draws with, so the width fits the drawn text. The
// font of the current port stays changed afterwards.
int LabelWidth(const char16_t* label) {
  if (!label || !*label) return 0;
  UseSmallFont();
  return tb::TextWidth(Utf8(label));
}

// The label field holds kToolbarLabelUnits units with its terminator: a
// longer text is cut, never written beyond the field.
void CopyLabel(char16_t* field, const char16_t* text) {
  // A null text leaves just the terminator. Otherwise at most 39 units are copied, which keeps the
  // 40th for it.
  int n = 0;
  for (; text && text[n] && n < kToolbarLabelUnits - 1; ++n) field[n] = text[n];
  field[n] = 0;
}

// Does not test for a full bar: both callers compare *count with kToolbarButtons first. Only the
// geometry is filled in here; the caller adds the rest and then calls InitialState.
OWNTB& Append(OWNTB* bar, int* count, int gap, int width, int height) {
  OWNTB& b = bar[*count];
  // The arrays are reused, so the slot is reset to drop a former button's label, kind and state.
  b = OWNTB{};
  // Real buttons get 5 pixels of padding, so 20 becomes 25. Width 0 stays 0 because it marks a
  // separator.
  if (width > 0) width += 5;
  if (*count == 0) {
    b.x = gap;
  } else {
    const OWNTB& prev = bar[*count - 1];
    // The extra pixel after a zero-width record makes room for the separator's second line, drawn
    // at x + 1. After a button at 10 of width 25, gap 2 gives 38; after a separator at 40, gap 3
    // gives 45.
    b.x = prev.x + prev.width + gap + 1 + (prev.width == 0 ? 1 : 0);
  }
  b.y = 2;
  b.width = width;
  // One less is stored because drawing and hit testing count y + height as part of the button. A
  // height of 24 is stored as 23, and the drawn rectangle runs from 2 to 26, 24 pixels again.
  b.height = height - 1;
  b.gap = gap;
  ++*count;
  return b;
}

// Needs the width and the group fields set beforehand. A lone button that can be pressed must
// therefore have a nonzero group position or size, for example 1 of 1; with both 0 it becomes
// plain text that ButtonAt never hits.
void InitialState(OWNTB& b) {
  if (b.width == 0)
    b.state = 4;
  else if (b.groupPosition || b.groupSize)
    b.state = 0;
  else
    b.state = 5;
}

}  // namespace

// Keys are not in order in the table, so this is a linear search; null means that the key has no
// row.
const ToolbarCommand* FindToolbarCommand(uint32_t key) {
  for (int i = 0; i < g_NToolbarCommands; ++i)
    if (g_ToolbarCommands[i].key == key) return &g_ToolbarCommands[i];
  return nullptr;
}

// The width must already include the label, which is not measured here. The key and command stay
// 0, so unless the caller fills them in, a press ends in the default case of
// ExcecuteGeneralButtonCommands. A full bar ignores the call.
void AddToOwnToolBar(OWNTB* bar, int* count, int gap, int width, int height, tb::PicHandle icon, const char16_t* label,
                     bool beside, uint8_t position, uint8_t size) {
  if (*count >= kToolbarButtons) return;
  OWNTB& b = Append(bar, count, gap, width, height);
  b.icon = icon;
  CopyLabel(b.label, label);
  b.beside = beside;
  b.groupPosition = position;
  b.groupSize = size;
  InitialState(b);
}

// The width passed covers everything but the label, whose measured width is added: 30 plus a label
// of 42 plus the padding gives 77. A separator thus needs width 0 and a key without a label. A key
// that has no row still makes a button, with the key but no icon, label or command.
void AddToOwnToolBarNew(OWNTB* bar, int* count, int gap, int width, int height, int key, bool beside, uint8_t position,
                        uint8_t size) {
  if (*count >= kToolbarButtons) return;
  char16_t label[256] = {};
  const ToolbarCommand* command = FindToolbarCommand(uint32_t(key));
  if (command && command->label != 0) UniLoadString(0, short(command->label), label, 256);
  int labelWidth = LabelWidth(label);
  OWNTB& b = Append(bar, count, gap, width + labelWidth, height);
  CopyLabel(b.label, label);
  b.beside = beside;
  b.groupPosition = position;
  b.groupSize = size;
  b.key = uint32_t(key);
  if (command) {
    // The handle is copied at this moment. If the icons are not loaded yet, the button keeps a
    // null icon even after they are.
    b.icon = *command->icon;
    b.command = command->command;
    b.tooltip = command->tooltip;
  }
  InitialState(b);
}

// Gives the bare text width, without the 5 pixels that Append adds.
int stringFromIDWidth(int id) {
  char16_t text[256] = {};
  UniLoadString(0, short(id), text, 256);
  return LabelWidth(text);
}

// An unknown or null window gives a null array and count 0, so loops over the result simply do
// nothing. The null tests matter because a toolbar window that does not exist would otherwise
// match a null argument.
int GetButtons(tb::WindowRef window, OWNTB** out) {
  if (window && window == mainWin) {
    *out = mainTB;
    return mainTBn;
  }
  for (auto [bar, array, count] :
       {std::tuple{outputBar, outputTB, &outputTBn}, std::tuple{scannedBar, scannedTB, &scannedTBn},
        std::tuple{waveviewBar, waveviewTB, &waveviewTBn}})
    if (window && window == bar) {
      *out = array;
      return *count;
    }
  // The palette window has two button sets, chosen by CurrOrvGrid at the time of the call, so an
  // index kept from an earlier call may be out of range for the present set.
  if (window && window == paletteWin) {
    *out = CurrOrvGrid >= 5 ? paletteexTB : paletteTB;
    return CurrOrvGrid >= 5 ? paletteexTBn : paletteTBn;
  }
  *out = nullptr;
  return 0;
}

namespace {

constexpr int kLabelActiveColour = 20, kLabelInactiveColour = 21;  // palette colours
constexpr int kModeFillColour = 17, kModeHoverColour = 16, kModeFrameColour = 18;

// The wave view's mode buttons show the mode in force.
bool ShowsCurrentMode(uint32_t key) {
  // These pairs must agree with ExcecuteGeneralButtonCommands, which for instance sets playback
  // mode 2 for key 4128 and scale mode 32 for key 4133; otherwise the wrong button would light up.
  switch (key) {
    case 4128: return g_TQPlaybackMode == 2;
    case 4129: return g_TQPlaybackMode == 1;
    case 4130: return g_TQNoteMode == 4;
    case 4131: return g_TQNoteMode == 8;
    case 4132: return g_TQScaleMode == 16;
    case 4133: return g_TQScaleMode == 32;
    default: return false;
  }
}
constexpr int kIconTop = 3;       // pixels below the button's top
constexpr int kIconLeft = 6;      // pixels from the button's left, beside labels
constexpr int kMenuIconLeft = 4;  // the drop-down arrow's
constexpr int kLabelLeftWithIcon = 27, kLabelLeftPlain = 8;

// The window whose toolbar is being drawn: the window of the drawing port.
tb::WindowRef DrawingToolbar() {
  tb::GrafPtr port = tb::GetPort();
  return port ? tb::GetWindowFromPort(port) : nullptr;
}

// The document window a toolbar belongs to (the main strip belongs to
// none and is always active).
bool ToolbarActive(tb::WindowRef toolbar) {
  // This test comes first, so while another process is in front even the main strip draws its
  // labels in the inactive colour.
  if (!isFrontProcess2()) return false;
  tb::WindowRef doc = toolbar == outputBar || toolbar == paletteWin ? outputWin
                      : toolbar == scannedBar                       ? scannedWin
                      : toolbar == waveviewBar                      ? waveviewWin
                                                                    : nullptr;
  if (!doc) return true;
  return WindowExists(doc) && tb::IsWindowActive(doc);
}

// The button's frame: a left cap or a joint, the middle stretched, and a
// right cap or a joint, from the plain or the inset images.
void DrawFrame(const OWNTB& b, bool inset) {
  GuiImageList* left = inset ? Button_Left_In : Button_Left;
  GuiImageList* right = inset ? Button_Right_In : Button_Right;
  GuiImageList* middle = inset ? Button_Middle_In : Button_Middle;
  GuiImageList* joint = inset ? Button_MidLeft_In : Button_MidLeft;
  GuiImageList* jointRight = inset ? Button_MidRight_In : Button_MidRight;
  // The five images are needed together; if one is not loaded, no frame is drawn at all.
  if (!left || !right || !middle || !joint || !jointRight) return;
  // An ungrouped button, position 0 of 0, counts as both first and last and gets two caps.
  // Position 2 of 3 gets a joint on both sides.
  const bool first = b.groupPosition <= 1;
  const bool last = b.groupPosition >= b.groupSize;
  const int height = b.height + 1;
  const int leftWidth = first ? 2 : 1;
  (first ? left : joint)->Draw(0, b.x, b.y);
  int rightX = 0, rightWidth = 0;
  // A button of width 10 or less ends in the one-pixel joint even when it is the last of its
  // group.
  if (!last || b.width <= 10) {
    rightX = b.width;
    rightWidth = 1;
    jointRight->Draw(0, b.x + rightX, b.y);
  } else {
    rightX = b.width - 1;
    rightWidth = 2;
    right->Draw(0, b.x + rightX, b.y);
  }
  (void)rightWidth;
  // The middle fills what the ends leave. For a lone button of width 30 the left cap takes pixels
  // 0 and 1, the middle 27 pixels from 2 to 28, and the right cap 29 and 30, matching the width +
  // 1 of the background.
  if (rightX > leftWidth) middle->Draw(0, b.x + leftWidth, b.y, rightX - leftWidth, height);
}

void DrawIcon(tb::PicHandle icon, int left, int top) {
  if (!icon) return;
  // Only the differences of the frame's edges are used, so the icon keeps its own size wherever
  // the frame's origin lies.
  tb::Rect frame = tb::PictureFrame(icon);
  tb::DrawPicture(icon, tb::Rect{int16_t(top), int16_t(left), int16_t(top + frame.bottom - frame.top),
                                 int16_t(left + frame.right - frame.left)});
}

int IconWidth(tb::PicHandle icon) {
  if (!icon) return 0;
  tb::Rect frame = tb::PictureFrame(icon);
  return frame.right - frame.left;
}

}  // namespace

// Draws into the current port and works out the toolbar window from it, so that port must be set
// first; DrawButton does this itself, while DrawToolBar leaves it to its caller.
void DrawTBButton(OWNTB* bar, int index) {
  OWNTB& b = bar[index];
  tb::WindowRef toolbar = DrawingToolbar();
  if (IsNoWindow(toolbar)) return;
  if (b.width < 1 && b.state != 4) return;
  if (b.state == 5 && !b.label[0]) return;
  const bool active = ToolbarActive(toolbar);
  // A separator is a dark line with a white one to its right, which reads as a groove. It is
  // handled before the code below because its width is 0.
  if (b.state == 4) {
    tb::RGBForeColor(tb::theme::kEdge);
    tb::MoveTo(b.x, b.y + 2);
    tb::LineTo(b.x, b.y + b.height - 1);
    tb::RGBForeColor(tb::theme::kWhite);
    tb::MoveTo(b.x + 1, b.y + 2);
    tb::LineTo(b.x + 1, b.y + b.height - 1);
    return;
  }
  const bool keypad = b.kind == 1 || b.kind == 2;
  if (keypad) {
    DrawKeypadButton(bar, index);
    return;
  }
  // The background, a little beyond the button, then the frame.
  const tb::Rect r{int16_t(b.y), int16_t(b.x), int16_t(b.y + b.height + 1), int16_t(b.x + b.width + 1)};
  tb::theme::FillColor(r, kToolbarBackground);
  // The fill marks the mode in force only in the normal and hover states, and is painted before
  // the hover frame so that the frame lies on top.
  if (ShowsCurrentMode(b.key) && (b.state == 0 || b.state == 1)) {
    Wimp_SetColour(b.state == 0 ? kModeFillColour : kModeHoverColour);
    tb::PaintRect(r);
    Wimp_SetColour(kModeFrameColour);
    tb::FrameRect(r);
  }
  if (b.state == 1)
    DrawFrame(b, b.imageSet != 19);
  else if (b.state == 2 || b.state == 6)
    DrawFrame(b, true);
  const bool menuArrow = b.icon && b.icon == tb_menu;
  // A pressed or switched-on button moves its icon and label one pixel right and down to look
  // pushed in; the drop-down arrow stays put.
  const int shift = ((b.state == 2 || b.state == 6) && !menuArrow) ? 1 : 0;
  Wimp_SetColour(active && b.state != 3 ? kLabelActiveColour : kLabelInactiveColour);
  UseSmallFont();
  const std::string label = Utf8(b.label);
  // Clipping to the button keeps a long label off its neighbours. The port's former clip must be
  // put back and the region disposed of, so nothing between here and SetClip may return early.
  tb::RgnHandle saved = tb::NewRgn();
  tb::GetClip(saved);
  tb::ClipRect(r);
  if (b.state == 5) {
    tb::MoveTo(b.x + shift, b.y + b.height - 6 + shift);
    tb::DrawString(label);
  } else if (!b.beside) {
    // Icon and label are centred separately, the label under the icon. In a width of 45 a 16-pixel
    // icon starts 14 pixels in.
    DrawIcon(b.icon, b.x + (b.width - IconWidth(b.icon)) / 2 + shift, b.y + kIconTop + shift);
    tb::MoveTo(b.x + (b.width - tb::TextWidth(label)) / 2 + shift, b.y + b.height - 3 + shift);
    tb::DrawString(label);
  } else {
    DrawIcon(b.icon, b.x + (menuArrow ? kMenuIconLeft : kIconLeft) + shift, b.y + kIconTop + shift);
    tb::MoveTo(b.x + (b.icon ? kLabelLeftWithIcon : kLabelLeftPlain) + shift, b.y + b.height - 6 + shift);
    tb::DrawString(label);
  }
  if (b.state == 3 && b.icon) {
    // A disabled button: its icon shows through a veil of the background.
    tb::PenState pen;
    tb::GetPenState(&pen);
    // With patOr only the pattern's set pixels are painted, so the background colour covers part
    // of the button and the rest shows through. The pen pattern and mode belong to the port and
    // would spoil later drawing if they were not restored.
    tb::PenPat(tb::kGrayPattern);
    tb::PenMode(tb::patOr);
    tb::RGBForeColor(kToolbarBackground);
    tb::PaintRect(r);
    tb::SetPenState(pen);
  }
  tb::SetClip(saved);
  tb::DisposeRgn(saved);
}

void DrawToolBar(tb::WindowRef window) {
  OWNTB* bar = nullptr;
  int n = GetButtons(window, &bar);
  for (int i = 0; i < n; ++i) DrawTBButton(bar, i);
}

// Sets the port for the length of the call, since DrawTBButton depends on it, and then also
// invalidates the button's area, one pixel beyond its stored width and height.
void DrawButton(tb::WindowRef window, OWNTB* bar, int index) {
  if (!tb::IsValidWindowPtr(window)) return;
  tb::PortSaver saver(tb::GetWindowPort(window));
  DrawTBButton(bar, index);
  tb::InvalWindowRect(
      window, tb::Rect{int16_t(bar[index].y), int16_t(bar[index].x), int16_t(bar[index].y + bar[index].height + 1),
                       int16_t(bar[index].x + bar[index].width + 1)});
}

void ClearButton(tb::WindowRef window, OWNTB* bar, int index) {
  // Disabled, separator and text states survive; an on toggle is switched off here, unlike in
  // ResetLook.
  if (bar[index].state != 3 && bar[index].state != 4 && bar[index].state != 5) bar[index].state = 0;
  DrawButton(window, bar, index);
  TBover = -1;
  OverButton = false;
}

// Enabling changes only a disabled button, so one that is hovered, pressed or on keeps its state.
// Disabling overwrites whatever state was there.
void SetTBStatus(OWNTB* bar, int index, bool disabled) {
  int16_t old = bar[index].state;
  if (disabled)
    bar[index].state = 3;
  else if (old == 3)
    bar[index].state = 0;
  if (old == bar[index].state) return;
  // The window is found from the array's identity. For a bar outside these four only the state
  // changes and nothing is redrawn.
  for (auto [array, window] : {std::pair{mainTB, mainWin}, std::pair{outputTB, outputBar},
                               std::pair{scannedTB, scannedBar}, std::pair{waveviewTB, waveviewBar}})
    if (bar == array && !IsNoWindow(window)) DrawButton(window, bar, index);
}

void Toolbar_SetStatusByKey(tb::WindowRef toolbar, int key, bool disabled) {
  OWNTB* bar = nullptr;
  const int n = GetButtons(toolbar, &bar);
  // Separators and text are passed over because SetTBStatus would replace their state with 3, and
  // enabling them later would turn them into ordinary buttons.
  for (int i = 0; i < n; ++i)
    if (bar[i].key == uint32_t(key) && bar[i].state != 4 && bar[i].state != 5) {
      SetTBStatus(bar, i, disabled);
      return;
    }
}

namespace {
int ButtonAt(OWNTB* bar, int n, int x, int y) {
  for (int i = 0; i < n; ++i) {
    const OWNTB& b = bar[i];
    // Disabled buttons, separators and text are never hit. Both edges count: a button at 10 of
    // width 25 covers 10 to 35, and with gap 0 the next starts at 36, so the two do not overlap.
    if ((b.state < 3 || b.state == 6) && x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height) return i;
  }
  return -1;
}
// The indices of the joined group of button i.
std::pair<int, int> Group(OWNTB* bar, int i) {
  if (bar[i].groupSize <= 1 || bar[i].groupPosition == 0) return {i, i};
  // Relies on the members of a group being appended one after another in position order. Button 5
  // at position 2 of 3 gives the range 4 to 6.
  int first = i - (bar[i].groupPosition - 1);
  return {first, first + bar[i].groupSize - 1};
}
// Whether a button keeps its look when the tracking leaves it: disabled
// buttons, and toggles that are on.
bool KeepsLook(const OWNTB& b) { return b.state == 3 || (b.kind == 2 && b.state == 6); }
void SetGroupState(tb::WindowRef window, OWNTB* bar, int i, int16_t state) {
  auto [a, z] = Group(bar, i);
  // Hover lights the whole group, but neighbours that are disabled or switched on keep their look.
  // Button i itself changes unless it is disabled.
  for (int k = a; k <= z; ++k)
    if (!KeepsLook(bar[k]) || (k == i && bar[k].state != 3)) {
      bar[k].state = state;
      DrawButton(window, bar, k);
    }
}
// Puts the look of the tracked button (and its group) back to normal.
void ResetLook(tb::WindowRef window, OWNTB* bar, int i) {
  auto [a, z] = Group(bar, i);
  for (int k = a; k <= z; ++k)
    if (!KeepsLook(bar[k]) && bar[k].state != 4 && bar[k].state != 5) {
      bar[k].state = 0;
      DrawButton(window, bar, k);
    }
}
}  // namespace

// State is the look asked for: 1 when the pointer moves over, 2 on a press. The tracked button is
// the one in TBover, valid only for the window in TBwin.
void CheckButtons(tb::WindowRef window, int x, int y, int state) {
  OWNTB* bar = nullptr;
  int n = GetButtons(window, &bar);
  if (!bar) return;
  const int over = ButtonAt(bar, n, x, y);
  // The index is checked against the present count because the palette can switch to a set with
  // fewer buttons.
  const int tracked = (TBwin == window && TBover < n) ? TBover : -1;
  // While the mouse is held, only the button first pressed reacts: it drops to hover when the
  // pointer leaves and is pressed again on return, and an auto-repeat button stops and restarts
  // with it. No other button is picked up.
  if (ButtonDown && tracked >= 0) {
    OWNTB& t = bar[tracked];
    if (over == tracked && t.state != 2 && t.kind != 2) {
      t.state = 2;
      DrawButton(window, bar, tracked);
      if (t.kind == 3) AutoRepeat = 1;
    } else if (over != tracked && t.state == 2) {
      t.state = 1;
      DrawButton(window, bar, tracked);
      if (t.kind == 3) AutoRepeat = 0;
    }
    return;
  }
  if (tracked >= 0 && (bar[tracked].state == 2 || bar[tracked].state == 4 || bar[tracked].state == 5) &&
      tracked == over)
    return;
  int16_t newState = int16_t(state);
  if (over >= 0 && bar[over].kind == 2) {
    // A press flips a toggle between 6 and 0, but the palette's buttons 0 to 10 stay on when
    // pressed again. Moving over a toggle that is on leaves it at 6.
    const bool keypadFixed = window == paletteWin && over < 11;
    if (state == 2)
      newState = bar[over].state == 6 ? (keypadFixed ? 6 : 0) : 6;
    else if (bar[over].state == 6)
      newState = 6;
  }
  // Notes when the press began, but not while a repeat is already running, which would start the
  // wait afresh.
  if (state == 2 && over >= 0 && bar[over].kind == 3 && !AutoRepeat) {
    BeforeAutoRepeat = true;
    repeatStart = int(Time_Monotonic());
  }
  // Within one group the hover look is shared, so moving between its members does not reset the
  // button just left.
  const bool sameGroup = tracked >= 0 && over >= 0 && Group(bar, tracked) == Group(bar, over);
  {
    // The lock covers both redraws, and its scope ends before PressButton below, so no command
    // runs under it.
    WindowDrawLock lock;
    if (tracked >= 0 && tracked != over && !sameGroup) ResetLook(window, bar, tracked);
    TBover = over;
    TBwin = over >= 0 ? window : nullptr;
    if (over >= 0 && bar[over].state != 3 && bar[over].state != newState) {
      // A press or a toggle changes that button alone; hover goes to its whole group.
      if (newState == 2 || bar[over].kind == 2) {
        bar[over].state = newState;
        DrawButton(window, bar, over);
      } else {
        SetGroupState(window, bar, over, newState);
      }
    }
  }
  OverButton = TBover != -1;
  // A toggle, and the read button's drop-down arrow on the scanned-page
  // toolbar, act at once on the press.
  if (state == 2 && over >= 0 && bar[over].state != 3 && (bar[over].kind == 2 || (window == scannedBar && over == 1))) {
    // The pair -1, -1 skips the position test. Tracking is cleared afterwards because PressButton
    // keeps it while AutoRepeat is set; with it gone, the mouse release finds no tracked button
    // and the command is not sent twice.
    PressButton(window, -1, -1);
    TBover = -1;
    TBwin = nullptr;
    OverButton = false;
  }
}

void BlankButton(tb::WindowRef window) {
  OWNTB* bar = nullptr;
  const int n = GetButtons(window, &bar);
  if (bar && TBwin == window && TBover >= 0 && TBover < n) ResetLook(window, bar, TBover);
  TBover = -1;
  TBwin = nullptr;
  OverButton = false;
}

// Repeat and press flags are cleared before the look, so that CheckButtons starts again from plain
// hovering.
void LeaveToolbars(tb::WindowRef window) {
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  ButtonDown = false;
  BlankButton(window);
}

// Acts on the button that CheckButtons left in TBover, not on whatever lies under the point. If
// this window has no tracked button, nothing happens.
void PressButton(tb::WindowRef window, int x, int y) {
  OWNTB* bar = nullptr;
  int n = GetButtons(window, &bar);
  int i = (TBwin == window) ? TBover : -1;
  if (!bar || i < 0 || i >= n) return;
  // Catches a button that was disabled after it was tracked: its tracking ends and no command goes
  // out.
  if (bar[i].state == 3) {
    BlankButton(window);
    return;
  }
  // Releasing the mouse away from the tracked button cancels the press.
  if (!(x == -1 && y == -1) && ButtonAt(bar, n, x, y) != i) {
    BlankButton(window);
    return;
  }
  // During auto-repeat the tracking is kept, since the next repeat needs TBover to find the button
  // again.
  if (!AutoRepeat) BlankButton(window);
  if (window == paletteWin) {
    OrvPalClicked(i);
    return;
  }
  const int32_t command = bar[i].command;
  const uint32_t key = bar[i].key;
  if (command != 0) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassCommand, tb::kEventCommandProcess);
    tb::HICommand cmd;
    // Negative table commands wrap to unsigned here, -1648999 becoming 4293318297;
    // ToolbarCommandEnabled makes the same conversion when it compares.
    cmd.commandID = uint32_t(command);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeHICommand, cmd);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
  } else {
    ExcecuteGeneralButtonCommands(int(key), x, y);
  }
}

bool ToolbarCommandEnabled(uint32_t command) {
  // Hidden toolbars do not count, and the palette is not searched. One enabled button is enough;
  // false means either that no button sends the command or that those that do are disabled.
  for (tb::WindowRef window : {mainWin, outputBar, scannedBar, waveviewBar}) {
    if (!window || !tb::IsValidWindowPtr(window) || !tb::IsWindowVisible(window)) continue;
    OWNTB* bar = nullptr;
    const int n = GetButtons(window, &bar);
    for (int i = 0; bar && i < n; ++i)
      if (bar[i].command != 0 && uint32_t(bar[i].command) == command && bar[i].state != 3) return true;
  }
  return false;
}

namespace {
constexpr int kTooltipUnits = 80, kHelpUnits = 256;

// String id into text (at most units, with its terminator); a string that
// reads "Unused" gives an empty text.
void LoadTooltip(int id, char16_t* text, int units) {
  UniLoadString(0, short(id), text, units);
  if (std::u16string(text) == u"Unused") text[0] = 0;
}
}  // namespace

void getToolTipW(tb::WindowRef, char16_t* text, int id) { LoadTooltip(id, text, kTooltipUnits); }

void getToolTipA(tb::WindowRef, char* text, int id) {
  char16_t wide[kTooltipUnits] = {};
  LoadTooltip(id, wide, kTooltipUnits);
  const std::string utf8 = Utf8(wide);
  // At most 79 bytes and the terminator are written, so the caller's buffer must hold 80.
  const size_t n = std::min<size_t>(utf8.size(), kTooltipUnits - 1);
  std::copy_n(utf8.begin(), n, text);
  text[n] = 0;
}

void getToolHelp(tb::WindowRef, char16_t* text, int id) {
  // Emptied first, so id 0 leaves a valid empty string. Unlike the tooltips, the text "Unused" is
  // not filtered out.
  text[0] = 0;
  if (id != 0) UniLoadString(0, short(id), text, kHelpUnits);
}

int ClosestColour(int level, int count) {
  int best = 0;
  double bestDistance = 1e30;
  for (int i = 0; i < std::min(count, kMyColoursCount); ++i) {
    // Components are 16-bit and cut to 8, so lengths run from 0 to about 441.7 for white. A grey
    // of 100, 100, 100 has length about 173.2, a distance of 3.2 from level 170. The strict
    // comparison keeps the first of equals, and a count of 0 gives index 0.
    const double r = MyColours[i].red >> 8, g = MyColours[i].green >> 8, b = MyColours[i].blue >> 8;
    const double distance = std::abs(std::sqrt(r * r + g * g + b * b) - level);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

tb::MenuRef menuopen = nullptr, lastmenuopen = nullptr;

namespace {

constexpr int16_t kScanMenu = 230, kReadPositionMenu = 217, kRecordWaveMenu = 128, kInsertTrackMenu = 129;
constexpr short kMsgPlaybackMode = 3392, kMsgNoteMode = 3391, kMsgScaleMode = 3390;

// Pops menu id up under button index of a toolbar (its left edge, 3 pixels
// below it) and answers the item chosen, 0 for none.
int16_t PopUpUnder(int16_t id, tb::WindowRef toolbar, OWNTB* bar, int count, int index) {
  // Tracking is dropped before the checks, so the button is no longer tracked even if no menu
  // opens.
  TBover = -1;
  TBwin = nullptr;
  OverButton = false;
  if (!toolbar || !tb::IsValidWindowPtr(toolbar) || index >= count) return 0;
  tb::MenuRef menu = tb::GetMenu(id);
  if (!menu) return 0;
  RECT r{};
  GetWindowRect(toolbar, &r);
  const OWNTB& b = bar[index];
  // PopUpMenuSelect works on menus in the menu list, so the menu is inserted first and deleted
  // from the list again before it is disposed of.
  tb::InsertMenu(menu, -1);
  menuopen = lastmenuopen = menu;
  nextButtonDown = false;
  if (id == kReadPositionMenu && CurrentPage == 0)
    for (int16_t item : {2, 3, 5}) tb::DisableMenuItem(menu, item);
  // Button coordinates are relative to the window, so its screen position is added. With the
  // window at top 100, left 50 and a button at x 40, y 2, height 23, the menu opens at top 128,
  // left 90.
  const int32_t chosen = tb::PopUpMenuSelect(menu, int16_t(r.top + b.y + b.height + 3), int16_t(r.left + b.x), 0);
  tb::DeleteMenu(id);
  tb::DisposeMenu(menu);
  menuopen = nullptr;
  // The menu id is in the high 16 bits and the item in the low 16: item 2 of menu 230 arrives as
  // 15073282. A choice from a submenu has another id and counts as none.
  return (chosen >> 16) == id ? int16_t(chosen & 0xFFFF) : 0;
}

// The first button of a key in a toolbar, -1 when it has none.
int ButtonOfKey(const OWNTB* bar, int count, uint32_t key) {
  for (int i = 0; i < count; ++i)
    if (bar[i].key == key) return i;
  return -1;
}

// Loads the submenus of menu that are not installed, and theirs, into
// loaded, as hierarchical menus.
void InstallSubmenus(tb::MenuRef menu, std::vector<tb::MenuRef>& loaded, std::vector<tb::MenuRef>& all) {
  all.push_back(menu);
  for (int16_t i = 1; i <= tb::CountMenuItems(menu); ++i) {
    const int16_t id = tb::GetMenuItemHierarchicalID(menu, i);
    // Skipping ids already visited stops the recursion when menus refer to each other, and keeps a
    // shared submenu from being listed twice.
    if (id == 0 || std::any_of(all.begin(), all.end(), [id](tb::MenuRef m) { return tb::GetMenuID(m) == id; }))
      continue;
    // A submenu that is already installed is walked but not added to loaded, so the caller does
    // not dispose of a menu that belongs to the menu bar.
    tb::MenuRef sub = tb::GetMenuHandle(id);
    if (!sub) {
      sub = tb::GetMenu(id);
      if (!sub) continue;
      tb::InsertMenu(sub, -1);
      loaded.push_back(sub);
    }
    InstallSubmenus(sub, loaded, all);
  }
}

// A chosen item that the button does not carry out itself: the item's own
// command goes to the application's handler.
int MenuCommand(int16_t id, int16_t item) {
  // Command numbers are built as menu id times 100 plus item, so item 5 of menu 230 sends 23005.
  // Item numbers must stay below 100 or they would run into the next menu's range.
  DoCommand(uint32_t(id) * 100 + uint32_t(item));
  return id;
}

}  // namespace

int32_t PopUpMenuInWindow(tb::MenuRef menu, tb::WindowRef window, int x, int y) {
  CancelDrag();
  menuopen = lastmenuopen = menu;
  tb::InitCursor();
  // Point takes the vertical coordinate first, hence y before x.
  const tb::Point at = tb::LocalToGlobal(window, tb::Point{int16_t(y), int16_t(x)});
  const int32_t chosen = tb::PopUpMenuSelect(menu, at.v, at.h, 0);
  menuopen = nullptr;
  return chosen;
}

ScoreMenuChoice PopUpScoreWindowMenu(tb::MenuRef menu, int x, int y, std::span<const uint32_t> disabled) {
  if (!menu || !WindowExists(outputWin)) return {};
  std::vector<tb::MenuRef> loaded, all;
  InstallSubmenus(menu, loaded, all);
  // Only items that were enabled are recorded, so those already disabled stay that way after the
  // pop-up.
  std::vector<std::pair<tb::MenuRef, int16_t>> turnedOff;
  for (tb::MenuRef m : all)
    for (int16_t i = 1; i <= tb::CountMenuItems(m); ++i)
      if (tb::IsMenuItemEnabled(m, i) &&
          std::find(disabled.begin(), disabled.end(), tb::GetMenuItemCommandID(m, i)) != disabled.end()) {
        tb::DisableMenuItem(m, i);
        turnedOff.emplace_back(m, i);
      }
  const int32_t chosen = PopUpMenuInWindow(menu, outputWin, x, y);
  ScoreMenuChoice choice;
  if (chosen != 0) {
    choice.menu = int16_t(chosen >> 16);
    choice.item = int16_t(chosen & 0xFFFF);
    // The command is read while the loaded submenus still exist, since the choice may lie in one
    // of them; they are disposed of below.
    tb::MenuRef from = choice.menu == tb::GetMenuID(menu) ? menu : tb::GetMenuHandle(choice.menu);
    choice.command = from ? tb::GetMenuItemCommandID(from, choice.item) : 0;
  }
  // The menu bar's submenus are left as they were.
  for (const auto& [m, item] : turnedOff) tb::EnableMenuItem(m, item);
  // Comes after the items are enabled again, because turnedOff may point into these submenus. The
  // menu passed in stays with the caller.
  for (tb::MenuRef sub : loaded) {
    tb::DeleteMenu(tb::GetMenuID(sub));
    tb::DisposeMenu(sub);
  }
  return choice;
}

int ScannedPageStep(bool forward, bool dodgyOnly) {
  if (!dodgyOnly) {
    const int to = currScan + (forward ? 1 : -1);
    // Does not wrap round: with 5 pages and page 4 shown, a step forward gives -1.
    return to >= 0 && to < nScans ? to : -1;
  }
  int best = -1;
  // The flagged list need not be sorted, so it is searched for the nearest page on the wanted
  // side. With pages 7, 2, 5 flagged and page 4 shown, forward gives 5 and back gives 2. Entries
  // outside the page range are skipped.
  for (int i = 0; i < std::min<int>(nDodgyPages, kMaxScans); ++i) {
    const int page = DodgyPage[i];
    if (page < 0 || page >= nScans) continue;
    if (forward && page > currScan && (best < 0 || page < best)) best = page;
    if (!forward && page < currScan && page > best) best = page;
  }
  return best;
}

bool PageHOn = false, firstclick = false;
int PageTime = 0;

bool PageHandler(event_pollblock*, void*) {
  // The wait grows shorter while a page button repeats.
  const int rate = AutoRepeat / 4 > 10 ? 5 : 15 - AutoRepeat / 4;  // centiseconds
  if (Time_Monotonic() > PageTime + rate) {
    ShowTurnedPage();
    // Cleared together with the release, so that the next page press claims the handler again.
    PageHOn = false;
    Event_Release(kEventNull, event_ANY, event_ANYI, PageHandler);
  }
  return true;
}

namespace {

constexpr int kCommandKey = 55;  // virtual key code

// The score page buttons: one page back or forward, the page itself
// loaded once the buttons have been left alone for a moment (PageHandler).
int TurnScorePage(bool forward) {
  // Stops at the last page going forward and at page 1 or below going back, and returns 0 with
  // nothing changed.
  if (forward ? CurrentPage >= NumPages : CurrentPage <= 1) return 0;
  CurrentPage += forward ? 1 : -1;
  fillPageNum2();
  redobarlinex = true;
  // The handler is claimed once for a run of presses. Later ones only move PageTime on, which puts
  // off the full display until the presses stop.
  if (!PageHOn) {
    firstclick = true;
    Event_Claim(kEventNull, event_ANY, event_ANYI, PageHandler);
    PageHOn = true;
  } else {
    firstclick = false;
  }
  PageTime = int(Time_Monotonic());
  FirstRedraw = 1;
  return 1;
}

}  // namespace

// A nonzero result means that the key did something: 1, or the menu id when the choice went
// through MenuCommand. An unknown key or a dismissed menu gives 0.
int ExcecuteGeneralButtonCommands(int key, int, int) {
  switch (key) {
    case 10:
    case 11: {
      // Holding the Command key makes the page buttons step through the flagged pages only.
      const int to = ScannedPageStep(key == 11, Kbd_KeyDown(kCommandKey));
      if (to < 0) return 0;
      displayScanned(to);
      return 1;
    }
    case 19:
    case 20: return TurnScorePage(key == 20);
    case 2: {
      // The scan menu under the main strip's first button.
      const int16_t item = PopUpUnder(kScanMenu, mainWin, mainTB, mainTBn, 0);
      if (item == 1)
        OpenQuickPrefs(20, false);
      else if (item == 2 || item == 3)
        DoCommand(item == 2 ? 4 : 5);
      else if (item != 0)
        return MenuCommand(kScanMenu, item);
      return item != 0;
    }
    case 9: {
      if (PreviewMode) return 0;
      OWNTB* bar = nullptr;
      const int n = GetButtons(scannedBar, &bar);
      const int16_t item = bar ? PopUpUnder(kReadPositionMenu, scannedBar, bar, n, 0) : 0;
      return item != 0 ? MenuCommand(kReadPositionMenu, item) : 0;
    }
    // When the main strip has no button of key 4096, the -1 from ButtonOfKey is raised to 0 and
    // the menu opens under the first button.
    case 4097: {
      // The record button's menu, under the record button.
      const int16_t item =
          PopUpUnder(kRecordWaveMenu, mainWin, mainTB, mainTBn, std::max(0, ButtonOfKey(mainTB, mainTBn, 4096)));
      if (item == 1)
        OpenQuickPrefs(10, false);
      else if (item == 2)
        TQCaptureWave(true);
      else if (item != 0)
        return MenuCommand(kRecordWaveMenu, item);
      return item != 0;
    }
    case 4099: {
      // The insert-track button's menu, under the insert-track button.
      const int16_t item =
          PopUpUnder(kInsertTrackMenu, mainWin, mainTB, mainTBn, std::max(0, ButtonOfKey(mainTB, mainTBn, 4098)));
      if (item == 1 || item == 2)
        DoCommand(item == 1 ? 25111 : 25112);
      else if (item != 0)
        return MenuCommand(kInsertTrackMenu, item);
      return item != 0;
    }
    case 4115:
    case 4128:
    case 4129:
      // The toggle goes from playback mode 2 to 1 and from any other to 2.
      Waveview_Calls().setPlaybackMode(key == 4129 || (key == 4115 && g_TQPlaybackMode == 2) ? 1 : 2, false);
      ShowStatusBarMessage(kMsgPlaybackMode);
      return 1;
    case 4116:
    case 4130:
      // The note-mode toggle only ever brings note mode 4 back.
      if (g_TQNoteMode != 4) Waveview_Calls().setNoteMode(4, false);
      // The message appears even when the mode was already 4 and nothing was set.
      ShowStatusBarMessage(kMsgNoteMode);
      return 1;
    case 4117:
    case 4132:
    case 4133:
      // Key 4132 sets 16 and key 4133 sets 32 outright. Key 4117 switches between them: from 16 to
      // 32, and from any other mode to 16.
      Waveview_Calls().setScaleMode(key == 4133 || (key == 4117 && g_TQScaleMode == 16) ? 32 : 16, false);
      ShowStatusBarMessage(kMsgScaleMode);
      return 1;
    default: return 0;
  }
}
