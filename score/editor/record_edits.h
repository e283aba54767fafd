// Inserting, amending and deleting the records of the shown page. Every
// change the editor makes to a stave channel goes through here: the edit
// block (selection.h) is written into the channel as a new record or over
// the selected one, or the selected record is removed, and what describes
// the page is patched to match while the page stays on screen: the
// channel's bytes and used length, the start offsets of the later pages,
// the page's object boxes, the drawn-object index and the selection.
// Barlines, time signatures, multirests (and key signatures on request)
// are spread to every stave of the page. Afterwards the bar is reordered
// (bar_ordering.h), the attachments recalculated (attachments.h), the page
// written and a redraw asked for, which rebuilds the index.
//
// An edit either happens whole or not at all: the channel memory and the
// room in the box table are had before the first byte changes. Main thread
// only.
#pragma once

// How updateEditor stores the edit block; what is not named stays off.
struct EditorStoreOptions {
  bool amend = false;           // over the record at editrectn (its stored length OrigBytes), not beside it
  bool applyVoice = false;      // the record takes the keypad's voice
  bool storeUndo = false;       // an undo step is stored first
  bool recalcAttached = false;  // the stave's slurs, ties and texts are recalculated
  bool singleStave = false;     // a key signature stays on its own stave
};

// Stores the edit block as options say: over the record at editrectn or as
// a new record beside it (after it, before it when InsertBefore is set).
// With pitch keeping on, the following clefs or keys equal to the replaced
// one are changed too.
void updateEditor(const EditorStoreOptions& options);
// The store itself; false when nothing was changed (no selection, refused
// or no memory).
bool updateEditor_Main(const EditorStoreOptions& options);
// The store spread over every stave of the page; false (nothing changed)
// when the memory or the box table's room cannot be had.
bool updateEditorM(bool amend);
// How updateEditorDel deletes; what is not named stays off.
struct EditorDeleteOptions {
  bool storeUndo = false;       // an undo step is stored first
  bool recalcAttached = false;  // the stave's slurs, ties and texts are recalculated
  bool reselect = false;        // what now stands at the deleted record's place is selected
};

// Deletes the record at editrectn as options say; without reselect nothing
// stays selected.
void updateEditorDel(const EditorDeleteOptions& options);
// The deletion spread over every stave of the page.
void updateEditorMDel();

// The channel primitives of the spread. EditorAdd inserts the edit block
// at offset of channel as drawn position `position` with the given object
// box (atSegmentEnd: the point is the end of its system segment); false
// when it cannot. EditorAmend writes it over the record at offset and
// gives that the box; EditorDel removes the record at offset. Records not
// in the drawn index are left alone. The first argument is not used: the
// channel is read from manuscriptArea.
bool EditorAdd(char* channelBytes, int offset, int channel, int position, int x1, int x2, int y1, int y2,
               bool atSegmentEnd);
bool EditorAmend(char* channelBytes, int offset, int channel, int x1, int x2, int y1, int y2);
void EditorDel(char* channelBytes, int offset, int channel);

// How the edits grow a channel (MoreManMem); tests put a refusing one here.
using ChannelGrowFunction = bool (*)(int channel, int length);
extern ChannelGrowFunction g_GrowChannel;
