// The score's undo ring (see undo.h). Snapshots are written and read by the
// score document (SaveManscrptFile and LoadManscrptFile in their backup
// form); the view is put back through the score document's page turn and
// the shell's scroll bars (editor_calls.h).
#include "score/editor/undo.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"

UndoRing Undo = {0, 0, 0};
bool currUndoStored = false;

namespace {

constexpr short kMsgLowDiscSpace = 451;         // less than 4 MB free
constexpr short kMsgUndoStepUnreadable = 4994;  // a snapshot could not be read back
constexpr int64_t kLowDiscSpace = 4194304;      // bytes

// The editor's state kept with a step.
struct UndoStep {
  int32_t editrectn;
  int16_t editmultn[kMaxMultSelection];
  int16_t nedmults;
  uint8_t selectedNote[kMaxChordNotes];
  int32_t hScroll, vScroll;
  int32_t page;
};
UndoStep g_steps[kUndoSlots];

int32_t forward(int32_t slot) { return slot + 1 == kUndoSlots ? 0 : slot + 1; }
int32_t back(int32_t slot) { return slot == 0 ? kUndoSlots - 1 : slot - 1; }
int32_t distance(int32_t from, int32_t to) { return to - from < 0 ? to - from + kUndoSlots : to - from; }

std::u16string slotPath(int32_t slot) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string path = undoFolderPath() + u":Undo";
  for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(slot >> shift) & 15];
  return path;
}

void keepState(UndoStep& step) {
  step.editrectn = editrectn;
  step.nedmults = static_cast<int16_t>(std::clamp(nedmults, 0, kMaxMultSelection));
  std::memcpy(step.editmultn, editmultn, sizeof step.editmultn);
  std::memcpy(step.selectedNote, selectedNote, sizeof step.selectedNote);
  step.hScroll = outputHScroll;
  step.vScroll = outputVScroll;
  step.page = CurrentPage;
}

// Creates the ring's folder (and the "Undo" folder above it); false when
// there is no data folder to hold it.
bool makeUndoFolder() { return MakeProcessFolder(u"Undo"); }

void restoreSelection(const UndoStep& step) {
  editrectn = step.editrectn;
  nedmults = step.nedmults;
  std::memcpy(editmultn, step.editmultn, sizeof(int16_t) * static_cast<size_t>(step.nedmults));
  if (editrectn >= 0) {
    // The edit block from the selected object, as a click would make it;
    // only while the drawn-object index still reaches it.
    if (editrectn < ndrawndata) {
      const int32_t pointer = selrectn;
      selrectn = editrectn;
      seteditBlock(false);
      selrectn = pointer;
      OrigBytes = editBlock ? getnumbytes(editBlock) : 0;
    }
    editrectn = step.editrectn;
  }
  std::memcpy(selectedNote, step.selectedNote, sizeof step.selectedNote);
}

void warnUnreadable(int32_t slot) { Msgs_Report(0, kMsgUndoStepUnreadable, slotPath(slot).c_str()); }

}  // namespace

std::u16string undoFolderPath() { return ProcessFolderPath(u"Undo"); }

void removeEndedCopiesUndoFolders() { RemoveEndedCopiesFolders(u"Undo"); }

void resetUndoBuffer() {
  Undo = {0, 0, 0};
  currUndoStored = true;
  if (MusicPagesPath[0] == 0) return;
  const std::u16string folder = undoFolderPath();
  if (File_Exists(folder.c_str())) File_WipeDirectory(folder.c_str());
}

bool updateUndoBuffer() {
  if (NumPages <= 0) {
    resetUndoBuffer();
    return false;
  }
  if (Undo.count == 0) {
    Undo.oldest = Undo.next = 0;
    currUndoStored = false;
  }
  keepState(g_steps[Undo.next]);
  const int64_t space = freeDiscSpace(MusicPagesPath);
  if (space >= 0 && space < kLowDiscSpace) Msgs_Report(0, kMsgLowDiscSpace);
  // The writer reports a file it cannot write; the step is then not kept.
  const std::u16string path = slotPath(Undo.next);
  if (!makeUndoFolder() || !SaveManscrptFile(path.c_str(), {.quiet = true, .backup = true, .keepVersion = true}, 0, 0))
    return false;
  Undo.next = forward(Undo.next);
  if (Undo.next == Undo.oldest) Undo.oldest = forward(Undo.oldest);
  Undo.count = distance(Undo.oldest, Undo.next);
  return true;
}

bool canUndo() { return Undo.count != 0 && Undo.next != Undo.oldest; }

bool canRedo() {
  const int32_t after = forward(Undo.next);
  return Undo.count != 0 && after != Undo.oldest && distance(Undo.oldest, after) < Undo.count;
}

void undoUndoBuffer() {
  if (!canUndo()) {
    Sound_SysBeep();
    return;
  }
  const int32_t before = Undo.next;
  const bool wasStored = currUndoStored;
  // The slot whose snapshot the score in memory is; -1 when it could not be
  // stored, and then no later step stays reachable.
  int32_t memory = -1;
  if (currUndoStored) {
    memory = Undo.next;
  } else if (updateUndoBuffer()) {
    memory = back(Undo.next);
  } else {
    Undo.count = distance(Undo.oldest, Undo.next);
    memory = -1;
  }
  currUndoStored = true;
  Undo.next = back(memory >= 0 ? memory : Undo.next);
  while (!showUndoBufferPage(false)) {
    warnUnreadable(Undo.next);
    if (!canUndo()) {
      // No step before it can be read: the score stays as it is.
      if (memory >= 0) {
        Undo.next = memory;
      } else {
        Undo.next = before;
        currUndoStored = wasStored;
      }
      Sound_SysBeep();
      return;
    }
    Undo.next = back(Undo.next);
  }
}

void redoUndoBuffer() {
  if (!canRedo()) {
    Sound_SysBeep();
    return;
  }
  const int32_t before = Undo.next;
  Undo.next = forward(Undo.next);
  while (!showUndoBufferPage(true)) {
    warnUnreadable(Undo.next);
    if (!canRedo()) {
      Undo.next = before;
      Sound_SysBeep();
      return;
    }
    Undo.next = forward(Undo.next);
  }
}

bool showUndoBufferPage(bool redo) {
  const int32_t slot = Undo.next;
  const std::u16string path = slotPath(slot);
  if (!File_Exists(path.c_str()) || !LoadManscrptFile(path.c_str(), true, true)) return false;
  // The view and selection of a redone step are those of the edit it
  // redoes: the slot before it.
  const UndoStep& step = g_steps[redo ? back(slot) : slot];
  const int page = std::min<int>(NumPages, step.page);
  if (page != CurrentPage) {
    DisplayPageInScore(page, false, false);
  } else {
    FirstRedraw = true;
    ReCalculateOutimageHeight(true);
  }
  Editor_Calls().scrollScoreWindow(step.hScroll, step.vScroll);
  restoreSelection(step);
  Editor_Calls().setOrvKeypad();
  Window_ForceWholeRedraw(rhythmerrorWin);
  Window_ForceWholeRedraw(outputWin);
  return true;
}
