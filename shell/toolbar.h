// The program's own toolbars: button records, the toolbar command table
// that gives every button key its label, command and tooltip, placement,
// drawing, hover and press tracking, and the toolbar windows' handler.
#pragma once

#include <span>

#include "score/editor/editor_calls.h"

#include <cstdint>

#include "platform/toolbox/events.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/window.h"
#include "runtime/events.h"

// The toolbar icons: global, colour icon resource number. Loaded once at
// start-up (LoadToolbarIcons) and held for the program's life.
#define TW_TOOLBAR_ICONS(X)                                                                                           \
  X(tb_left, 153)                                                                                                     \
  X(tb_right, 154) X(tb_save, 353) X(tb_zoom, 147) X(tb_saveorv, 3004) X(tb_savev4, 160) X(tb_delpage, 157)           \
      X(tb_delscore, 158) X(tb_read, 356) X(tb_zoomscr, 148) X(tb_zoom50, 149) X(tb_zoom100, 150) X(tb_zoom200, 161)  \
          X(tb_upsidedown, 155) X(tb_onside, 413) X(tb_onsidecw, 1247) X(tb_findstaves, 1248) X(tb_scan, 357)         \
              X(tb_list, 358) X(tb_output, 359) X(tb_menu, 146) X(tb_about, 159) X(tb_play, 424) X(tb_stop, 425)      \
                  X(tb_pause, 2100) X(tb_playpause, 3003) X(tb_open, 752) X(tb_openpdf, 1217) X(tb_print, 753)        \
                      X(tb_transpose, 754) X(tb_extractparts, 1257) X(tb_perform, 1196) X(tb_prefs, 165)              \
                          X(tb_help, 166) X(tb_web, 167) X(tb_tunewright, 2000) X(tb_recordwave, 2004)                \
                              X(tb_inserttrack, 2101) X(tb_tqmakescore, 2102) X(tb_tqsepinsts, 2009)                  \
                                  X(tb_timesig, 2010) X(tb_notemode, 2061) X(tb_scalemode, 3001) X(tb_playmode, 3002) \
                                      X(tb_notemoden, 2104) X(tb_notemodeb, 2103) X(tb_scalemoded, 2108)              \
                                          X(tb_scalemodec, 2107) X(tb_playmodew, 2106) X(tb_playmodem, 2105)
#define TW_DECLARE_ICON(name, id) extern tb::PicHandle name;
TW_TOOLBAR_ICONS(TW_DECLARE_ICON)
#undef TW_DECLARE_ICON
void LoadToolbarIcons();
void ReleaseToolbarIcons();

constexpr int kToolbarLabelUnits = 40;
constexpr int kToolbarButtons = 32;

struct OWNTB {
  int32_t x = 0, y = 0, width = 0, height = 0, gap = 0;
  tb::PicHandle icon = nullptr;
  int32_t image = -1;
  char16_t label[kToolbarLabelUnits] = {};
  uint8_t beside = 0;
  int16_t state = 0;  // 0 normal, 1 hover, 2 pressed, 3 disabled, 4 separator, 5 text only, 6 on
  uint16_t kind = 0;  // 0 toolbar, 1 keypad, 2 keypad toggle, 3 auto-repeat
  int32_t imageSet = 16;
  uint8_t groupPosition = 0, groupSize = 0;
  uint32_t key = 0;
  int32_t command = 0;
  int32_t tooltip = 0;
};

struct ToolbarCommand {
  uint32_t key;
  tb::PicHandle* icon;  // the global that holds the icon once it is loaded
  int32_t label, command, tooltip;
};
extern const ToolbarCommand g_ToolbarCommands[];
extern const int g_NToolbarCommands;
const ToolbarCommand* FindToolbarCommand(uint32_t key);

// The toolbars' background colour (the window header's).
inline constexpr tb::RGBColor kToolbarBackground{0xE4E4, 0xE4E4, 0xE4E4};

extern OWNTB mainTB[kToolbarButtons];
extern int mainTBn;
// The toolbars glued above the score window, the scanned-page window and the
// wave view (the wave view fills its own).
extern OWNTB outputTB[kToolbarButtons], scannedTB[kToolbarButtons], waveviewTB[kToolbarButtons];
extern int outputTBn, scannedTBn, waveviewTBn;
// The index (0 to nScans - 1) of the scanned page the page buttons of the
// scanned-page toolbar go to from the one shown: the previous or next page,
// or with dodgyOnly the previous or next of the pages reading flagged; -1
// when there is none.
int ScannedPageStep(bool forward, bool dodgyOnly);
// The score page buttons' bookkeeping: the idle handler is claimed, it was
// claimed by the press just made, and when the last press was
// (centiseconds of Time_Monotonic).
extern bool PageHOn, firstclick;
extern int PageTime;
// The idle handler the page buttons claim: once the buttons have been left
// alone for a moment, the page turned to is shown in full and the handler
// releases itself. Always true.
bool PageHandler(event_pollblock* block, void*);
extern bool OverButton, ButtonDown, nextButtonDown;

void AddToOwnToolBar(OWNTB* bar, int* count, int gap, int width, int height, tb::PicHandle icon, const char16_t* label,
                     bool beside, uint8_t position, uint8_t size);
void AddToOwnToolBarNew(OWNTB* bar, int* count, int gap, int width, int height, int key, bool beside, uint8_t position,
                        uint8_t size);
int stringFromIDWidth(int id);
int GetButtons(tb::WindowRef window, OWNTB** out);
void DrawToolBar(tb::WindowRef window);
void DrawTBButton(OWNTB* bar, int index);
void DrawButton(tb::WindowRef window, OWNTB* bar, int index);
void ClearButton(tb::WindowRef window, OWNTB* bar, int index);
void SetTBStatus(OWNTB* bar, int index, bool disabled);
// Shades the first button of a key in a toolbar window (the window layer's
// Icon_SetShade hands toolbar windows here).
void Toolbar_SetStatusByKey(tb::WindowRef toolbar, int key, bool disabled);
void CheckButtons(tb::WindowRef window, int x, int y, int state);
void PressButton(tb::WindowRef window, int x, int y);
void BlankButton(tb::WindowRef window);
void LeaveToolbars(tb::WindowRef window);
int ExcecuteGeneralButtonCommands(int key, int x, int y);
// Whether a button of a shown toolbar sends command and is not shaded: the
// answer a script gets for a command that no menu carries.
bool ToolbarCommandEnabled(uint32_t command);
// The pop-up menu open under a toolbar button, and the last one opened.
extern tb::MenuRef menuopen, lastmenuopen;

// Pops menu (installed) up at the point (x, y) of window (window pixels,
// y downward) as the open menu, the drag test of the press cancelled; the
// menu id and item chosen (PopUpMenuSelect's), 0 for none.
int32_t PopUpMenuInWindow(tb::MenuRef menu, tb::WindowRef window, int x, int y);

// Pops a menu of the score window up at its point (x, y) (window pixels,
// y downward), as the editor asks (IEditorCalls::popUpScoreMenu): the
// submenus that the menu bar has not installed are loaded for the time of
// the pop-up, the items of the disabled commands are disabled for that
// time, the drag test of the press is cancelled and the pop-up is the open
// menu. The choice, all 0 for none.
ScoreMenuChoice PopUpScoreWindowMenu(tb::MenuRef menu, int x, int y, std::span<const uint32_t> disabled);

// Offered for tooltips and help texts: string id (at most 80 units or
// bytes; "Unused" reads as empty), or at most 256 units (empty for 0).
void getToolTipW(tb::WindowRef window, char16_t* text, int id);
void getToolTipA(tb::WindowRef window, char* text, int id);
void getToolHelp(tb::WindowRef window, char16_t* text, int id);
// The first of the first count program colours whose brightness (the length
// of its 8-bit red, green, blue) is nearest to level.
int ClosestColour(int level, int count);
