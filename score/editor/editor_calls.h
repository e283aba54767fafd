// What the score editor asks of the shell, which builds on it: the keypad
// palette's voice, function flags, keys and refresh from the selection,
// the score window's scroll bars, zoom, sub-toolbar and pop-up menus, and
// the tuplet preference. The shell installs an IEditorCalls at start-up
// (ShellStartUp in shell/startup.cpp); test programs get the null answers
// (editor_calls_null.h).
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
  virtual int keypadVoice() = 0;
  // OrvButtOn: whether keypad function `function` (0 to 255) is on.
  virtual bool keypadFunctionOn(int /*function*/) = 0;
  virtual void setKeypadFunction(int /*function*/, bool /*on*/) = 0;
  // ClearOrvButts and every function flag off.
  virtual void clearKeypadFunctions() = 0;
  // The function number of key `key` (10 and up) of keypad layout
  // `layout`; -1 for none.
  virtual int keypadKeyFunction(int /*layout*/, int /*key*/) = 0;
  // setOrvKeypad: sets the keypad's buttons from the selected object.
  virtual void setOrvKeypad() = 0;
  // Puts the score window's horizontal and vertical scroll bars at these
  // values and scrolls to them (HandleScroll with the thumb's part code).
  virtual void scrollScoreWindow(int /*h*/, int /*v*/) = 0;
  // HandleScroll of the score window's horizontal or vertical bar with a
  // part code: 20 one step back, 21 one step on, 22 a page back, 23 a page
  // on.
  virtual void scrollScoreWindowPart(bool /*horizontal*/, int /*part*/) = 0;
  // ChangeZoomFactor of the score window.
  virtual void zoomScoreWindow(double /*factor*/) = 0;
  // SetOrvPalVoice: selects and redraws the keypad's voice button.
  virtual void setKeypadVoice(int /*voice*/) = 0;
  // g_AutoPageMarginsCurrentScore: the score's pages are cropped to their
  // content plus margins.
  virtual bool autoPageMargins() = 0;
  // Opens the text dialog on the new text the edit block holds, unless it
  // is open already.
  virtual void openTextDialog() = 0;
  // Opens the chord diagram dialog on the guitar chord the edit block
  // holds, unless it is open already.
  virtual void openChordDiagramDialog() = 0;
  // BracketTuplet: quick tuplets carry a bracket.
  virtual bool bracketTuplet() = 0;
  // OutputDragMode: the "Output Drag Mode" preference, 0 or 1: what a
  // plain drag on the score does (1: a selection rectangle, 0: a page drag).
  virtual int outputDragMode() = 0;
  // A press on the score window's sub-toolbar (its play and stop buttons)
  // at px (horizontal scroll included), py (window pixels, downward): the
  // toolbar takes it (UpdateTQWVToolbarStatus) when it is on a button.
  virtual bool subToolbarPress(int /*px*/, int /*py*/) = 0;
  // Pops menu up at the score window's point (x, y) (window pixels, y
  // downward) with its submenus, the items of the commands in disabled
  // disabled, while the shell's drag test is cancelled and the pop-up is
  // the open menu (menuopen, lastmenuopen). The caller keeps the menu.
  virtual ScoreMenuChoice popUpScoreMenu(tb::MenuRef /*menu*/, int /*x*/, int /*y*/,
                                         std::span<const uint32_t> /*disabled*/) = 0;
  // Performance mode's full-screen window: shown over the whole screen
  // with the menu bar, the score's companion windows and the pointer
  // hidden, and it becomes the window the score is drawn in (outputWin);
  // hiding it shows the menu bar, the pointer and the main window again.
  virtual void showPerformanceWindow() = 0;
  virtual void hidePerformanceWindow() = 0;
  // Makes the score window (outputWin) again where it was, with its
  // companions, its scroll bars at (h, v) and its title; nothing when it no
  // longer exists.
  virtual void remakeScoreWindow(int /*h*/, int /*v*/) = 0;
  // The performance window's size in pixels.
  virtual void performanceWindowSize(int* width, int* height) = 0;
  // Redraws the performance window whole.
  virtual void redrawPerformanceWindow() = 0;
  // Opens the dialog of a score object by its opener's name
  // ("OpenKeysigDlg", "OpenTimesigDlg", "OpenMultirestDlg", "OpenTupletDlg",
  // "OpenFingeringDlg", "OpenChordDiagramDlg", "OpenTextEditDlg"); false
  // when the program has no such dialog.
  virtual bool openScoreDialog(std::string_view /*opener*/) = 0;
  // Opens the instrument set-up dialog from the instrument button of stave
  // number stave (0 when not opened from a button).
  virtual void openInstrumentSetup(int /*stave*/) = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Editor_InstallCalls(IEditorCalls* calls);
IEditorCalls& Editor_Calls();
