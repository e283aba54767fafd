// Bar insertion (see bar_insertion.h).
#include "harmonics/note_cuts.h"
#include "song/bar_insertion.h"

#include <algorithm>
#include <cstring>

#include "FileExporting/midi_programs.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/ft_note_entries.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/track_progress.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"

namespace {

// Adds empty or note-filled bars to tracks and keeps tracks with fixed barlines in step with a
// source track. TQInsertBars makes time in each chosen track, moves the later barlines back,
// writes new ones into the gap and then either redoes the rhythm or calls
// TQFillBarsWithDefaultNotes, which adds one note per beat and redoes the rhythm itself.
// TQUpdateFixedBarlineTracks copies barlines from the source and redoes the rhythm of the tracks
// that follow it. These functions work through the global current track and tempo, so they switch
// the track for the work and put it back afterwards.
constexpr uint32_t kRhythmBarsChanged = 0x100;
constexpr uint32_t kRhythmWholeTrack = 0x401;
constexpr float kMinimumBarDuration = 0.3f;  // s: kTQMinimumBarDuration
constexpr double kBarlineTolerance = 0.001;  // s
constexpr int kDefaultClef = 2;
constexpr int kTrebleMiddlePitch = 71;  // B4, the middle line of the treble stave
constexpr uint8_t kQuarterValueCode = 5;
constexpr int kDefaultVelocity = 76;
constexpr uint8_t kNoteModeNotes = 4;
constexpr short kMsgInsertingBars = 3667;
constexpr short kMsgFollowingBarlines = 3661;

double durationOf(const TunewrightTrack& t) { return t.nSampleBlocks * t.sampleBlockDuration; }

// The length of a bar in seconds at g_TQTempo, which has to be set beforehand. 4/4 at 120 gives 4
// * 4 / 4 * 60 / 120 = 2 s, and 6/8 gives 1.5 s. Missing signature parts count as 4, and a tempo
// of 0 counts as 1 to avoid dividing by zero.
double barLength(const TunewrightTrack& t) {
  const double num = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
  const double den = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
  return num * 4.0 / den * 60.0 / std::max<uint32_t>(1, g_TQTempo);
}

int middlePitchOf(const TunewrightTrack& t) {
  signed char transposition = 0;
  ClefsForInstrument clefs{};
  getMIDIProgram(t.instrumentName, &transposition, -1, nullptr, &clefs, nullptr);
  // The instrument's first clef; the default clef for an instrument without
  // one and in place of a grand stave's clef.
  const int clef = clefs.count > 0 && clefs.clef[0] != kClefTrebleAndBass ? clefs.clef[0] : kDefaultClef;
  int bottom = 0, top = 0;
  // Without the stave's geometry the middle of the treble stave is used.
  if (!Waveview_Calls().calcStaveLines(clef, -transposition, &bottom, &top)) return kTrebleMiddlePitch;
  // An uneven sum rounds up: stave lines from 64 to 77 give 142 / 2 = 71.
  return (bottom + top + 1) / 2;
}

// Brings the notes into order, then runs the rhythm pass between two builds of the intermediate
// format: the first gives the pass the current notes, the second takes in its results. A nonzero
// answer from the ordering call skips the rest, and a track without notes skips just the pass.
void redoRhythm(uint32_t track, float from, float to, uint32_t reason) {
  if (!ensureTQNotesInChronologicalOrder(static_cast<int>(track), {.assignChords = true, .decideChordUse = true})) {
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
    if (tunewrightTracks.track[track].nNotes > 0) TQRhythm_ProcessNoteChange(from, to, reason);
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
  }
}

}  // namespace

// Fills the whole bars that fit between from and to. It returns false for a bad track or when a
// note cannot be added; having no room for even one bar counts as success and changes nothing.
bool TQFillBarsWithDefaultNotes(uint32_t track, float from, float to, bool fixFirstBarlines) {
  if (track >= tunewrightTracks.nTracks) return false;
  const uint32_t previous = g_TQCurrentTrack;
  g_TQCurrentTrack = track;
  TunewrightTrack& t = TQCurrentTrack();
  const double B = barLength(t);
  const double end = durationOf(t);
  const uint32_t b0 = TQGetBarAtTime(from, nullptr, nullptr, false);
  // One sample block of slack keeps a bar that rounding has made slightly short: with 2 s bars and
  // 0.01 s blocks, a range of 3.995 s still gives 2.
  const int64_t wanted = static_cast<int64_t>((to - from + t.sampleBlockDuration) / B);
  const int64_t n = std::min<int64_t>(wanted, static_cast<int64_t>(kTQMaxBarlines) - t.nBarlines);
  if (n < 1) {
    g_TQCurrentTrack = previous;
    return true;
  }
  const int beats = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
  const uint32_t added = static_cast<uint32_t>(n * beats);
  // The storage for the new notes is reserved before anything else changes, so a failure can be
  // undone by removing the i notes added so far.
  for (uint32_t i = 0; i < added; ++i) {
    if (TQAddNote(track)) continue;
    for (uint32_t k = 0; k < i; ++k) TQRemoveNote(track);
    g_TQCurrentTrack = previous;
    return false;
  }
  // A barline stands at the end of its bar: with b0 at 0, 2 s bars and n = 3, they fall at 2, 4
  // and 6 s.
  if (fixFirstBarlines && from == 0 && t.nBarlines == 1) {
    t.scoreStart = 0;
    t.nBarlines = static_cast<uint32_t>(n);
    const double base = b0 > 0 ? t.barlineTime[b0 - 1] : t.scoreStart;
    for (int64_t i = 0; i < n && b0 + i < kTQMaxBarlines; ++i)
      t.barlineTime[b0 + i] = static_cast<float>(alignTimeToSampleBlock(base + (b0 + i + 1) * B));
  }
  const int pitch = middlePitchOf(t);

  // The new notes go in before the first note at or after `from`.
  const uint32_t existing = t.nNotes - added;
  // When no note starts at or after from, at stays at existing and the new notes are appended.
  uint32_t at = existing;
  for (uint32_t i = 0; i < existing; ++i)
    if (t.notes[i].harmonicStartTime >= from - 0.001f) {
      at = i;
      break;
    }
  // The regions overlap, hence memmove. The gap still holds the bytes of notes that now live
  // further on, including their harmonic group pointers, so it is zeroed without freeing anything.
  std::memmove(&t.notes[at + added], &t.notes[at], (existing - at) * sizeof(NotesFound));
  std::memset(static_cast<void*>(&t.notes[at]), 0, added * sizeof(NotesFound));

  uint32_t index = at;
  for (int64_t bar = 0; bar < n; ++bar) {
    const double t0 = from + bar * B, t1 = from + (bar + 1) * B;
    for (int k = 0; k < beats; ++k, ++index) {
      NotesFound& note = t.notes[index];
      setDefaultNoteProperties(&note, 1);
      // Beat k of the bar: for a bar from 4 to 6 s with 4 beats, k = 1 runs from 4.5 to 5 s. The
      // start is then held back to the end of the preceding note so that the two do not overlap.
      double start = alignTimeToSampleBlock(t0 + (t1 - t0) * k / beats);
      if (index > 0) start = std::max<double>(start, t.notes[index - 1].harmonicEndTime);
      double stop = alignTimeToSampleBlock(t0 + (t1 - t0) * (k + 1) / beats);
      // Only the last new note can run into the old note that follows the gap.
      if (index + 1 == at + added && at + added < t.nNotes)
        stop = std::min<double>(stop, t.notes[at + added].harmonicStartTime);
      // The limit is the track's end, or the note's own start when that lies later.
      stop = std::min(stop, std::max(start, end));
      note.startTime = note.origStartTime = note.harmonicStartTime = static_cast<float>(start);
      note.endTime = note.origEndTime = note.harmonicEndTime = static_cast<float>(stop);
      note.purifiedStartTime = note.purifiedEndTime = -1.0f;
      note.pitch[0].midiPitch = static_cast<uint8_t>(pitch);
      note.pitch[0].frequency = getFrequencyFromSemitone(static_cast<uint32_t>(pitch), 440.0f);
      note.pitch[0].pitchAmplitude = static_cast<uint32_t>(kTQPeakHarmonicGroupAmplitude);
      note.notation = TQNoteNotation{};
      note.notation.notes[0].valueCode = kQuarterValueCode;
      note.notation.notes[0].barIndex = static_cast<uint32_t>(b0 + bar);
      note.notation.noteCount = 1;
      CreateHarmonicGroupForNotePitch(&note, 0, 1);
      TQSetNoteBendFrequenciesAndAmplitudes(&note, 0, false, kDefaultVelocity);
      TQSetNoteAmplitude(index);
      note.stave = 0;
      note.voice = 0;
    }
    if (index > 0 && !t.notes[index - 1].pitch[0].harmonicGroup)
      updateBlocksToDisc(static_cast<float>(t0), static_cast<float>(t1));
  }
  // Starts one bar early so that the bar before the new notes is worked out again too. The filled
  // track must still be the current one here.
  redoRhythm(track, static_cast<float>(std::max(0.0, from - B)), static_cast<float>(end), kRhythmBarsChanged);
  g_TQCurrentTrack = previous;
  if (track == g_TQCurrentTrack) Waveview_Calls().TQSetWaveviewVScrollToTQNote(at, 0, false);
  return true;
}

// A which of 0 takes the current track, 1 the selected tracks and any other value all of them.
// False means that nothing was changed; a track whose time could not be made is passed over and
// the answer is still true.
bool TQInsertBars(uint16_t count, int which, bool fill) {
  if (g_TQNoteMode != kNoteModeNotes || count == 0 || tunewrightTracks.nTracks == 0) return false;
  if (which == 0 && g_TQCurrentTrack >= tunewrightTracks.nTracks) return false;
  if (which == 1 && TQFirstSelectedTrack() < 0) return false;
  const uint32_t longest = calcLongestTrack();
  // Rounds up to a whole bar, with about a hundredth of a bar of slack: 3.2 becomes 4, while 3.005
  // stays 3.
  float a = static_cast<float>(static_cast<int>(TQCalcScoreInsertionTime() + 0.99f));
  const uint32_t longestBars = tunewrightTracks.track[longest].nBarlines;
  // Positions beyond the longest track's last barline are brought back to it: with 8 barlines, 10
  // becomes 8.
  if (longestBars > 0 && a > longestBars - 1) a = static_cast<float>(longestBars);

  // The undo list has to be made and handed over before the first track is edited. This function
  // frees it itself.
  TQundonoteslist* list = Waveview_Calls().initNotesList(g_TQCurrentTrack, -1, -1);
  Waveview_Calls().updateTQUndoBuffer(list);
  Waveview_Calls().freeNotesList(list);
  const uint32_t previous = g_TQCurrentTrack;
  {
    TQTrackProgress progress(kMsgInsertingBars, true);
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    for (uint32_t T = 0; T < tunewrightTracks.nTracks; ++T) {
      if (T > 0) progress.trackDone(T - 1, tunewrightTracks.nTracks);
      if (which == 0 && T != previous) continue;
      if (which == 1 && !g_TQSelectedTrack[T]) continue;
      const TunewrightTrack& before = tunewrightTracks.track[T];
      g_TQTempo = !(before.flags & (kTQTrackFixedBarlines | kTQTrackScoreStartsAtZero))
                      ? TQCalcTrackTempo(g_TQCurrentTrack)
                      : TQCalcSongTempo();
      if (which != 0) {
        // The old track's data is closed while g_TQCurrentTrack still names that track, and the
        // new track's is opened only after the switch.
        TQCloseFTDataForTunewrightTrack(false);
        g_TQCurrentTrack = T;
        TQOpenFTDataForTunewrightTrack(T);
      }
      TunewrightTrack& t = tunewrightTracks.track[T];
      const double B = TQCalcBarDuration(false);
      const double I = B * count;
      const double at = calcTimeFromFloatBar(a);
      // E, P and R are measured before addTimeToSong lengthens the track. P is the stretch missing
      // between the track's end and the insertion point, and R is what lies after the last
      // barline.
      const double E = durationOf(t);
      const double P = E < at ? at - E : 0.0;
      const double R = t.nBarlines == 0 ? E : std::max(0.0, E - t.barlineTime[t.nBarlines - 1]);
      // Bars go in only where the time for them could be made.
      if (!addTimeToSong(static_cast<float>(at - P), static_cast<float>(P + I), true)) continue;
      const double E2 = durationOf(t);
      // The stretch past the last barline needs barlines too. With 2 s bars, the last barline at
      // 8, E = 10, at = 12 and count = 3, P and R are 2 each, so k = 3 + 2 = 5, and the new
      // barlines run from 10 to 18 s.
      const int64_t k = std::min<int64_t>(count + static_cast<int64_t>((P + R) / B),
                                          static_cast<int64_t>(kTQMaxBarlines) - t.nBarlines);
      if (k > 0) {
        // j counts the barlines at or before the insertion point, so one that lies on it stays in
        // place and the new ones follow it.
        uint32_t j = 0;
        if (!(t.nBarlines > 0 && at < t.barlineTime[0] - kBarlineTolerance))
          while (j < t.nBarlines && t.barlineTime[j] <= at + kBarlineTolerance) ++j;
        // Goes from the back, because moving up by k from the front would overwrite barlines not
        // yet moved. The shift is the time really added, E2 - E, which includes P.
        for (int64_t i = static_cast<int64_t>(t.nBarlines) - 1; i >= static_cast<int64_t>(j); --i) {
          t.barlineTime[i + k] = static_cast<float>(alignTimeToSampleBlock(t.barlineTime[i] + (E2 - E)));
          t.barScore[i + k] = t.barScore[i];
        }
        t.nBarlines += static_cast<uint32_t>(k);
        const double base = j > 0 ? t.barlineTime[j - 1] : t.scoreStart;
        for (int64_t i = 0; i < k; ++i) {
          t.barlineTime[j + i] = static_cast<float>(alignTimeToSampleBlock(base + (i + 1) * B));
          t.barScore[j + i] = 0;
        }
        // The last new barline must not cut through a note: at 18 s, inside a note from 17.9 to
        // 18.4, it moves to 17.9. The search ends at the first note that reaches it, which relies
        // on the notes being in time order.
        float& lastNew = t.barlineTime[j + k - 1];
        for (uint32_t n = 0; n < t.nNotes; ++n) {
          if (t.notes[n].harmonicEndTime < lastNew) continue;
          if (lastNew > t.notes[n].harmonicStartTime && lastNew <= t.notes[n].harmonicEndTime)
            lastNew = t.notes[n].harmonicStartTime;
          break;
        }
      }
      if (!fill) {
        redoRhythm(T, static_cast<float>(std::max(0.0, at - B)), static_cast<float>(E2), kRhythmBarsChanged);
      } else {
        IRhythmStorage_CreateIntermediateFormatFromTQArray();
        // The barlines are already in place, so the filling is told not to set them.
        TQFillBarsWithDefaultNotes(T, static_cast<float>(at), static_cast<float>(at + I), false);
      }
    }
    if (which != 0) {
      TQCloseFTDataForTunewrightTrack(false);
      g_TQCurrentTrack = previous;
      TQOpenFTDataForTunewrightTrack(previous);
      IRhythmStorage_CreateIntermediateFormatFromTQArray();
      TQSetupRedrawDataForOriginalWave();
    }
  }
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  Waveview_Calls().TQEnsureTimeDisplayed(
      false, static_cast<float>(calcTimeFromFloatBar(a) + TQCalcBarDuration(false) * count), -1.0f);
  setWaveviewSaved(false);
  currTQUndoStored = false;
  return true;
}

// Copies the source's barlines from index first onwards to the other fixed-barline tracks that
// have notes. A first of -1 also copies the score start, which 0 does not.
void TQUpdateFixedBarlineTracks(uint32_t source, int32_t first) {
  if (source >= tunewrightTracks.nTracks || tunewrightTracks.track[source].nBarlines == 0) return;
  bool any = false;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (t != source && (tunewrightTracks.track[t].flags & kTQTrackFixedBarlines) && tunewrightTracks.track[t].nNotes)
      any = true;
  if (!any) return;
  g_TQTempo = TQCalcTrackTempo(source);
  const uint32_t previous = g_TQCurrentTrack;
  TQTrackProgress progress(kMsgFollowingBarlines, true);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  // The current track's data is closed once here; each pass of the loop opens and closes its own,
  // and the previous track's is reopened at the end.
  TQCloseFTDataForTunewrightTrack(false);
  const TunewrightTrack& s = tunewrightTracks.track[source];
  for (uint32_t T = 0; T < tunewrightTracks.nTracks; ++T) {
    if (T > 0) progress.trackDone(T - 1, tunewrightTracks.nTracks);
    TunewrightTrack& t = tunewrightTracks.track[T];
    if (T == source || !(t.flags & kTQTrackFixedBarlines) || t.nNotes == 0) continue;
    g_TQCurrentTrack = T;
    TQOpenFTDataForTunewrightTrack(T);
    if (first == -1) t.scoreStart = s.scoreStart;
    for (uint32_t b = static_cast<uint32_t>(std::max(0, first)); b < s.nBarlines; ++b) {
      t.barlineTime[b] = s.barlineTime[b];
      t.barScore[b] = 0;
    }
    t.nBarlines = std::max(t.nBarlines, s.nBarlines);
    // Barlines beyond the source's that crowd its last one are dropped.
    uint32_t b = s.nBarlines;
    // After a removal b stays put, because the next barline has slid into its place. With the
    // source's last at 20 s, one at 20.1 goes and one at 20.5 stays; one earlier than 20 gives a
    // negative distance and goes as well.
    while (b < t.nBarlines) {
      if (t.barlineTime[b] - s.barlineTime[s.nBarlines - 1] < kMinimumBarDuration) {
        std::memmove(&t.barlineTime[b], &t.barlineTime[b + 1], (t.nBarlines - b - 1) * sizeof(float));
        std::memmove(&t.barScore[b], &t.barScore[b + 1], (t.nBarlines - b - 1) * sizeof(double));
        --t.nBarlines;
      } else {
        ++b;
      }
    }
    const uint32_t from = first < 0 ? 0 : static_cast<uint32_t>(first);
    // An index past the last barline gives 0, so the rhythm is redone from the start of the track.
    const float fromTime = from < t.nBarlines ? t.barlineTime[from] : 0.0f;
    redoRhythm(T, fromTime, static_cast<float>(durationOf(t)), kRhythmWholeTrack);
    TQCloseFTDataForTunewrightTrack(false);
  }
  g_TQCurrentTrack = previous;
  TQOpenFTDataForTunewrightTrack(previous);
  IRhythmStorage_CreateIntermediateFormatFromTQArray();
}

// Turns a time into the first barline at or after it: with barlines at 2, 4 and 6 s, 3 gives 1,
// and 7 gives 3, which copies none. A time of 0 or less gives -1, the full update.
void TQUpdateFixedBarlineTracks(uint32_t source, float time) {
  if (source >= tunewrightTracks.nTracks) return;
  const TunewrightTrack& s = tunewrightTracks.track[source];
  int32_t first = -1;
  if (time > 0) {
    if (s.nBarlines == 0 || time <= s.barlineTime[0]) {
      first = 0;
    } else {
      first = static_cast<int32_t>(s.nBarlines);
      for (uint32_t b = 0; b < s.nBarlines; ++b)
        if (s.barlineTime[b] >= time) {
          first = static_cast<int32_t>(b);
          break;
        }
    }
  }
  // The int32_t type of first selects the overload by index; a float would call this function
  // again.
  TQUpdateFixedBarlineTracks(source, first);
}
