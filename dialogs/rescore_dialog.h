// The rescore dialog (188): the staves of the score in a list, the voices
// of each to take (a click in a voice column toggles it), their order (the
// move buttons), a page size and an orientation. OK hands the choice to
// extractParts, which lays out a new score from those staves and voices.
// Nothing in the program opens it. Modeless; main thread only.
#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog_framework.h"
#include "platform/toolbox/control_list.h"
#include "score/generate/layout_state.h"

constexpr short kRescoreDialogId = 188, kRescoreItemList = 188;
constexpr int kRescorePageSizes = 18;
constexpr int g_RescoreVoiceX = 148, g_RescoreVoiceWidth = 16;  // the voice columns of a row
constexpr int kRescoreUnusable = 1;  // RescoreStaves flags: a bar of the stave is in the bad-bar list

// One entry per stave, in list order, and the names the rows show.
extern std::vector<RescoreStaves> g_RescoreStaves;
extern std::vector<std::u16string> g_RescoreNames;
extern const ReScorePageSize g_PageSizes[kRescorePageSizes];
extern int g_curSel;  // the row the move buttons act on, -1 for none

void OpenRescoreDlg();
tb::OSStatus RescoreDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Reads the orientation (10 portrait, 11 landscape) and the page size
// index, closes the dialog and lays the chosen staves out.
void RescoreDlgOK(int* orientation, int* pageSize);
void RescoreDlgCancel();

// Fills g_RescoreStaves and the names, and the list with one row each
// (emptied first with clear); with select, the first row becomes
// g_curSel. Always true.
bool MakeRescoreDlg(DialogRef dialog, ListHandle list, bool clear, bool select);
// Items 3 to 5 (towards the top) are enabled while g_curSel > 0, 6 to 8
// (towards the bottom) while 0 <= g_curSel < the last row.
void updateRescoreGrey(DialogRef dialog, ListHandle list);
// Swaps rows a and b, makes b current, and redraws.
void MoveRescoreStave(DialogRef dialog, ListHandle list, int a, int b);
int getSelectedRescoreItem();
// A click at local point in the list: the row's voices change as the
// column says; the row (or -1) becomes current.
void RescoreListClick(DialogRef dialog, ListHandle list, tb::Point local);
void rescoreListProc(ListHandle list, tb::Cell cell, const tb::Rect& cellRect, bool selected);
void rescoreListHighlight(const tb::Rect& rect);
