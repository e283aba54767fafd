// Calls from the window layer into the shell, the wave view and the score
// renderer, which are not built yet. Each does the least that is honest:
// creators make no window, handlers do not handle, heights are 0.
#pragma once

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"

// The shell's window creators; each replaces its placeholder handle when
// it makes the window.
void CreateScanned();
void CreateOutput();
tb::WindowRef CreatePaletteWin();
tb::WindowRef CreateDetailWin();
tb::WindowRef CreateRhythmErrorWin();
tb::WindowRef CreateTQMeterWin();

// Window handlers of the shell and the wave view.
tb::OSStatus Event_Dispatcher_Output(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Scanned(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Toolbar(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_TQMeter(tb::EventHandlerCallRef, tb::EventRef, void*);

// CScoreRenderer::GetScanWinHeight: the height of the page-image strip
// above the score.
int ScoreRenderer_GetScanWinHeight();

// The shell's toolbar buttons by key (SetTBStatus): in the main, score,
// scanned-page and wave-view toolbars, the first button of that key.
void Toolbar_SetStatusByKey(tb::WindowRef toolbar, int key, bool disabled);

// oneOfMyDialogs (the shell's): whether a dialog is one of the program's.
// Until the shell exists: a dialog made through the managed windows.
bool oneOfMyDialogs(tb::DialogRef dialog);
// SetTBStatus's toolbars are the shell's (see Toolbar_SetStatusByKey).
