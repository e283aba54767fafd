// The score editor's process-wide state: the edit block, the single and
// multiple selection, the chord-note flags, the highlight and placement
// boxes (declared in selection.h), the keypad's waiting object and adjust
// mode (keypad_objects.h) and the instrument button under the pointer
// (score_window_input.h). All zero or "nothing" at start; main thread only.
#include "score/editor/keypad_objects.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"

char* editBlock = nullptr;
int32_t editMode = 0;
int32_t OrigBytes = 0;
uint8_t InsertBefore = 0;
int32_t currNLine = -1;

int editrectn = -1;
int32_t editcrectx1 = 0, editcrectx2 = 0, editcrecty1 = 0, editcrecty2 = 0;
int32_t editstave = -1;
int32_t DragClickLine = 0;

int16_t editmultn[kMaxMultSelection];
int nedmults = 0;

uint8_t selectedNote[kChordNoteFlags];

int32_t hloutputx1 = 0, hloutputx2 = 0, hloutputy1 = 0, hloutputy2 = 0;
int32_t placeposx = 0;
int32_t pagedatax1 = 0, pagedatax2 = 0, pagedatay1 = 0, pagedatay2 = 0;

bool placeobject = false, OrvAdjust = false, OrvCreate = false;
int OrvMode = 0;
int placestave = -1;
bool g_PastingObject = false;

int menuicon = 0;
bool g_UndoStorageRequired = false, g_QuickEdit = false;
