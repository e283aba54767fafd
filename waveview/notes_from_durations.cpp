// notes_from_durations.cpp - where the beams and tuplets of the wave view's
// notation begin and whether they run on (see notes_from_durations.h).
// Only the note pieces are read; a count outside the block's room is cut
// to it and a negative count is an empty list.
#include "waveview/notes_from_durations.h"

#include <algorithm>
#include <cstdint>

#include "rhythm/solver/note_notation.h"
#include "song/song_model.h"

namespace {

constexpr uint8_t kNotInVoice = 0xFF;  // a note's voice byte -1

const NotesFound* noteAt(int track, int note) {
  if (track < 0 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return nullptr;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (!t.notes || note < 0 || note >= static_cast<int>(t.nNotes)) return nullptr;
  return &t.notes[note];
}

int pieceCount(const NotesFound& note) {
  return std::clamp<int32_t>(note.notation.noteCount, 0, kTQNotationMaxPieces);
}

bool isTuplet(const TQNotationNoteDuration& piece) { return piece.tupletNormal != piece.tupletActual; }

// Searches back from piece `from` (exclusive) of `note`, then through the
// earlier notes of the stave and voice, for a piece that `opens`; the start
// time of its note, or none (false).
template <class Opens>
bool findOpening(int track, int note, int from, int stave, int voice, Opens opens, float* start) {
  const TunewrightTrack& t = tunewrightTracks.track[track];
  for (int n = note; n >= 0; --n) {
    const NotesFound& candidate = t.notes[n];
    int last = pieceCount(candidate);
    if (n == note) {
      last = std::min(from, last);
    } else {
      if (candidate.voice == kNotInVoice) return false;
      if (candidate.stave != stave || candidate.voice != voice ||
          candidate.notation.restCount == kTQRestCountChordMember)
        continue;
    }
    for (int i = last - 1; i >= 0; --i)
      if (opens(candidate.notation.notes[i])) {
        *start = candidate.startTime;
        return true;
      }
  }
  return false;
}

}  // namespace

bool withinBeamOrTuplet(int track, int note) {
  const NotesFound* n = noteAt(track, note);
  if (!n) return false;
  bool beamOpen = false, beamClosed = false, tupletOpen = false, tupletClosed = false;
  for (int i = 0; i < pieceCount(*n); ++i) {
    const TQNotationNoteDuration& piece = n->notation.notes[i];
    if (piece.beamOrBars == kTQBeamStart || piece.beamOrBars == kTQBeamMiddle) {
      beamOpen = true;
      beamClosed = false;
    } else if (piece.beamOrBars == kTQBeamEnd) {
      beamClosed = true;
    }
    if (isTuplet(piece)) {
      if (piece.tupletState == kTQTupletEnd)
        tupletClosed = true;
      else if (!tupletClosed)
        tupletOpen = true;
    }
  }
  return (beamOpen && !beamClosed) || (tupletOpen && !tupletClosed);
}

float findStartTimeOfBeamOrTuplet(int track, int note, int stave, int voice) {
  const NotesFound* n = noteAt(track, note);
  if (!n) return 0.0f;
  float result = n->startTime;
  bool beamFound = false, tupletFound = false;
  for (int i = 0; i < pieceCount(*n) && !(beamFound && tupletFound); ++i) {
    const TQNotationNoteDuration& piece = n->notation.notes[i];
    float start = 0.0f;
    if (!beamFound && piece.beamOrBars == kTQBeamEnd &&
        findOpening(track, note, i, stave, voice,
                    [](const TQNotationNoteDuration& p) { return p.beamOrBars == kTQBeamStart; }, &start)) {
      beamFound = true;
      result = std::min(result, start);
    }
    if (!tupletFound && isTuplet(piece) && piece.tupletState == kTQTupletEnd &&
        findOpening(
            track, note, i, stave, voice,
            [](const TQNotationNoteDuration& p) { return isTuplet(p) && p.tupletState == kTQTupletStart; },
            &start)) {
      tupletFound = true;
      result = std::min(result, start);
    }
  }
  return result;
}
