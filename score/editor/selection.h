// The score editor's state and selection: the edit block (the bytes of the
// record being created or changed, one of the record templates of
// record_templates.h), the single selection (editrectn) and the multiple
// selection (editmultn, nedmults) as positions in the renderer's
// drawn-object index (score/render/drawn_objects.h), the selected notes of
// a chord, and the boxes the score window highlights. The small operations
// here are what every editing command uses: making the edit block from the
// object (or the insertion point) under the pointer, finding a record's
// position, the selection queries, the chord-note selection and the hit
// tests of a stave's lines. The shell's menus and keypad read the
// selection, and a click on empty space in the score window drops it.
// Main thread only; positions are valid until the next redraw.
#pragma once

#include <cstdint>

inline constexpr int kMaxMultSelection = 1024;  // entries of editmultn
inline constexpr int kChordNoteFlags = 32;      // entries of selectedNote
inline constexpr int kMaxChordNotes = 31;       // notes a note record holds
inline constexpr int kNoDrawnStave = 65536;     // getdstave: no drawn stave holds it

// ---- The edit block ----
extern char* editBlock;       // the template being edited, null until the first seteditBlock
extern int32_t editMode;      // kind 0-7 of the record last copied into the edit block
extern int32_t OrigBytes;     // length of the stored record the edit block replaces, 0 for new
extern uint8_t InsertBefore;  // a new object goes before editrectn (1) or after it (0)
extern int32_t currNLine;     // stave line under the pointer in a note drag, -1 otherwise

// ---- The single selection ----
extern int editrectn;                                               // the selected object, -1 for none
extern int32_t editcrectx1, editcrectx2, editcrecty1, editcrecty2;  // highlight box, window units
extern int32_t editstave;                                           // drawn stave of the selection
extern int32_t DragClickLine;                                       // stave line or string of the note clicked

// ---- The multiple selection ----
extern int16_t editmultn[kMaxMultSelection];  // -1 marks a deleted entry
extern int nedmults;                          // objects of a multiple selection, 0 for none

// ---- The chord-note selection ----
extern uint8_t selectedNote[kChordNoteFlags];

// ---- Highlight and placement, written by seteditBlock ----
extern int32_t hloutputx1, hloutputx2, hloutputy1, hloutputy2;  // document units
extern int32_t placeposx;                                       // scan-box units
extern int32_t pagedatax1, pagedatax2, pagedatay1, pagedatay2;  // scan box of the edited object

// The highlight box (editcrect*) becomes drawn position n's box; nothing
// for a position outside the drawn objects.
void highlightDrawnBox(int n);

// Makes the edit block from the object under the pointer (selrectn), or
// finds the insertion point for a new object at the pointer on the stave
// under it. Without keepTemplateVoice the note and rest templates lose
// their same-time flag and take the keypad's voice. False when the stave
// has no insertion point.
bool seteditBlock(bool keepTemplateVoice);

// The first drawn position of the record at channel/offset; -1 for none.
int getrectn(int channel, int offset);
// The drawn stave holding a position; kNoDrawnStave when none does (the
// page texts, or nothing drawn).
int getdstave(int position);
// The record at channel/offset is selected (singly or in the multiple
// selection); false when it was not drawn.
bool ObjectSelected(int channel, int offset);
// The lowest and highest selected position (editrectn without a multiple
// selection).
int firstSelectedObject();
int lastSelectedObject();
// Compacts the multiple selection past deleted (-1) entries; one entry left
// becomes the single selection, none leaves nothing selected.
void removeDeletedSelections();
// The top (least y1) and bottom (greatest y2) of what is drawn for a drawn
// stave, page-wide objects included.
int findMinDrawnCoordForStave(int stave);
int findMaxDrawnCoordForStave(int stave);
// Whether drawn position n (whose record is at record) shows as selected:
// the single selection (a note record only with all its notes selected) or
// one of the multiple selection. The renderer asks this for every record.
bool IsPositionSelected(int n, const char* record);

// ---- The chord-note selection (flags 0 to 30; indices up to 31) ----
void selectAllNotesInChord();
void deselectAllNotesInChord();
void selectSingleNoteInChord(int i);
void selectNoteInChord(int i);
// Flips note i; when no note of the record stays selected, the object
// under the pointer is deselected.
void toggleNoteInChord(int i, const char* record);
bool allNotesSelected(const char* record);
int firstSelectedNoteInChord(const char* record);

// ---- Hit tests of a stave's lines (window coordinates) ----
// Y (document, upward) of note position 0 of the channel's stave, or of
// string 0 on a tablature stave, drawn as currStave.
int noteBaseY(int channel);
// The note position (0-32) or string under window y on the stave channel
// + staveDisp, drawn as currStave + staveDisp.
int getNoteLine(int x, int y, int channel, int staveDisp);
// The note of noteRecord under the pointer; -1 for none.
int getNoteClicked(int x, int y, int channel, int staveDisp, const char* noteRecord);
// The note of noteRecord exactly on the line under the pointer; -1 for none.
int getNoteClickedStrict(int x, int y, int channel, int staveDisp, const char* noteRecord);

// The stave offset at which the notes of noteRecord on score stave `stave`
// are drawn: -1 on the stave above, +1 on the stave below, 0 on its own.
int staffDispForCrossStaffNotes(const char* noteRecord, int stave);

// Redraws the objects of the multiple selection without their highlight
// and empties it.
void redrawMultStaves();
// Redraws the objects of the multiple selection, which stays, so that its
// highlight shows.
void showMultSelection();
// Removes the highlight of the selected object and deselects it.
void drawObjectSel();
