// Note volume and the multi-note edit frame (see note_volume.h). A note whose
// first pitch has a harmonic group is edited through its amplitude codes (or
// a volume effect stored on the group); a frequency-table note through the
// amplitude bytes of its FT blocks.
#include "song/note_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_io/detected_pitch.h"
#include "audio_io/playback.h"
#include "audio_io/playback_groups.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "song/bar_insertion.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/time_edits.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"

// Changes how loud notes are and supplies the frame that edits of many notes run in.
// TQSetUpForMultiNoteEdit can store an undo step, takes the mutex and may open the progress
// dialog; the command then walks the selection and closes with TQFinishOffMultiNoteEdit. Edits of
// one note go through TQPrepareSingleNoteEdit, which fills g_TQOriginalNote before anything
// changes. A decibel command over the selection stores an effect on notes with a harmonic group,
// while a percentage rewrites the group's blocks or a frequency-table note's amplitude byte.
NotesFound g_TQOriginalNote{};
bool g_TQMultiNoteEditProgressOpen = false;

namespace {

constexpr uint16_t kMsgVolumeProgress = 3381;
constexpr uint16_t kMsgTimingProgress = 3417;

bool busy() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }

constexpr int kProgressTextSize = 256;             // units of the progress dialog's text
constexpr uint32_t kRhythmNoteTimingChange = 0x8;  // reason of a timing edit for the rhythm stage

// Converts for storing in pitchAmplitude: the negated test sends NaN to 0 along with zero and
// negatives, and the cap is needed because converting a double beyond the 32-bit range is
// undefined.
uint32_t toAmplitude(double v) {
  if (!(v > 0)) return 0;
  return static_cast<uint32_t>(std::min(v, 4294967295.0));
}

// Each halving of the percentage takes off 10 dB: 100 gives 0, 50 gives -10, 25 gives -20. The
// percentage must be above 0, which TQSetNoteVolumeToPerc checks first.
double decibelsOfPercentage(double percentage) { return -10.0 * std::log10(100.0 / percentage) / std::log10(2.0); }

}  // namespace

// The first pitch decides for the whole note whether amplitudes are measured from harmonic groups
// or read from the frequency-table entries; an index past the end is ignored.
void TQSetNoteAmplitude(uint32_t index) {
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNotes) return;
  NotesFound& note = t.notes[index];
  if (note.nPitches > 0 && note.pitch[0].harmonicGroup) {
    for (int p = 0; p < note.nPitches; ++p) note.pitch[p].pitchAmplitude = toAmplitude(calcDetectedAmplitude(&note, p));
  } else {
    for (int p = 0; p < note.nPitches; ++p) note.pitch[p].pitchAmplitude = TQFTNotePitchAmplitude(&note, p);
  }
}

bool TQPrepareSingleNoteEdit(uint32_t index) {
  if (busy()) return false;
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNotes) return false;
  // Copied ahead of the detaching and of any edit, so that g_TQOriginalNote still holds the
  // earlier record.
  g_TQOriginalNote = t.notes[index];
  freeHarmonicGroupCopy();
  TQDetachNote(index);
  rememberOriginalBlocks(&t.notes[index], -1.0f, -1.0f);
  return true;
}

void TQAdjustNoteVolumeBydB(uint32_t index, uint8_t pitch, float dB) {
  if (!TQPrepareSingleNoteEdit(index)) return;
  NotesFound& note = TQCurrentTrack().notes[index];
  if (pitch >= note.nPitches || !note.pitch[pitch].harmonicGroup) return;
  // Applied to the stored pitch amplitude as well, so that it stays in step with the group: 6.0206
  // dB is a ratio of 2, turning 1000 into 2000.
  const double m = TQAmplitudeRatioFromDecibels(dB);  // as the group scales its amplitudes
  TQAdjustHarmonicGroupVolumeBydB(note.pitch[pitch].harmonicGroup, dB, 1);
  note.pitch[pitch].pitchAmplitude =
      toAmplitude(std::min(kTQMaxHarmonicGroupAmplitude, note.pitch[pitch].pitchAmplitude * m));
}

void TQSetNoteVolumeToPerc(uint32_t index, uint8_t pitch, float percentage) {
  // The negated test also refuses NaN, and it runs before the preparation so that a bad percentage
  // leaves the note untouched.
  if (!(percentage > 0) || !TQPrepareSingleNoteEdit(index)) return;
  NotesFound& note = TQCurrentTrack().notes[index];
  if (pitch >= note.nPitches) return;
  const double m = TQAmplitudeMultiplierFromDecibels(decibelsOfPercentage(percentage));
  TQPitchInChord& p = note.pitch[pitch];
  if (HarmonicGroup* g = p.harmonicGroup) {
    const double target = m * kTQPeakHarmonicGroupAmplitude;
    // One factor for all blocks keeps the note's shape: from a stored 131072 to the peak of 262144
    // it is 2, so a block at 50000 goes to 100000. The 1.0 guards against dividing by a stored
    // amplitude of 0.
    const double factor = target / std::max(1.0, static_cast<double>(p.pitchAmplitude));
    uint32_t start = 0, end = 0;
    getTQNoteHarmonicStartAndEndBlocks(&note, pitch, &start, &end, false);
    for (uint32_t b = start; b < end; ++b)
      for (int h = 0; h < g->nHarmonics; ++h) {
        const double old = TQNoteHarmonicBlockAmp(&note, pitch, h, b);
        setTQNoteHarmonicBlockAmp(&note, pitch, h, b, std::min(kTQMaxHarmonicGroupAmplitude, old * factor));
      }
    // The target is stored rather than measured again, so the next call works its factor from this
    // value even if some blocks were capped.
    p.pitchAmplitude = toAmplitude(target);
  } else {
    // An amplitude byte holds at most 255: louder than full stays full.
    const double byte = std::min(255.0, m * 255.0);
    TQSetFTNotePitchAmplitudeByte(&note, pitch, static_cast<uint8_t>(byte));
    // Taken as doubles, an end before the start gives a negative length, which toAmplitude stores
    // as 0. For 50 blocks at 50 per cent the result is 50 x 0.1 x 255 = 1275.
    const double blocks = static_cast<double>(sampleBlockFromTime(note.endTime)) - sampleBlockFromTime(note.startTime);
    p.pitchAmplitude = toAmplitude(blocks * m * 255.0);
    updateBlocksToDisc(note.harmonicStartTime, note.harmonicEndTime);
  }
}

// A false return comes before the mutex is taken, so only a call that returned true may be
// followed by TQFinishOffMultiNoteEdit.
bool TQSetUpForMultiNoteEdit(uint16_t message, MultiNoteEditOptions options) {
  const bool allNotes = options.allNotes;
  TunewrightTrack& t = TQCurrentTrack();
  if (busy() || t.nSampleBlocks == 0 || t.nNotes == 0) return false;
  if (!allNotes && (!g_TQSelectedNotes || g_TQnSelectedNotes == 0)) return false;
  TQStopTempPlayback();
  if (options.storeUndo) {
    TQundonoteslist* list = nullptr;
    if (!allNotes) {
      int32_t first = 0, last = 0;
      Waveview_Calls().TQGetSelectedNoteRange(&first, &last);
      list = Waveview_Calls().initNotesList(g_TQCurrentTrack, first, last);
      TQMergeNotesNotPresentIntoSelectedNotes(list);
    } else {
      list = Waveview_Calls().initNotesList(g_TQCurrentTrack, -1, -1);
      for (uint32_t tr = 0; tr < tunewrightTracks.nTracks; ++tr) Waveview_Calls().addToNotesList(list, tr, -1);
    }
    Waveview_Calls().updateTQUndoBuffer(list);
    Waveview_Calls().freeNotesList(list);
  }
  WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
  TQMergeNotesNotPresentIntoSelectedNotes(nullptr);
  const uint32_t count = allNotes ? t.nNotes : g_TQnSelectedNotes;
  g_TQMultiNoteEditProgressOpen = count > 1 && message != 0;
  if (g_TQMultiNoteEditProgressOpen) {
    char16_t text[kProgressTextSize] = {};
    Msgs_Lookup(static_cast<short>(message), text, kProgressTextSize);
    OpenProgressDialog(text);
    UpdateProgressDialog(0);
  }
  return true;
}

void TQMultiNoteEditProgress(uint32_t done, uint32_t count) {
  // Multiplying before the integer division keeps the fraction: the first of 4 notes shows 25, the
  // last 100.
  if (g_TQMultiNoteEditProgressOpen && count > 0) UpdateProgressDialog(static_cast<int>((done + 1) * 100 / count));
}

void TQAdjustVolumeBydB(float dB) {
  if (!TQSetUpForMultiNoteEdit(kMsgVolumeProgress, {.storeUndo = true})) return;
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    const TQSelectedNote entry = g_TQSelectedNotes[s];
    // Checked here because the effect branch indexes the notes directly and does not pass through
    // TQPrepareSingleNoteEdit.
    if (entry.note < 0 || static_cast<uint32_t>(entry.note) >= t.nNotes) continue;
    NotesFound& note = t.notes[entry.note];
    if (note.nPitches > 0 && note.pitch[0].harmonicGroup)
      TQAddEffectToHarmonicGroup(note.pitch[0].harmonicGroup, kTQEffectVolume, 1, dB, 0);
    else
      TQAdjustNoteVolumeBydB(static_cast<uint32_t>(entry.note), entry.pitch, dB);
    TQMultiNoteEditProgress(s, g_TQnSelectedNotes);
  }
  TQFinishOffMultiNoteEdit(false);
}

void TQSetVolumeToPerc(float percentage) {
  if (!TQSetUpForMultiNoteEdit(kMsgVolumeProgress, {.storeUndo = true})) return;
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    const TQSelectedNote entry = g_TQSelectedNotes[s];
    // A negative entry becomes a very large unsigned index, which TQPrepareSingleNoteEdit refuses.
    TQSetNoteVolumeToPerc(static_cast<uint32_t>(entry.note), entry.pitch, percentage);
    TQMultiNoteEditProgress(s, g_TQnSelectedNotes);
  }
  TQFinishOffMultiNoteEdit(false);
}

void TQApplyFunctionToNoteTiming(uint32_t index, double (*)(double, double, double, double), double) {
  if (!TQPrepareSingleNoteEdit(index)) return;
  if (Waveview_Calls().TQDisplayingTimeSelection() && (g_TQSelectedTimeStart < 0.0f || g_TQSelectedTimeEnd < 0.0f))
    Waveview_Calls().selectTQTimeAroundNoteSelection(false);
  TunewrightTrack& t = TQCurrentTrack();
  NotesFound& note = t.notes[index];
  const float span = note.harmonicEndTime - note.harmonicStartTime;
  // With times 1.9 to 2.2 and harmonic times 2.0 to 2.5 the span is 0.5, so the end becomes 2.4
  // until the re-sort.
  note.endTime = note.startTime + span;
  note.harmonicEndTime = note.harmonicStartTime + span;
  // Read before the re-sort, after which this reference may stand for another note.
  const float start = note.startTime;
  const float end = note.endTime;
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  if (g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
    TQRhythm_ProcessNoteChange(start, end, kRhythmNoteTimingChange);
    if (t.flags & kTQTrackFixedBarlines) TQUpdateFixedBarlineTracks(g_TQCurrentTrack, start);
  }
}

namespace {

void timingCommand(double (*function)(double, double, double, double), double value) {
  if (!TQSetUpForMultiNoteEdit(kMsgTimingProgress, {.storeUndo = true})) return;
  // The timing edit re-sorts the notes, so each entry is read afresh.
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    if (g_TQSelectedNotes[s].note >= 0)
      TQApplyFunctionToNoteTiming(static_cast<uint32_t>(g_TQSelectedNotes[s].note), function, value);
    TQMultiNoteEditProgress(s, g_TQnSelectedNotes);
  }
  TQFinishOffMultiNoteEdit(false);
}

}  // namespace

void TQHoldMiddleOfTiming(double value) { timingCommand(timingFuncHoldMiddle, value); }
void TQSlideTimingByPerc(double value) { timingCommand(timingFuncSlideTiming, value); }
void TQAdjustTiming(double value) { timingCommand(timingFuncAdjustTiming, value); }
void TQSetTimingToPerc(double value) { timingCommand(timingFuncSetTiming, value); }
