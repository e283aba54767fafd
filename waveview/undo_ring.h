// undo_ring.h - the song's undo ring: every edit of the analysed song stores
// a step just before it changes anything, and undo and redo put a stored
// step back.
//
// A step is a record in memory (selection, view, modes with the percussion
// editing flag, each track's block count and the generation of each track's
// work files) and two files in this running copy's own undo folder: a snapshot of the whole song written by the
// project file in its undo form (groups appear only as their undo ids), and
// a note-detail file with the complete group records of the notes and noise
// groups the edit is about to change. Showing a step reloads the snapshot,
// reattaches the groups still in memory by undo id and reads the changed
// groups back from the note-detail file. The display modes (playback, scale
// and note mode) are how the user looks at the song: showing a step keeps
// them, unless it makes another track current, which is then shown in the
// mode of its kind; the status bar forgets the object it described.
//
// Work files (the wave, percussion wave and frequency tables of a track) are
// versioned by generation: an edit that changes them (cutting or pasting
// time) calls TQKeepWorkFilesForUndo first, which keeps a copy of the
// track's files in the undo folder when a held step may need them and starts
// a new generation. A step records each track's generation; showing it puts
// the files of that generation back (keeping the files being left when a
// step still refers to them), so an undo of a time edit restores the audio
// and the frequency tables with the block counts. Copies no step refers to
// any more are deleted as the ring moves on.
//
// The edit operations call these on the interface thread; the song reaches
// them through IWaveviewCalls (waveview/song_calls.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kTQUndoSlots = 20;               // slots of the ring; 19 steps stay reachable
constexpr uint32_t kTQMaxUndoListEntries = 20480;  // entries of each half of a notes list
constexpr uint32_t kTQMaxUndoSelectedNotes = 4096;

// One thing an edit touches: a note or a noise group of a track.
struct TQUndoListEntry {
  uint32_t track;
  uint32_t index;
};

// What an edit is about to change. Filled by an initNotesList form, may name
// a note more than once, released by updateTQUndoBuffer.
struct TQundonoteslist {
  bool allocated = false;  // set by initNotesList, cleared by freeNotesList
  std::vector<TQUndoListEntry> notes;
  std::vector<TQUndoListEntry> noise;
};

// The ring.
struct TQUndoRing {
  int32_t count;    // slots from the oldest that hold a reachable step; 0: empty
  int32_t oldest;   // slot of the oldest step held
  int32_t current;  // slot written by the next store; while showing, the slot shown
};
extern TQUndoRing TQUndo;

// ---- Notes lists ----
void initNotesList(TQundonoteslist* list);
void initNotesList(TQundonoteslist* list, uint32_t track);
void initNotesList(TQundonoteslist* list, uint32_t track, uint32_t note);
void initNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last);
void addToNotesList(TQundonoteslist* list, uint32_t track, uint32_t note);
void addToNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last);
// Every note of the track, then every noise group of it.
void addToNotesList(TQundonoteslist* list, uint32_t track);
void addNoiseGroupToNotesList(TQundonoteslist* list, uint32_t track, uint32_t index);
void addNoiseGroupToNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last);
// The selected notes of the current track (with withOverlapping, also each
// note not wholly selected that overlaps a selected one, once per selected
// note it overlaps), then its selected noise groups.
void initNotesListFromSelection(TQundonoteslist* list, bool withOverlapping);
void freeNotesList(TQundonoteslist* list);

// ---- The ring ----
// Stores a step at the current slot before an edit; true when stored. The
// steps after it can no longer be redone. The list (or none) is released in
// every case.
bool updateTQUndoBuffer(TQundonoteslist* list);
bool canTQUndo();
bool canTQRedo();
// Beep when there is nothing to undo or redo.
void undoTQUndoBuffer(bool keepView);
void redoTQUndoBuffer();
// Reloads the step of the current slot.
void showTQUndoBufferPage(bool fromUndo, bool keepView);
// Empties the ring and its folder.
void resetTQUndoBuffer();

// Called before an edit changes the work files of a track (a time cut or
// paste): keeps what the held steps need of the files and starts a new
// generation.
void TQKeepWorkFilesForUndo(uint32_t track);

// ---- Files ----
// The note-detail file: false when it cannot be opened (message 661); a
// damaged file is refused whole (message 3355) and changes nothing.
bool SaveTQNoteDetailFile(const char16_t* path, const TQundonoteslist* list);
bool LoadTQNoteDetailFile(const char16_t* path);
// This running copy's undo folder, and the files of a slot in it.
std::u16string TQUndoFolderPath();
std::u16string TQUndoSnapshotPath(int32_t slot);
std::u16string TQUndoDetailPath(int32_t slot);

// Raises the next undo ids above every id in use.
void setupNextUndoId();

// Message numbers.
constexpr short kMsgUndoLowDisc = 3351;       // less than 100 MiB free
constexpr short kMsgUndoStoring = 3353;       // status text while a large step is written
constexpr short kMsgUndoShowing = 3354;       // status text while a step is read back
constexpr short kMsgUndoDetailDamaged = 3355;  // a note-detail file is damaged
