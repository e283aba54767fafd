// selection.cpp - the operations on the wave view's selection of notes,
// barlines and time (see selection.h).
#include "waveview/selection.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "waveview/display_modes.h"

// Keeps the selected notes as a list of note and pitch entries of the current track and answers
// from it what is selected and which time it spans. Adding puts an entry at its place by note and
// then pitch, removing closes the gap, and readers cap the stored counts at the capacity of the
// arrays. When a time range across tracks is on, membership is decided by that range instead of
// the list. Barlines, noise and the time range are selected separately, and one query picks which
// of them supplies the range to act on.
int32_t g_TQSelectedBarlines[kTQMaxSelectedBarlines] = {};
TQSelectedNote* g_TQRememberedSelectedNotes = nullptr;
uint32_t g_TQnRememberedSelectedNotes = 0;

namespace {

// The note `note` of `track`, null when there is no such note.
const NotesFound* noteOf(uint32_t track, int32_t note) {
  // The negative test has to come before the unsigned comparison below. The pointer returned leads
  // into the track's own array and is good only as long as that array stays.
  if (track >= kTQMaxTracks || note < 0) return nullptr;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (!t.notes || static_cast<uint32_t>(note) >= t.nNotes) return nullptr;
  return &t.notes[note];
}

const NotesFound* currentNote(int32_t note) { return noteOf(g_TQCurrentTrack, note); }

// The entries in use: none when the list has no room at all.
uint32_t selectedCount() { return g_TQSelectedNotes ? std::min(g_TQnSelectedNotes, kTQMaxSelectedNotes) : 0; }
// The stored count is capped at the array size, so that loops over it cannot run past the end.
uint32_t selectedBarlineCount() { return std::min(g_TQnSelectedBarlines, kTQMaxSelectedBarlines); }

// Entry order: by note index (as unsigned), then by pitch.
bool before(const TQSelectedNote& a, const TQSelectedNote& b) {
  // Read as unsigned, a negative index such as -1 becomes the largest value and sorts behind all
  // real notes.
  const auto na = static_cast<uint32_t>(a.note), nb = static_cast<uint32_t>(b.note);
  return na < nb || (na == nb && a.pitch < b.pitch);
}

// Searches the entries one by one and does not depend on their order.
bool listHolds(int32_t note, int32_t pitch) {
  for (uint32_t s = 0; s < selectedCount(); ++s)
    if (g_TQSelectedNotes[s].note == note && g_TQSelectedNotes[s].pitch == pitch) return true;
  return false;
}

bool anyTrackPicked() {
  for (uint32_t tr = 0; tr < tunewrightTracks.nTracks && tr < kTQMaxTracks; ++tr)
    if (g_TQSelectedTrack[tr]) return true;
  return false;
}

// The rule of a time range across tracks: a note of a qualifying track
// whose performed start lies in [start, end) is selected, all its pitches.
bool inMultitrackTimeSelection(uint32_t track, const NotesFound& n) {
  // Equal edges mean no range at all, which includes both being -1. Without this test the
  // tolerance would still let in notes that start just before the edge.
  if (g_TQSelectedTimeStart == g_TQSelectedTimeEnd) return false;
  // Picking tracks narrows the rule: with none picked all tracks qualify, and with at least one
  // picked only the picked ones do.
  if (anyTrackPicked() && !g_TQSelectedTrack[track]) return false;
  // The tolerance applies to the start only. For a range from 2 to 4 s a note starting at 2 is in
  // and one starting at 4 is out, so ranges that meet at 4 do not both claim it.
  return n.harmonicStartTime >= g_TQSelectedTimeStart - kTQSelectionTimeTolerance &&
         n.harmonicStartTime < g_TQSelectedTimeEnd;
}

}  // namespace

// ---- Changing the note selection ----

void TQAddNoteSelection(int32_t note, int32_t pitch) {
  // A full or missing list ends the call before anything changes, the noise marks included; it
  // also guarantees the free slot that the insertion below writes to.
  if (!g_TQSelectedNotes || g_TQnSelectedNotes >= kTQMaxSelectedNotes) return;
  const NotesFound* n = currentNote(note);
  // The pitch must exist in this note and also fit the chord's fixed array.
  if (!n || pitch < 0 || pitch >= n->nPitches || pitch >= static_cast<int32_t>(kTQMaxPitchesInChord)) return;
  if (!TQNotePresent(n, -1, -1.0f)) return;
  // The noise attached to the pitch follows it, even when the pitch itself
  // was selected already.
  for (int32_t id : n->pitch[pitch].noiseId)
    if (NoiseGroup* g = getNoiseGroupFromNoiseId(id)) g->selected = 1;
  if (TQIsSelectedNote_CT(note, pitch)) return;
  // The list is in order: move the new entry down to its place.
  const TQSelectedNote entry{note, static_cast<uint8_t>(pitch)};
  // With (3, 0) and (7, 1) in the list, adding (5, 0) moves (7, 1) from slot 1 to slot 2 and puts
  // the new entry in slot 1.
  uint32_t at = g_TQnSelectedNotes;
  while (at > 0 && before(entry, g_TQSelectedNotes[at - 1])) {
    g_TQSelectedNotes[at] = g_TQSelectedNotes[at - 1];
    --at;
  }
  g_TQSelectedNotes[at] = entry;
  ++g_TQnSelectedNotes;
}

void TQAddNoteSelection(int32_t note, bool) {
  const NotesFound* n = currentNote(note);
  if (!n) return;
  // The type of the second argument picks the overload: an int32_t selects a single pitch, while a
  // bool would call this function again.
  for (int32_t p = 0; p < n->nPitches; ++p) TQAddNoteSelection(note, p);
}

void TQRemoveNoteSelection(int32_t note, int32_t pitch) {
  const uint32_t count = selectedCount();
  for (uint32_t s = 0; s < count; ++s) {
    if (g_TQSelectedNotes[s].note != note || g_TQSelectedNotes[s].pitch != pitch) continue;
    // The entries overlap their destination, hence memmove. Removing entry 1 of 5 moves three
    // entries down; for the last entry the length is zero.
    std::memmove(&g_TQSelectedNotes[s], &g_TQSelectedNotes[s + 1], (count - s - 1) * sizeof(TQSelectedNote));
    g_TQnSelectedNotes = count - 1;
    return;
  }
}

void TQRemoveNoteSelection(int32_t note, bool) {
  // The note is looked up for its number of pitches, so an index outside the current track removes
  // nothing.
  const NotesFound* n = currentNote(note);
  if (!n) return;
  for (int32_t p = 0; p < n->nPitches; ++p) TQRemoveNoteSelection(note, p);
}

void TQToggleNoteSelection(int32_t note, int32_t pitch) {
  if (TQIsSelectedNote_CT(note, pitch))
    TQRemoveNoteSelection(note, pitch);
  else
    TQAddNoteSelection(note, pitch);
}

void TQToggleNoteSelection(int32_t note) {
  // A chord counts as selected only when all its pitches are, so toggling a partly selected chord
  // first completes it and the next toggle removes it.
  if (TQIsSelectedNote_CT(note))
    TQRemoveNoteSelection(note);
  else
    TQAddNoteSelection(note);
}

void TQSelectAllNotes(bool alsoNoise, bool skipPercussion) {
  // The old selection goes first, so the result holds only what this call picks.
  TQClearNoteSelection(true);
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i) {
    if (skipPercussion && TQNotePercussion(&t.notes[i])) continue;
    TQAddNoteSelection(static_cast<int32_t>(i));
  }
  // Noise comes after the notes and is not affected by skipPercussion.
  if (alsoNoise) TQSelectAllNoise();
}

void selectTQNotesWithinTimeSelection(bool overlapping) {
  TQClearNoteSelection(true);
  const TunewrightTrack& t = TQCurrentTrack();
  const float start = g_TQSelectedTimeStart, end = g_TQSelectedTimeEnd;
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f)) continue;
    // For a selection from 2 to 4 s, a note from 3.5 to 5 s passes the overlapping test (5 >= 2
    // and 4 >= 3.5) but not the other one, which needs the whole note inside (4 >= 5 fails). The
    // tolerance loosens both tests at both edges.
    const bool wanted = overlapping ? n.harmonicEndTime + kTQSelectionTimeTolerance >= start &&
                                          end >= n.harmonicStartTime - kTQSelectionTimeTolerance
                                    : n.harmonicStartTime + kTQSelectionTimeTolerance >= start &&
                                          end >= n.harmonicEndTime - kTQSelectionTimeTolerance;
    if (wanted) TQAddNoteSelection(static_cast<int32_t>(i));
  }
}

void TQRememberCurrentSelection(bool keep) {
  // The former copy is released first in either case, so at most one selection is remembered, and
  // with keep false none.
  delete[] g_TQRememberedSelectedNotes;
  g_TQRememberedSelectedNotes = nullptr;
  g_TQnRememberedSelectedNotes = 0;
  if (!keep) return;
  const uint32_t count = selectedCount();
  // Room for at least one entry gives even an empty selection a copy that is not null. If the
  // allocation fails, the count stays 0 and nothing is remembered.
  g_TQRememberedSelectedNotes = new (std::nothrow) TQSelectedNote[std::max<uint32_t>(count, 1)];
  if (!g_TQRememberedSelectedNotes) return;
  std::copy_n(g_TQSelectedNotes, count, g_TQRememberedSelectedNotes);
  g_TQnRememberedSelectedNotes = count;
}

void TQRecallPreviousSelection() {
  // With nothing remembered, recalling empties the selection instead of leaving the present one.
  if (!g_TQSelectedNotes || !g_TQRememberedSelectedNotes) {
    g_TQnSelectedNotes = 0;
    return;
  }
  const uint32_t count = std::min(g_TQnRememberedSelectedNotes, kTQMaxSelectedNotes);
  // The remembered copy stays as it is, so the same selection can be recalled again.
  std::copy_n(g_TQRememberedSelectedNotes, count, g_TQSelectedNotes);
  g_TQnSelectedNotes = count;
}

// ---- Changing the time selection ----

void selectTQTimeAroundNoteSelection(bool reset) {
  // After a reset the range becomes just that of the notes; without one an existing range only
  // grows to take them in.
  if (reset) {
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
    g_TQUsingTimeSelection = false;
  }
  float start = -1.0f, end = -1.0f;
  TQGetSelectedNoteTimeRange(&start, &end);
  if (start >= 0.0f && end >= 0.0f) {
    // An unset range is seeded from the notes, because the minimum taken below would otherwise
    // keep the -1.
    if (g_TQSelectedTimeStart < 0.0f || g_TQSelectedTimeEnd < 0.0f) {
      g_TQSelectedTimeStart = start;
      g_TQSelectedTimeEnd = end;
    }
    g_TQSelectedTimeStart = std::min(g_TQSelectedTimeStart, start);
    g_TQSelectedTimeEnd = std::max(g_TQSelectedTimeEnd, end);
  }
  g_TQUsingTimeSelection = true;
}

// ---- Queries ----

bool TQIsSelectedNote(uint32_t track, int32_t note, int32_t pitch) {
  if (note < 0 || pitch < 0) return false;
  // The list has no track of its own: its indices belong to the current track, so a note of
  // another track is never matched against it.
  if (!g_TQMultitrackTimeSelection) return track == g_TQCurrentTrack && listHolds(note, pitch);
  const NotesFound* n = noteOf(track, note);
  // The time range takes whole notes, so the pitch plays no part here beyond not being negative.
  return n && inMultitrackTimeSelection(track, *n);
}

bool TQIsSelectedNote_CT(int32_t note, int32_t pitch) { return TQIsSelectedNote(g_TQCurrentTrack, note, pitch); }

bool TQIsSelectedNote(uint32_t track, int32_t note) {
  if (note < 0) return false;
  const NotesFound* n = noteOf(track, note);
  if (!n) return false;
  // One pitch outside the selection is enough to make the answer false.
  for (int32_t p = 0; p < n->nPitches; ++p)
    if (!TQIsSelectedNote(track, note, p)) return false;
  return true;
}

bool TQIsSelectedNote_CT(int32_t note) { return TQIsSelectedNote(g_TQCurrentTrack, note); }

bool TQIsSelectedNote(uint32_t track, const TQPitchInChord* pitchEntry) {
  if (!pitchEntry) return false;
  int32_t note = -1, pitch = -1;
  getNoteAndPitchIndexFromPtr(track, pitchEntry, &note, &pitch);
  // An entry that was not found leaves both indices at -1, which the called query answers with
  // false.
  return TQIsSelectedNote(track, note, pitch);
}

void getNoteAndPitchIndexFromPtr(uint32_t track, const TQPitchInChord* pitchEntry, int32_t* note, int32_t* pitch) {
  *note = *pitch = -1;
  if (track >= kTQMaxTracks) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  // The match is by address, so the pointer must lead into the track's present note array; a copy
  // of an entry is not found. Both results are -1 beforehand, so every early way out reads as "not
  // found".
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    const int32_t count = std::min<int32_t>(n.nPitches, kTQMaxPitchesInChord);
    for (int32_t p = 0; p < count; ++p)
      if (&n.pitch[p] == pitchEntry) {
        *note = static_cast<int32_t>(i);
        *pitch = p;
        return;
      }
  }
}

int32_t TQNoteSelectionIndex(int32_t note) {
  // The first match is returned, which in an ordered list is the note's lowest selected pitch
  // index.
  for (uint32_t s = 0; s < selectedCount(); ++s)
    if (g_TQSelectedNotes[s].note == note) return static_cast<int32_t>(s);
  return -1;
}

bool TQIsSelectedBarline(int index, int* selectionIndex) {
  if (index < 0) return false;
  for (uint32_t s = 0; s < selectedBarlineCount(); ++s)
    if (g_TQSelectedBarlines[s] == index) {
      // The position is optional, and it is written only when the barline is found.
      if (selectionIndex) *selectionIndex = static_cast<int>(s);
      return true;
    }
  return false;
}

void TQGetSelectedNoteRange(int32_t* first, int32_t* last) {
  *first = *last = -1;
  for (uint32_t s = 0; s < selectedCount(); ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    // The first entry seeds both ends, since the -1 set above would otherwise win every minimum.
    if (s == 0 || n < *first) *first = n;
    if (s == 0 || n > *last) *last = n;
  }
}

void TQGetSelectedBarlineRange(int32_t* first, int32_t* last) {
  *first = *last = 0;
  // With no barline selected the result is 0 and 0, the same as for the first barline alone, so a
  // caller has to check the count beforehand.
  for (uint32_t s = 0; s < selectedBarlineCount(); ++s) {
    const int32_t b = g_TQSelectedBarlines[s];
    if (s == 0 || b < *first) *first = b;
    if (s == 0 || b > *last) *last = b;
  }
}

void TQGetSelectedPitchRange(int32_t note, uint8_t* lowest, uint8_t* highest) {
  *lowest = 255;
  *highest = 0;
  const NotesFound* n = currentNote(note);
  if (!n) return;
  // The starting values 255 and 0 give way to the first pitch found. If none is found, lowest
  // stays above highest, which marks the empty result.
  for (uint32_t s = 0; s < selectedCount(); ++s) {
    const TQSelectedNote& e = g_TQSelectedNotes[s];
    if (e.note != note || e.pitch >= kTQMaxPitchesInChord) continue;
    const uint8_t midi = n->pitch[e.pitch].midiPitch;
    *lowest = std::min(*lowest, midi);
    *highest = std::max(*highest, midi);
  }
}

void TQGetSelectedNoteTimeRange(float* start, float* end) {
  *start = *end = -1.0f;
  bool any = false;
  for (uint32_t s = 0; s < selectedCount(); ++s) {
    const NotesFound* n = currentNote(g_TQSelectedNotes[s].note);
    // Entries whose note is not in the track are passed over. That is why a flag, and not position
    // 0 in the list, marks the first usable note.
    if (!n) continue;
    *start = any ? std::min(*start, n->harmonicStartTime) : n->harmonicStartTime;
    *end = any ? std::max(*end, n->harmonicEndTime) : n->harmonicEndTime;
    any = true;
  }
}

void expandTimeRangeForOverlappingNotes(float* start, float* end) {
  // The overlap is judged against the range passed in, so that a note the
  // widening reaches does not widen it further.
  const float S = *start, E = *end;
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f)) continue;
    // With a range from 2 to 4 s, a note from 1 to 3 s moves the start to 1. A note from 0.5 to
    // 1.5 s then touches the widened range but not the one passed in, so it is left out.
    if (n.endTime >= S + kTQSelectionTimeTolerance && n.startTime < *start) *start = n.startTime;
    if (E - kTQSelectionTimeTolerance > n.startTime && n.endTime > *end) *end = n.endTime;
  }
}

uint8_t TQGetSelectedObjectTimeRange(float* start, float* end) {
  *start = *end = -1.0f;
  if (g_TQEditSkeletonMode) {
    // The skeleton selection counts only when none of its values is negative; otherwise the time
    // range is handed back, with the kind still reported as none.
    if (std::all_of(std::begin(g_TQSkeletonSelection), std::end(g_TQSkeletonSelection),
                    [](float v) { return v >= 0.0f; })) {
      *start = g_TQSkeletonSelection[0];
      *end = g_TQSkeletonSelection[1];
      return kTQObjectRangeObjects;
    }
    if (g_TQSelectedTimeStart >= 0.0f && g_TQSelectedTimeEnd >= 0.0f) {
      *start = g_TQSelectedTimeStart;
      *end = g_TQSelectedTimeEnd;
    }
    return kTQObjectRangeNone;
  }
  // While a time range is shown or spans the tracks, selected notes, noise and barlines are not
  // considered below.
  const bool timeRule = g_TQMultitrackTimeSelection || TQDisplayingTimeSelection();
  if (!timeRule && (selectedCount() > 0 || TQFirstSelectedNoiseId() >= 0)) {
    float noteStart = -1.0f, noteEnd = -1.0f;
    TQGetSelectedNoteTimeRange(&noteStart, &noteEnd);
    if (noteStart >= 0.0f && noteEnd >= 0.0f) {
      *start = noteStart;
      *end = noteEnd;
    }
    double noiseStart = -1.0, noiseEnd = -1.0;
    // Notes and noise are merged into one range. An edge still at exactly -1 had no note to set it
    // and takes the noise value directly, since a minimum would keep the -1.
    if (TQGetSelectedNoiseRange(&noiseStart, &noiseEnd)) {
      *start = *start == -1.0f ? static_cast<float>(noiseStart) : std::min(*start, static_cast<float>(noiseStart));
      *end = *end == -1.0f ? static_cast<float>(noiseEnd) : std::max(*end, static_cast<float>(noiseEnd));
    }
    return kTQObjectRangeObjects;
  }
  if (!timeRule && selectedBarlineCount() > 0) {
    int32_t first = 0, last = 0;
    TQGetSelectedBarlineRange(&first, &last);
    const TunewrightTrack& t = TQCurrentTrack();
    const uint32_t n = std::min(t.nBarlines, kTQMaxBarlines);
    // Each edge is checked against the track's barlines by itself and stays -1 when its index is
    // out of range. A single selected barline gives equal start and end.
    if (first >= 0 && static_cast<uint32_t>(first) < n) *start = t.barlineTime[first];
    if (last >= 0 && static_cast<uint32_t>(last) < n) *end = t.barlineTime[last];
    return kTQObjectRangeObjects;
  }
  if (g_TQSelectedTimeStart < 0.0f || g_TQSelectedTimeEnd < 0.0f) return kTQObjectRangeNone;
  if (TQDisplayingTimeSelection()) {
    *start = g_TQSelectedTimeStart;
    *end = g_TQSelectedTimeEnd;
  }
  // A range shorter than half a block holds no sound to copy; the kind
  // follows the range even when it is not shown.
  const double halfBlock = TQCurrentTrack().sampleBlockDuration / 2.0;
  // With blocks of 10 ms the range has to be longer than 5 ms to count as time.
  return static_cast<double>(g_TQSelectedTimeEnd) > static_cast<double>(g_TQSelectedTimeStart) + halfBlock
             ? kTQObjectRangeTime
             : kTQObjectRangeNone;
}

bool TQAnythingSelected() {
  // An unset range and a mere position, where start equals end, do not count as a selection, but a
  // range of any positive length does, even one below half a block.
  return selectedCount() > 0 || selectedBarlineCount() > 0 || TQFirstSelectedNoiseId() >= 0 ||
         (g_TQSelectedTimeStart >= 0.0f && g_TQSelectedTimeEnd - g_TQSelectedTimeStart > 0.0f);
}
