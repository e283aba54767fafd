// bars.cpp - the edits over a song's bars (see song/bars.h).

#include "song/bars.h"

#include <cmath>

#include "FileExporting/midi_programs.h"
#include "audio_io/wave_loader.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "song/app_calls.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_progress.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"

namespace {

// Corrects dragged barlines and score starts, sets signatures across tracks and reruns the rhythm
// stage. Much of the work goes through g_TQCurrentTrack: recalcScoreForAllTracks points it at each
// track in turn, so that TQDetectRhythm and the rhythm calls act on that track, and then restores
// it. A new time signature leads into that rerun with TQNotesGroupsNoiseMutex held; the other
// functions here do not take that mutex themselves.
constexpr double kTimeTolerance = 0.0001;  // seconds: song times compare within this
constexpr short kMsgDetectingRhythm = 4068;
constexpr short kMsgRhythmOfEveryTrack = 3661;

}  // namespace

// Works on a local copy of the time and stores it once at the end. The corrections run in order of
// rising priority: snapping to a note, distance from the score start and previous barline,
// distance from the next barline, then the limits of the audio.
void validateTQBarline(uint32_t bar) {
  TunewrightTrack& t = TQCurrentTrack();
  if (bar >= t.nBarlines) return;
  double time = t.barlineTime[bar];
  if (t.nNotes > 0) {
    const double snap = alignTimeToSampleBlock(DetermineLengthOfMinSnappingNote(time) / 1.5);
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      const NotesFound& n = t.notes[i];
      if (!TQNotePresent(&n, -1, -1.0f)) continue;
      // Notes are taken to be in time order, so reaching one that starts at or after the barline
      // means no note crosses it.
      if (n.harmonicStartTime >= time - kTimeTolerance) break;
      if (n.harmonicEndTime > time) {
        // Only a barline just inside a note moves to the note's start. With a snap of 0.1 s and a
        // note from 2 to 3 s, 2.05 becomes 2.0, while 2.3 stays and the note crosses the barline.
        if (time < n.harmonicStartTime + snap) time = n.harmonicStartTime;
        break;
      }
    }
  }
  const double minBar = kTQMinimumBarDuration + kTimeTolerance;
  if (time < t.scoreStart + minBar) time = alignTimeToSampleBlock(t.scoreStart + minBar);
  // With the previous barline at 4.0, a time of 4.1 is raised to 4.3001 before block alignment.
  if (bar > 0 && time < t.barlineTime[bar - 1] + minBar) time = alignTimeToSampleBlock(t.barlineTime[bar - 1] + minBar);
  // The next barline is a limit only while a single barline is being dragged on its own.
  if (g_TQDraggingObject == 4 && g_TQMoveSingleBarline && bar + 1 < t.nBarlines &&
      time > t.barlineTime[bar + 1] - minBar)
    time = alignTimeToSampleBlock(t.barlineTime[bar + 1] - minBar);
  if (time < 0.0) time = 0.0;
  const double end = TQEndOfCurrentTrackAudio();
  if (time > end) time = end;
  t.barlineTime[bar] = static_cast<float>(time);
}

bool validateTQScoreStart(bool clampToAudio) {
  TunewrightTrack& t = TQCurrentTrack();
  bool changed = false;
  const double minBar = kTQMinimumBarDuration + kTimeTolerance;
  // The start must leave the first bar at least the minimum length, so it is pulled back from the
  // first barline when too close.
  if (t.nBarlines > 0 && t.scoreStart > t.barlineTime[0] - minBar) {
    t.scoreStart = static_cast<float>(alignTimeToSampleBlock(t.barlineTime[0] - minBar));
    changed = true;
  }
  if (clampToAudio) {
    const double end = TQEndOfCurrentTrackAudio();
    if (t.scoreStart < 0.0f) {
      t.scoreStart = 0.0f;
      changed = true;
    } else if (t.scoreStart > end) {
      t.scoreStart = static_cast<float>(end);
      changed = true;
    }
  }
  // This comes after the clamps, so an early note has the last word. The start only ever moves
  // earlier here; one that already precedes the first note is left alone.
  if (!(t.flags & kTQTrackFixedBarlines)) {
    const uint32_t first = TQNextNotePresent_CT(0);
    if (first < t.nNotes && t.notes[first].harmonicStartTime < t.scoreStart) {
      t.scoreStart = t.notes[first].harmonicStartTime;
      return true;
    }
  } else {
    // Tracks with fixed barlines share a start no later than the earliest first note among them:
    // with first notes at 1.2 and 0.8 s, a start of 1.0 becomes 0.8.
    for (uint32_t k = 0; k < tunewrightTracks.nTracks; ++k) {
      const TunewrightTrack& o = tunewrightTracks.track[k];
      if (!(o.flags & kTQTrackFixedBarlines) || o.nNotes == 0) continue;
      const uint32_t first = TQNextNotePresent(k, 0);
      if (first < o.nNotes && o.notes[first].harmonicStartTime < t.scoreStart) {
        t.scoreStart = o.notes[first].harmonicStartTime;
        changed = true;
      }
    }
  }
  return changed;
}

void setTQGlobalTimeSignature(int num, int den) {
  TunewrightTrack& cur = TQCurrentTrack();
  cur.timeSigNumerator = static_cast<int16_t>(num);
  cur.timeSigDenominator = static_cast<int16_t>(den);
}

void setTQTimeSignature(int num, int den, uint8_t symbol) {
  // The undo state is taken before any track changes.
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  {
    NTLockGuard hold(TQNotesGroupsNoiseMutex);
    const TunewrightTrack& cur = TQCurrentTrack();
    // Compared before the loop, because the loop overwrites the current track as well. A change of
    // symbol alone therefore does not rerun the rhythm.
    const bool differs = cur.timeSigNumerator != num || cur.timeSigDenominator != den;
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      TunewrightTrack& tr = tunewrightTracks.track[t];
      tr.timeSigNumerator = static_cast<int16_t>(num);
      tr.timeSigDenominator = static_cast<int16_t>(den);
      tr.commonTimeSymbol = symbol;
    }
    if (differs && g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode && tunewrightTracks.nTracks > 0 &&
        TQCurrentTrack().nNotes > 0)
      recalcScoreForAllTracks(true, true);
  }
  currTQUndoStored = false;
}

void setTQKeySignature(uint32_t track, int key) {
  if (track < tunewrightTracks.nTracks) {
    signed char t = 0;
    getMIDIProgram(tunewrightTracks.track[track].instrumentName, &t);
    // The key is first converted to sounding pitch with this instrument's transposition; the loop
    // then converts it back with each track's own.
    const int sounding = App_Calls().calcTransposedFromRawKeySig(key, -t, true);
    for (uint32_t k = 0; k < tunewrightTracks.nTracks; ++k) {
      // Reset for each track so that a transposition from the previous one cannot carry over.
      signed char own = 0;
      getMIDIProgram(tunewrightTracks.track[k].instrumentName, &own);
      tunewrightTracks.track[k].keySignature =
          static_cast<int8_t>(App_Calls().calcTransposedFromRawKeySig(sounding, -own, false));
    }
  }
  g_TQKeySigLocked = true;
}

void TQDetectRhythm(bool showProgress) {
  if (tunewrightTracks.nTracks == 0) return;
  TunewrightTrack& t = TQCurrentTrack();
  // Done before the check for notes, so an empty track also gets its start reset to 0.
  t.scoreStart = 0.0f;
  if (t.nNotes == 0) return;
  if (showProgress) {
    char16_t text[256] = {};
    Msgs_Lookup(kMsgDetectingRhythm, text, 256);
    OpenProgressDialog(text);
    UpdateProgressDialog(0);
  }
  TQRhythm_UpdateAllBarlines(0, 0, 0);
  if (showProgress) CloseProgressDialog();
}

void recalcScoreForAllTracks(bool recalculate, bool showProgress) {
  const uint32_t remembered = g_TQCurrentTrack;
  TQTrackProgress progress(kMsgRhythmOfEveryTrack, showProgress);
  // The current track's data is closed before the loop switches tracks, and each pass closes what
  // it opened.
  TQCloseFTDataForTunewrightTrack(false);
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    g_TQCurrentTrack = t;
    TQOpenFTDataForTunewrightTrack(t);
    // Rebuilt after the switch, so the rhythm calls below work on this track's notes.
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
    if (tunewrightTracks.track[t].flags & kTQTrackAnalysedAudio) {
      if (recalculate) TQDetectRhythm(showProgress);
    } else if (recalculate) {
      TQRhythm_RecalculateRhythm(0.0f, 0x1000000);
    } else {
      // The end time is this track's own, since g_TQCurrentTrack already points to it.
      TQRhythm_ProcessNoteChange(0.0f, static_cast<float>(TQEndOfCurrentTrackAudio()), 0x100400);
    }
    TQCloseFTDataForTunewrightTrack(false);
    progress.trackDone(t, tunewrightTracks.nTracks);
  }
  g_TQCurrentTrack = remembered;
  TQOpenFTDataForTunewrightTrack(remembered);
  // Without this rebuild the rhythm storage would still hold the last track of the loop.
  IRhythmStorage_CreateIntermediateFormatFromTQArray();
}

void TQCheckForLiveRhythmUpdate() {
  if (g_TQLastBarUpdated < 0) return;
  const int64_t now = NTTimeMS();
  // Limits updates to one per 50 ms or so. The pending bar is kept, so a later call picks it up.
  if (now - g_TQLastBarUpdatedTime <= 50) return;
  // The returned bar is where the next call continues; a negative one ends the updates.
  g_TQLastBarUpdated = TQRhythm_ProcessBarlineChange(g_TQLastBarUpdated, 0x640000);
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  g_TQLastBarUpdatedTime = now;
}
