// The chord diagram dialog (dialog 179): edits the guitar chord record the
// score editor holds in its edit block. Three pop-ups choose the chord
// symbol (root, type, bass), two check boxes show or hide the symbol and the
// diagram (one of them always stays shown), a drawn fretboard takes clicks
// that set each string's fret, and little arrows move the first fret
// between 0 and 15. OK writes the record back with one undo step; the score
// editor opens the dialog when a chord is added to a note and when one is
// double-clicked or Control-clicked, and the score window's closing closes
// it. Main thread only.
#pragma once

#include "dialogs/dialog_framework.h"
#include "score/editor/core/page_objects.h"

constexpr short kChordDiagramDialogId = 179;

// The dialog, null while it is closed.
extern DialogRef chorddiagramDlg;

// The fretboard: six strings and six fret lines. The spacing of strings and
// fret lines and the top line's height below the item's top are worked out
// from the item's height at each drawing.
inline constexpr int g_CDNStrings = 6;
inline constexpr int g_CDNFrets = 6;
extern int g_CDStringWidth, g_CDFretHeight, g_CDXpos, g_CDYpos;

// The spacing of strings and fret lines in a fretboard item of that height.
int ChordDiagramSpacing(int itemHeight);

// Shows the dialog when it is open; otherwise builds it on the edit block.
void OpenChordDiagramDlg();
tb::OSStatus ChordDiagramDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);

// Draws the diagram of frame into the fretboard item of the dialog of
// window, on white with its frame when enabled, in grey otherwise.
void drawChordDiagram(tb::WindowRef window, const guitarframe& frame, bool enabled);
// Invalidates the fretboard item so that the next update draws it.
void redrawChordDiagram(tb::WindowRef window);
// Whether the window point (x, y) lies strictly inside the fretboard item.
bool withinChordEditor(tb::WindowRef window, int x, int y);
// A click at (x, y) of the fretboard item (y downward from the item's top)
// with string spacing s: above the nut it switches the string between
// muted and open, in fret space 1 to 5 it stops the string there. False,
// with the frame unchanged, when it hits no string or fret space.
bool chordEditorClick(int s, int x, int y, guitarframe* frame);
// The same on the open dialog's fretboard, redrawn after a change.
void handleChordEditorClick(tb::WindowRef window, int x, int y, guitarframe* frame);
// The symbol's pop-ups are active exactly when the symbol is shown, the
// fretboard and its arrows exactly when the diagram is shown.
void setEnabledChordDiagramControls(tb::WindowRef window);

void ChordDiagramDlgOK(ControlRef* root, ControlRef keybox, ControlRef typebox, ControlRef bassbox,
                       const guitarframe& frame);
void ChordDiagramDlgCancel(ControlRef* root);
