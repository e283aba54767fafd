// percussion_notes.cpp - percussion notes of the current track (see
// percussion_notes.h): inserting one at its place, whether a selected one
// of a skeleton instrument sounds in a time range, and selecting them all.
#include "instruments/percussion_notes.h"

#include <cstring>

#include "harmonics/note_cuts.h"
#include "instruments/instrument_table.h"
#include "instruments/percussion_editing.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

void TQInsertPercussionNoteAt(float start, float end, float frequency, bool reorder) {
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TunewrightTrack& t = TQCurrentTrack();
    uint32_t position = 0;
    if (t.nNotes > 0 && start > t.notes[0].startTime) {
      position = t.nNotes;
      for (uint32_t i = 1; i < t.nNotes; ++i) {
        if (t.notes[i].startTime >= start) {
          position = i;
          break;
        }
      }
    }
    if (!TQAddNote(g_TQCurrentTrack)) return;
    const uint32_t last = t.nNotes - 1;
    if (position < last) {
      std::memmove(static_cast<void*>(&t.notes[position + 1]), &t.notes[position],
                   sizeof(NotesFound) * (last - position));
    }
    NotesFound& n = t.notes[position];
    // The record at the position is a copy of the note moved up: nothing
    // of it (its groups above all) may stay.
    std::memset(static_cast<void*>(&n), 0, sizeof n);
    setDefaultNoteProperties(&n, 1);
    const float s = static_cast<float>(alignTimeToSampleBlock(start));
    const float e = static_cast<float>(alignTimeToSampleBlock(end));
    // The detected, purified and current times, and the span of the sound
    // (which the presence test and the barline search read).
    n.origStartTime = n.purifiedStartTime = n.startTime = n.harmonicStartTime = s;
    n.origEndTime = n.purifiedEndTime = n.endTime = n.harmonicEndTime = e;
    n.pitch[0].frequency = frequency;
    n.pitch[0].midiPitch = getSemitoneFromFrequency(frequency, 440);
    n.pitch[0].pitchAmplitude = 0;
    CreateHarmonicGroupForNotePitch(&n, 0, 1);
    if (HarmonicGroup* g = n.pitch[0].harmonicGroup) {
      g->flags |= kTQGroupPercussive | kTQGroupPercussionNote;
      g->candidates[0] = {kTQInstrumentId_Percussion, 5, 0, 1.0f};
      for (int i = 1; i < kTQInstrumentCandidates; ++i) g->candidates[i] = {kTQEmptyInstrumentId, 0, 0, 0.0f};
    }
  }
  if (reorder) ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}

bool TQSkeletonInstrumentIdSelectedBetween(uint16_t skeletonId, float start, float end) {
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; i < g_TQnSelectedNotes && g_TQSelectedNotes; ++i) {
    const int32_t index = g_TQSelectedNotes[i].note;
    if (index < 0 || static_cast<uint32_t>(index) >= t.nNotes) continue;
    const NotesFound& n = t.notes[index];
    if (!(n.startTime < end && n.endTime > start)) continue;
    const HarmonicGroup* g = n.nPitches ? n.pitch[0].harmonicGroup : nullptr;
    if (g && TQSkeletonInstrumentId(g->candidates[0].instrumentId) == skeletonId) return true;
  }
  return false;
}

void TQSelectAllPercussion() {
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i)
    if (TQNotePercussion(&t.notes[i])) Waveview_Calls().TQAddNoteSelection(static_cast<int32_t>(i), false);
  // The skeleton selection: the whole analysed time, up to 2000 Hz.
  g_TQSkeletonSelection[0] = 0;
  g_TQSkeletonSelection[1] = static_cast<float>(sampleBlockStartTime(t.nSampleBlocks, 0u));
  g_TQSkeletonSelection[2] = 0;
  g_TQSkeletonSelection[3] = kTQSkeletonSelectionTopFrequency;
}

void TQClearSkeletonSelection() {
  for (float& v : g_TQSkeletonSelection) v = -1;
}
