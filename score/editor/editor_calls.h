// What the score editor asks of the shell, which builds on it: the keypad
// palette's voice, function flags, keys and refresh from the selection,
// the score window's scroll bars, zoom, sub-toolbar and pop-up menus, and
// the tuplet preference. The shell installs an IEditorCalls at start-up
// (ShellStartUp in shell/startup.cpp); until then the answers are those of
// a program without a keypad or score window: voice 0, no function on,
// nothing refreshed, nothing scrolled.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/toolbox/menu.h"

// The item chosen in a pop-up menu: its menu (the pop-up or one of its
// submenus), item and command; all 0 when nothing was chosen.
struct ScoreMenuChoice {
  int16_t menu = 0, item = 0;
  uint32_t command = 0;
};

class IEditorCalls {
 public:
  virtual ~IEditorCalls() = default;
  // OrvVoice: the keypad's voice, 0 to 3.
  virtual int keypadVoice() { return 0; }
  // OrvButtOn: whether keypad function `function` (0 to 255) is on.
  virtual bool keypadFunctionOn(int /*function*/) { return false; }
  virtual void setKeypadFunction(int /*function*/, bool /*on*/) {}
  // ClearOrvButts and every function flag off.
  virtual void clearKeypadFunctions() {}
  // The function number of key `key` (10 and up) of keypad layout
  // `layout`; -1 for none.
  virtual int keypadKeyFunction(int /*layout*/, int /*key*/) { return -1; }
  // setOrvKeypad: sets the keypad's buttons from the selected object.
  virtual void setOrvKeypad() {}
  // Puts the score window's horizontal and vertical scroll bars at these
  // values and scrolls to them (HandleScroll with the thumb's part code).
  virtual void scrollScoreWindow(int /*h*/, int /*v*/) {}
  // HandleScroll of the score window's horizontal or vertical bar with a
  // part code: 20 one step back, 21 one step on, 22 a page back, 23 a page
  // on.
  virtual void scrollScoreWindowPart(bool /*horizontal*/, int /*part*/) {}
  // ChangeZoomFactor of the score window.
  virtual void zoomScoreWindow(double /*factor*/) {}
  // SetOrvPalVoice: selects and redraws the keypad's voice button.
  virtual void setKeypadVoice(int /*voice*/) {}
  // g_AutoPageMarginsCurrentScore: the score's pages are cropped to their
  // content plus margins.
  virtual bool autoPageMargins() { return false; }
  // Opens the text dialog on the new text the edit block holds, unless it
  // is open already.
  virtual void openTextDialog() {}
  // Opens the chord diagram dialog on the guitar chord the edit block
  // holds, unless it is open already.
  virtual void openChordDiagramDialog() {}
  // BracketTuplet: quick tuplets carry a bracket.
  virtual bool bracketTuplet() { return true; }
  // OutputDragMode: the "Output Drag Mode" preference, 0 or 1: what a
  // plain drag on the score does (1: a selection rectangle, 0: a page drag).
  virtual int outputDragMode() { return 1; }
  // A press on the score window's sub-toolbar (its play and stop buttons)
  // at px (horizontal scroll included), py (window pixels, downward): the
  // toolbar takes it (UpdateTQWVToolbarStatus) when it is on a button.
  virtual bool subToolbarPress(int /*px*/, int /*py*/) { return false; }
  // Pops menu up at the score window's point (x, y) (window pixels, y
  // downward) with its submenus, the items of the commands in disabled
  // disabled, while the shell's drag test is cancelled and the pop-up is
  // the open menu (menuopen, lastmenuopen). The caller keeps the menu.
  virtual ScoreMenuChoice popUpScoreMenu(tb::MenuRef /*menu*/, int /*x*/, int /*y*/,
                                         std::span<const uint32_t> /*disabled*/) {
    return {};
  }
  // Performance mode's full-screen window: shown over the whole screen
  // with the menu bar, the score's companion windows and the pointer
  // hidden, and it becomes the window the score is drawn in (outputWin);
  // hiding it shows the menu bar, the pointer and the main window again.
  virtual void showPerformanceWindow() {}
  virtual void hidePerformanceWindow() {}
  // Makes the score window (outputWin) again where it was, with its
  // companions, its scroll bars at (h, v) and its title; nothing when it no
  // longer exists.
  virtual void remakeScoreWindow(int /*h*/, int /*v*/) {}
  // The performance window's size in pixels; 0 by 0 without one.
  virtual void performanceWindowSize(int* width, int* height) { *width = *height = 0; }
  // Redraws the performance window whole.
  virtual void redrawPerformanceWindow() {}
  // Opens the dialog of a score object by its opener's name
  // ("OpenKeysigDlg", "OpenTimesigDlg", "OpenMultirestDlg", "OpenTupletDlg",
  // "OpenFingeringDlg", "OpenChordDiagramDlg", "OpenTextEditDlg"); false
  // when the program has no such dialog.
  virtual bool openScoreDialog(std::string_view /*opener*/) { return false; }
  // Opens the instrument set-up dialog from the instrument button of stave
  // number stave (0 when not opened from a button).
  virtual void openInstrumentSetup(int /*stave*/) {}
};

// Installs the calls; null puts back the answers without the shell.
void Editor_InstallCalls(IEditorCalls* calls);
IEditorCalls& Editor_Calls();
