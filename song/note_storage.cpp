// note_storage.cpp - a track's note array: appending, dropping and sizing
// notes (see song/note_storage.h).

#include "song/note_storage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"

namespace {

constexpr uint32_t kShrinkMargin = 160;  // notes of slack before an array shrinks
constexpr uint32_t kSetNumSpare = 32;    // spare notes TQSetNumNotes leaves
constexpr short kMsgNoMemoryForNotes = 1021;

// Set once a note array could not grow and the user was told, until the
// notes grow again: an analysis that goes on finding notes shows one alert.
std::atomic<bool> g_noMemoryForNotesShown{false};

// Tells the user that no more notes could be added. The analysis threads
// add notes too; the alert is the main thread's.
void reportNoMemoryForNotes() {
  if (g_noMemoryForNotesShown.exchange(true)) return;
  tb::RunOnMainThread([] { Msgs_Report(0, kMsgNoMemoryForNotes); });
}

// Gives the track's note array room for capacity notes. When it cannot, the
// track keeps the notes it has and the user is told.
bool resizeNoteArray(TunewrightTrack& t, uint32_t capacity) {
  auto* p = static_cast<NotesFound*>(std::realloc(t.notes, static_cast<size_t>(capacity) * sizeof(NotesFound)));
  if (!p) {
    reportNoMemoryForNotes();
    return false;
  }
  t.notes = p;
  t.nNotesAllocated = capacity;
  return true;
}

}  // namespace

bool TQAddNote(uint32_t track) {
  TunewrightTracks& song = tunewrightTracks;
  if (track >= song.nTracks) {
    Error_Report(0, u"TQAddNote() - Track does not exist");
    return false;
  }
  TunewrightTrack& t = song.track[track];
  if (!t.notes || t.nNotesAllocated == 0) {
    if (!resizeNoteArray(t, kTQNoteAllocationStep)) return false;
  } else if (t.nNotes >= t.nNotesAllocated) {
    if (!resizeNoteArray(t, t.nNotesAllocated + kTQNoteAllocationStep)) return false;
  }
  std::memset(static_cast<void*>(&t.notes[t.nNotes]), 0, sizeof(NotesFound));
  t.nNotes++;
  g_noMemoryForNotesShown = false;
  return true;
}

bool TQRemoveNote(uint32_t track) {
  TunewrightTracks& song = tunewrightTracks;
  if (track >= song.nTracks) {
    Error_Report(0, u"TQRemoveNote() - Track does not exist");
    return false;
  }
  TunewrightTrack& t = song.track[track];
  if (t.nNotes == 0) {
    Error_Report(0, u"TQRemoveNote() - Note does not exist");
    return false;
  }
  t.nNotes--;
  if (t.nNotes == 0) {
    std::free(t.notes);
    t.notes = nullptr;
    t.nNotesAllocated = 0;
    return true;
  }
  if (t.nNotesAllocated >= kShrinkMargin && t.nNotesAllocated - t.nNotes >= kShrinkMargin) {
    const uint32_t shrunk = t.nNotesAllocated - kTQNoteAllocationStep;
    // A shrink that fails keeps the larger array: the note is gone either way.
    if (auto* p = static_cast<NotesFound*>(std::realloc(t.notes, shrunk * sizeof(NotesFound)))) {
      t.notes = p;
      t.nNotesAllocated = shrunk;
    }
  }
  return true;
}

bool TQSetNumNotes(uint32_t track, uint32_t count) {
  TunewrightTracks& song = tunewrightTracks;
  if (track >= song.nTracks) {
    Error_Report(0, u"TQSetNumNotes() - Track does not exist");
    return false;
  }
  TunewrightTrack& t = song.track[track];
  if (count == t.nNotes) return true;
  if (count == 0) {
    std::free(t.notes);
    t.notes = nullptr;
    t.nNotes = 0;
    t.nNotesAllocated = 0;
    return true;
  }
  if (count > UINT32_MAX - kSetNumSpare) return false;
  const uint32_t capacity = count + kSetNumSpare;
  if (!resizeNoteArray(t, capacity)) return false;
  // New notes are zeroed: a caller that stops filling them half way must
  // not leave pointers that freeing the track would follow.
  if (count > t.nNotes)
    std::memset(static_cast<void*>(&t.notes[t.nNotes]), 0, static_cast<size_t>(count - t.nNotes) * sizeof(NotesFound));
  t.nNotes = count;
  g_noMemoryForNotesShown = false;
  return true;
}
