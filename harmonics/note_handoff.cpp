// The new-note hand-off during an analysis (see note_handoff.h).
#include "harmonics/note_handoff.h"

#include "harmonics/group_creation.h"
#include "platform/toolbox/event_loop.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "song/engine_settings.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

// Moves at a reset and at an update that passes the time test; a host hand-off leaves it alone.
// Its companion g_TQUpdateScoreFromNote moves at every hand-off except a pass told to wait.
uint32_t g_TQNumBlocksAtLastScoreUpdate = 0;

namespace {

// The rhythm options at the end of a rip-cut analysis: regular barlines for
// a track whose score starts at zero unless its barlines are fixed.
unsigned ripCutRhythmOptions(const TunewrightTrack& t) {
  const bool regular = (t.flags & kTQTrackScoreStartsAtZero) && !(t.flags & kTQTrackFixedBarlines);
  return kRhythmForce | kRhythmScoreStartFromNotes | (regular ? kRhythmRegularBarlines : 0);
}

void handOnToRhythmStage(const TunewrightTrack& t) {
  // The rhythm stage gets the notes in time order with their chords assigned, so this comes first.
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true});
  tb::RunOnMainThread([] { Hourglass_On(); });
  TQRhythm_ProcessNewNotes(0.0f, ripCutRhythmOptions(t));
  tb::RunOnMainThread([] { Hourglass_Off(); });
}

}  // namespace

TQNotesDue updateTQScoreWithNewNotes(TQHandOffStep step) {
  TunewrightTrack& t = TQCurrentTrack();
  TQNotesDue due;
  due.updated = true;
  if (step == TQHandOffStep::Reset) {
    g_TQUpdateScoreFromNote = static_cast<int32_t>(t.nNotes);
    g_TQNumBlocksAtLastScoreUpdate = t.nSampleBlocks;
    g_TQSensitivity =
        kTQMaxSensitivity * (g_TQRipCutMonophonic ? kTQRipCutAnalysisSensitivity : kTQAnalysisSensitivity);
    return due;
  }
  const bool final = step == TQHandOffStep::Final;
  const int32_t from = g_TQUpdateScoreFromNote;
  if (g_TQStraightToNotes && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
    if (!final) {
      // Should the block count have dropped below the mark, the unsigned difference would wrap to
      // a huge number and force an update; 0 makes the pass wait.
      const uint32_t grown =
          t.nSampleBlocks > g_TQNumBlocksAtLastScoreUpdate ? t.nSampleBlocks - g_TQNumBlocksAtLastScoreUpdate : 0;
      // A fresh result, because `due.updated` is already true. Neither mark moves, so the next
      // update still covers this pass's notes.
      if (grown < freqBlockFromSecs(kTQScoreUpdateInterval)) return TQNotesDue{};
    }
    const double analysed = sampleBlockStartTime(t.nSampleBlocks, 0u);
    // At two seconds analysed or less, a pass leaves the block mark where it was, yet still
    // reports an update.
    if (final || analysed > kTQScoreUpdateInterval) {
      if (!g_TQRipCutMonophonic) {
        due.characteristics = true;
        due.characteristicsEndTime = final ? 0.0f : static_cast<float>(analysed);
      }
      g_TQNumBlocksAtLastScoreUpdate = t.nSampleBlocks;
      if (g_TQRipCutMonophonic && final) {
        NTLockGuard notes(TQProcessingNotesMutex);
        handOnToRhythmStage(t);
      }
    }
  } else if (!g_TQVSTPluginMode) {
    t.nBarlines = 0;
  }
  // `from` was read before the mark moves below. With the application active no host is due these
  // notes, and the mark passes them all the same.
  if (!g_TQApplicationActive) {
    due.firstNewNote = from > 0 ? static_cast<uint32_t>(from) : 0;
    due.midiDriverNotes = g_TQMIDIDriverMode;
    due.pluginNotes = g_TQVSTPluginMode;
  }
  g_TQUpdateScoreFromNote = static_cast<int32_t>(t.nNotes);
  return due;
}
