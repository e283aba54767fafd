// The score's undo ring: before an edit changes the score, the whole score
// is written as a score document in its backup form into the ring's next
// slot file (Undo0000 to Undo0065 in this running copy's own folder under
// the data folder's "Undo" folder), and the editor's selection, scroll
// position and page are kept beside it in memory. Undo and redo read a
// slot's file back over the score and put the selection and view back; a
// step whose file cannot be read is skipped with a warning. The editor's
// commands store a step before they change the score; the score document
// empties the ring when a score is opened, made or closed.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kUndoSlots = 102;  // slot files; at most 101 steps stay reachable

// The ring: steps stored, the oldest slot and the slot the next store
// writes.
struct UndoRing {
  int32_t count;
  int32_t oldest;
  int32_t next;
};
extern UndoRing Undo;

// Set when the score in memory is the snapshot of the next slot; cleared by
// every edit that changes the score after storing its step.
extern bool currUndoStored;

// Empties the ring and deletes the slot files of this running copy.
void resetUndoBuffer();
// Stores one step. False when the score has no pages (the ring is emptied)
// or the snapshot could not be written (the ring is left as it was).
bool updateUndoBuffer();
bool canUndo();
bool canRedo();
// One step back or forward; beeps when there is none (or none readable).
void undoUndoBuffer();
void redoUndoBuffer();
// Reads the step of the next slot back; false (nothing changed) when its
// snapshot cannot be read.
bool showUndoBufferPage(bool redo);

// Deletes the rings left by running copies that have ended (the folders
// under "Undo" named by the id of a process that no longer exists).
void removeEndedCopiesUndoFolders();

// The folder of this running copy's ring (a colon path).
std::u16string undoFolderPath();
