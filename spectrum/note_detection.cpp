// Note-detection driver and the clean-up of new notes (see
// note_detection.h).
#include "spectrum/note_detection.h"

#include <algorithm>
#include <cstring>

#include "rhythm/stage/rhythm_stage.h"
#include "song/engine_settings.h"
#include "song/instrument_name.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/instrument_models.h"
#include "spectrum/mono_pass.h"
#include "spectrum/note_search.h"
#include "spectrum/syllables.h"

namespace {

// Runs the note search over frequency-table blocks and turns its raw result into a consistent run
// of notes at the end of the current track's array. The driver drops the notes to redo, searches,
// cleans up from the first new index on and passes that index to the rhythm stage. The passes edit
// the shared array in place, so a removal shifts the later indices. Sorting must precede clipping,
// which compares only neighbours.
constexpr double kSimultaneousSlack = 0.05;  // s either side of a note's span
constexpr uint32_t kMaxSimultaneousCandidates = 128;
constexpr uint8_t kHighestBassPitch = 48;  // bass notes lie below
constexpr float g_TQAnalysePreviousTuningSecs = 20.0f;
constexpr float kHalfSemitoneDivisor = 34.634308f;
constexpr short kRhythmNotFound = 3827;                  // rhythm result -3
constexpr short kNoMemoryForRhythm = 1711;               // rhythm result -4
constexpr uint32_t kScoreStartFromFirstNote = 0x800000;  // rhythm options
constexpr uint32_t kRegularBarlines = 0x400;

TunewrightTrack& Track() { return TQCurrentTrack(); }

double Start(uint32_t i) { return Track().notes[i].startTime; }
double End(uint32_t i) { return Track().notes[i].endTime; }

uint8_t ProgramOf(uint32_t i) { return TQInstrumentProgram(Track().notes[i].instrument); }

}  // namespace

bool g_TQRemoveShortQuietNotes = true;
uint32_t g_TQFirstNoteRead = 0;

TQNoteDetection tunewrightNotes(uint32_t firstBlock, uint32_t notesToRedo) {
  TunewrightTrack& t = Track();
  if (notesToRedo) TQSetNumNotes(g_TQCurrentTrack, t.nNotes - std::min(t.nNotes, notesToRedo));
  uint32_t first = t.nNotes;
  // Steps back one block and empties it, so a sound running through the join counts as new:
  // IsNewNote accepts a start whose preceding block has no peaks. From block 101, block 100 is
  // cleared and the redone note can start at 101.
  if (notesToRedo && firstBlock > t.ftFirstBlockInMem) {
    --firstBlock;
    if (LoudestFrequencies* lf = ftBlock(firstBlock)) lf->nEntries = 0;
  }
  // The second pass picks the program with the most notes on the track so far, drops the first
  // pass's notes and searches again with that program only.
  const int passes = g_TQnInstruments > 1 && !TQFindMultiInstruments ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) findNotesInFrequencyTable(first, firstBlock, pass == 1);
  if (TQMonophonic) {
    if (g_TQRemoveShortQuietNotes) removeShortQuietNotes(static_cast<int>(first));
    if (g_TQMarkSyllablesAndNoteStarts) addRemainingSyllableStartsToTQNotes(static_cast<int>(first));
  } else {
    removeExcessSimultaneousNotes(first);
    removeNotesFromBassAttacks(first);
  }
  nameTQCurrentTrackInstrument(g_TQDefaultInstrumentName);
  sortTQNotes(first);
  clipTQNotes(first);
  if (g_TQAnalysePreviousTuningSecs != 0) updateNoteTuning(g_TQFirstNoteRead, -1);
  // Removing a short note makes new neighbours, which can still overlap. Of notes at 0-1, 0.2-0.5
  // and 0.6-0.9 s, the first call removes only the second; this one then compares the other two.
  clipTQNotes(first);
  setWaveviewSaved(false);
  if (first == g_TQFirstNoteRead && first < t.nNotes) {
    // The first notes of an analysis: nothing stays selected.
    TQClearNoteSelection(true);
    g_TQnSelectedBarlines = 0;
    g_TQSelectedInstrument = g_TQSelectedTimeSignature = g_TQSelectedKeySignature = false;
    if (first == 0 && !g_TQVSTPluginMode)
      t.scoreStart = (t.flags & kTQTrackScoreStartsAtZero) ? 0.0f : t.notes[g_TQFirstNoteRead].harmonicStartTime;
  }
  short rhythmFailure = 0;
  if (g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
    const uint32_t last = t.nNotes > 0 ? t.nNotes - 1 : 0;
    const uint32_t options = kScoreStartFromFirstNote | ((t.flags & kTQTrackScoreStartsAtZero) ? kRegularBarlines : 0);
    // If the clean-up removed all new notes, first equals nNotes and the last old note is passed
    // instead; an empty track passes 0.
    const int result = TQRhythm_ProcessNewNotes(std::min(last, first), options);
    if (result == -3) rhythmFailure = kRhythmNotFound;
    if (result == -4) rhythmFailure = kNoMemoryForRhythm;
  } else if (!g_TQVSTPluginMode) {
    t.nBarlines = 0;
  }
  return {t.nSampleBlocks, rhythmFailure};
}

bool TQRemoveNoteAt(uint32_t i) {
  TunewrightTrack& t = Track();
  if (i >= t.nNotes) return false;
  std::memmove(static_cast<void*>(&t.notes[i]), &t.notes[i + 1], (t.nNotes - i - 1) * sizeof(NotesFound));
  return TQRemoveNote(g_TQCurrentTrack);
}

void removeExcessSimultaneousNotes(uint32_t first) {
  for (uint32_t i = first; i < Track().nNotes; ++i) {
    uint32_t list[kMaxSimultaneousCandidates];
    uint32_t n = 0;
    list[n++] = i;
    const uint8_t program = ProgramOf(i);
    for (uint32_t j = 0; j < Track().nNotes && n < kMaxSimultaneousCandidates; ++j) {
      if (j == i || ProgramOf(j) != program) continue;
      if (Start(j) >= Start(i) - kSimultaneousSlack && End(j) <= End(i) + kSimultaneousSlack) list[n++] = j;
    }
    const uint32_t polyphony = TQInstrumentPolyphony(Track().notes[i].instrument);
    if (n <= polyphony) continue;
    // Loudest first; the stable order keeps note i ahead of equally loud candidates.
    std::stable_sort(list, list + n, [](uint32_t a, uint32_t b) {
      return Track().notes[a].pitch[0].pitchAmplitude > Track().notes[b].pitch[0].pitchAmplitude;
    });
    for (uint32_t p = polyphony; p < n; ++p) {
      const uint32_t gone = list[p];
      TQRemoveNoteAt(gone);
      // The list holds indices, so those above the removed note drop by one: after note 3 goes, a
      // listed 5 becomes 4.
      for (uint32_t q = p + 1; q < n; ++q)
        if (list[q] > gone) --list[q];
      if (gone <= i) --i;  // wraps below zero only when i was 0, then the ++ brings it back
    }
  }
}

void removeNotesFromBassAttacks(uint32_t first) {
  for (uint32_t i = first; i < Track().nNotes; ++i) {
    const uint8_t bass = Track().notes[i].pitch[0].midiPitch;
    if (bass >= kHighestBassPitch) continue;
    for (uint32_t j = first; j < Track().nNotes; ++j) {
      const int d = static_cast<int>(Track().notes[j].pitch[0].midiPitch) - bass;
      if ((d != 1 && d != -1) || Start(j) < Start(i) || !(End(j) < End(i))) continue;
      TQRemoveNoteAt(j);
      // A removal below i moves the bass note down one place; without this the loop would skip the
      // note after it.
      if (j < i) --i;
      break;
    }
  }
}

void sortTQNotes(uint32_t first) {
  TunewrightTrack& t = Track();
  if (t.nNotes < first + 2) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (uint32_t k = first; k + 1 < t.nNotes; ++k) {
      const NotesFound& a = t.notes[k];
      const NotesFound& b = t.notes[k + 1];
      if (a.startTime > b.startTime || (a.startTime == b.startTime && a.endTime < b.endTime)) {
        std::swap(t.notes[k], t.notes[k + 1]);
        swapped = true;
      }
    }
  }
}

void clipTQNotes(uint32_t& first) {
  TunewrightTrack& t = Track();
  const double d = t.sampleBlockDuration;
  // Both sweeps begin at the last old note, or at the first note when there
  // is none.
  const uint32_t from = first > 0 ? first - 1 : 0;
  for (uint32_t k = from; k + 1 < t.nNotes; ++k) {
    NotesFound& a = t.notes[k];
    NotesFound& b = t.notes[k + 1];
    if (!(a.endTime > b.startTime)) continue;
    const float lenA = a.harmonicEndTime - a.harmonicStartTime;
    const float lenB = b.harmonicEndTime - b.harmonicStartTime;
    // The note with the shorter harmonic span gives way, the later one on a tie: 0-1 and 0.5-1.5 s
    // become 0-1 and 1-1.5. A note lying inside its neighbour ends up with no length or a negative
    // one, and the second sweep removes it.
    if (lenB <= lenA) {
      b.startTime = a.endTime;
      b.harmonicStartTime = a.harmonicEndTime;
    } else {
      a.endTime = b.startTime;
      a.harmonicEndTime = b.harmonicStartTime;
    }
  }
  for (uint32_t k = from; k < t.nNotes;) {
    const float len = t.notes[k].endTime - t.notes[k].startTime;
    if (static_cast<double>(len) < d) {
      TQRemoveNoteAt(k);
      // When the last old note goes, the new notes slide down one place and the caller's index
      // follows.
      if (first > 0 && k == first - 1) first = k;
      continue;
    }
    ++k;
  }
}

// With only at -1, recent notes from first on are counted and corrected. Otherwise the notes from
// first on are counted without a time limit, and just the note at index only is corrected.
void updateNoteTuning(uint32_t first, int32_t only) {
  TunewrightTrack& t = Track();
  if (!(t.flags & kTQTrackNoAnalysisValues) || t.nNotes == 0) return;
  double windowStart = 0.0;
  if (g_TQAnalysePreviousTuningSecs > 0)
    windowStart = std::max(0.0, sampleBlockStartTime(t.nSampleBlocks, 0u) - g_TQAnalysePreviousTuningSecs);
  // Relative offset from the tempered pitch, scaled so that a semitone is roughly 2: 25 cents flat
  // gives about -0.50, 20 cents sharp about 0.40.
  auto deviation = [](const TQPitchInChord& p) {
    const float f0 = getFrequencyFromSemitone(p.midiPitch, 440.0f);
    return f0 > 0 ? (p.frequency - f0) * kHalfSemitoneDivisor / f0 : 0.0f;
  };
  uint32_t sharp = 0, flat = 0, off = 0, total = 0;
  for (int64_t k = static_cast<int64_t>(t.nNotes) - 1; k >= static_cast<int64_t>(first); --k) {
    NotesFound& n = t.notes[k];
    if (only == -1) {
      if (n.endTime < windowStart) break;
      n.voiceTrackId &= ~1;
    }
    for (uint32_t p = 0; p < n.nPitches && p < kTQMaxPitchesInChord; ++p) {
      const float d = deviation(n.pitch[p]);
      if (d > 0.3f) ++sharp;
      if (d < -0.3f) ++flat;
      if (d > 0.2f || d < -0.2f) ++off;
      ++total;
    }
  }
  // Needs at least 4 pitches, with the whole-number percentages reaching 70 beyond 0.2 and 51
  // beyond 0.3. Of 10 pitches, 7 and 6 are enough.
  if (!(total > 3 && off * 100 / total > 69 && (sharp + flat) * 100 / total > 50)) return;
  const int64_t last = only == -1 ? static_cast<int64_t>(t.nNotes) - 1 : only;
  const int64_t lowest = only == -1 ? static_cast<int64_t>(first) : only;
  for (int64_t k = last; k >= lowest && k < static_cast<int64_t>(t.nNotes); --k) {
    NotesFound& n = t.notes[k];
    if (only == -1 && n.endTime < windowStart) break;
    for (uint32_t p = 0; p < n.nPitches && p < kTQMaxPitchesInChord; ++p) {
      const float d = deviation(n.pitch[p]);
      // Where flat pitches outnumber sharp ones, a pitch that reads sharp is taken as the next
      // semitone played flat: 62 at 20 cents sharp becomes 63. A tie is treated like a sharp
      // majority.
      if (flat > sharp && d > 0.3f && n.pitch[p].midiPitch < 255) ++n.pitch[p].midiPitch;
      if (flat <= sharp && d < -0.3f && n.pitch[p].midiPitch > 0) --n.pitch[p].midiPitch;
      // Marks a note the correction covered even if its pitch stayed; a later run with only at -1
      // clears the bit within its window before counting.
      n.voiceTrackId |= 1;
    }
  }
}
