// wave_drags.cpp - the object drags of the wave view and the hand drag
// that scrolls it. The click handler (or setupSliderDrag) starts a drag by
// setting g_TQDraggingObject and installing Waveviewdragupdate and
// Waveviewdragend with the drag framework, which calls them under
// GlobalDCMutex; the note drags take TQNotesGroupsNoiseMutex inside it.
//
// Note drags commit to the song on every update, always starting again from
// the copies TQSetupSelectedNotesDrag kept (the undo step was stored there),
// so a rejected position falls back to the last accepted one and a
// cancelled drag can put everything back. The rhythm of the changed range
// is redone with a short look-ahead; the live rhythm update
// (TQCheckForLiveRhythmUpdate) finishes the later bars once the pointer
// rests. State shared with the click handler: wave_drags.h.
#include "waveview/wave_drags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_io/detected_pitch.h"
#include "harmonics/group_copies.h"
#include "harmonics/harmonics_calls.h"
#include "platform/toolbox/control.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/events.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_volume.h"
#include "song/pitch_functions.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "spectrum/note_detection.h"
#include "waveview/clipboard_audio.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/sub_toolbar.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

// Waveviewdragupdate subtracts these from the mouse position plus the scroll offsets, so a drag
// offset counts page movement: scrolling under a resting pointer moves the dragged object too.
int32_t g_TQDragsx = 0, g_TQDragsy = 0;
// The times that barlineDrag and scoreStartDrag add the drag offset to, and that restoreBarline
// writes back when the drag is cancelled.
float g_TQDragBarline = 0.0f, g_TQDragScoreStart = 0.0f;
// Holds a sample block index, not a frequency: bendDrag stores the last block it set here and
// fills the gap from there to the next one. Below zero there is no earlier block and only the
// block under the pointer is set.
int32_t g_TQLastDragFrequency = -1;
bool g_TQAddingNewNote = false;
// Waveviewdragupdate picks one of these once the pointer has moved far enough, and only while both
// are false, so a note drag does not switch between time and pitch halfway.
bool g_TQDragNoteTime = false, g_TQDragNotePitch = false;
int32_t TQDragmx = 0, TQDragmy = 0;
bool g_TQPlayedDraggedNote = false;
// The last accepted state of each selection entry, indexed like g_TQOriginalNotes. edgeDrag falls
// back on it when validateTQNote rejects a note.
NotesFound* g_TQLastDragNotes = nullptr;
// Copies of the selected noise groups as they were at setup. forEachDraggedNoise pairs them with
// the live groups by noiseId.
NoiseGroup* g_TQOriginalNoiseGroups = nullptr;
uint32_t g_TQnOriginalNoiseGroups = 0;
// Stays true when setup meets no selected note whose first group lacks the percussion flag.
// pitchLocked then lets percussion notes change pitch.
bool g_TQAllDrumsSelected = false;
// How many selection entries the copies were made for. dragEntries never goes beyond it, even if
// the selection has grown since.
uint32_t g_TQnDragCopies = 0;

bool TQWaveviewDragCancelled = false;
bool TQDraggingPage = false;

namespace {

constexpr double kLnSemitone = 0.05776227;    // ln 2 / 12
constexpr int32_t kAutoScrollStep = 32;       // pixels per update
constexpr int32_t kMinNotationHeight = 64;    // pixels; less collapses to the divider
constexpr int32_t kPartThumb = 129;           // scroll-bar part: set the thumb's value
constexpr int32_t kHandMargin = 2;            // pixels the hand drag keeps inside the client area
constexpr float kMovedBy = 0.0001f;           // seconds: a barline closer than this did not move
constexpr double kEdgeNeighbourBlocks = 1.5;  // the neighbour of a two-notes edge keeps this many blocks
constexpr double kEdgeOwnBlocks = 2.0;        // the dragged note keeps this many
constexpr uint32_t kMaxAppendedBarlines = 2048;
constexpr int kKeyOption = 58;
constexpr uint16_t kGroupPitchLocked = 0x2000;  // group flag: a pitch drag leaves the note alone
constexpr uint16_t kGroupPercussion = 0x8000;
constexpr uint8_t kRegularBarlines = 0x01;  // track flag: barlines at the song tempo
constexpr uint32_t kTemporaryTrackFiles = 0xFEEE;

// Options of the rhythm calls.
constexpr unsigned kRhythmMovedNotes = 0x4;
constexpr unsigned kRhythmLeftEdge = 0x0c;
constexpr unsigned kRhythmRightEdge = 0x200008;  // with a short look-ahead
constexpr unsigned kRhythmTwoNotesEdge = 0x100;
constexpr unsigned kRhythmBarlineRegular = 0x400;
constexpr unsigned kRhythmBarlineFree = 0x240000;
constexpr unsigned kRhythmScoreStartRegular = 0x280400;
constexpr unsigned kRhythmScoreStartFree = 0x280000;
constexpr unsigned kRhythmBarlineRelease = 0x40000;

// What the update handler keeps between calls. A drag's first update
// starts it afresh (begun false), so each drag starts from its own press.
struct UpdateState {
  bool begun = false;
  // Offsets include the scroll position, so an update with the same pair has nothing new to apply.
  int32_t lastpx = -1, lastpy = -1;  // last pointer offset from the press
  int64_t lasttime = 0;              // centiseconds
  float lastSecs = 0.0f;             // last accepted time offset of a body drag
  // The pitch last accepted by bodyDrag, before snapping to semitones, and the frequency at the
  // press row it belongs with.
  float lastFrequency = -1.0f, lastOrigFrequency = -1.0f;
  int32_t origNotationHeight = 0;  // the divider drag's starting height
  // Below zero no value has been applied, and finishSliderDrag then takes the slider's original
  // value.
  int32_t lastSliderValue = -1;    // the value a slider drag applied last
};
// Shared by the update and end handlers. Waveviewdragend still reads the starting height and last
// slider value from it before it clears begun.
UpdateState s;

// Copies of a selected pitch's own group when it is not the note's first
// pitch (the first pitch's are in g_TQHarmonicGroupCopies).
std::vector<HarmonicGroup*> s_pitchGroupCopies;

bool windowThere() { return WindowExists(waveviewWin); }
bool optionHeld() { return Kbd_KeyDown(kKeyOption); }
bool scoring() { return g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode; }
bool noteDrag(uint32_t kind) {
  return kind == kTQDragNoteBody || kind == kTQDragNoteLeftEdge || kind == kTQDragNoteRightEdge ||
         kind == kTQDragBendCurve;
}
// The fixed-barlines flag overrides the regular one: a track with both set is treated as free.
bool regularBarlines(const TunewrightTrack& t) {
  return (t.flags & kRegularBarlines) && !(t.flags & kTQTrackFixedBarlines);
}
double align(double time) { return alignTimeToSampleBlock(time); }
double blockDuration() { return TQCurrentTrack().sampleBlockDuration; }
double pixelsPerSecond() { return static_cast<double>(waveviewTimeZoom) * waveviewTimeScale; }

// The frequency area's layout for the conversions between rows and pitch.
using Ranges = TQFrequencyLayout;

RECT clientRect() {
  RECT client{};
  if (windowThere()) GetWaveviewWinClientRect(waveviewWin, &client);
  return client;
}

// Scrolls the time axis to a new offset, through the scroll bar when there
// is one so that its thumb follows.
void scrollHorizontallyTo(int32_t offset) {
  offset = std::max(0, offset);
  if (ControlRef bar = waveviewWinData[1]; bar && windowThere()) {
    tb::SetControlValue(bar, offset);
    HandleWaveviewScroll(waveviewWin, bar, kPartThumb);
  } else {
    waveviewHScroll = static_cast<float>(offset);
  }
}

// The pointer arithmetic is in whole pixels while the scroll offset is a float, so the code here
// converts it through this one rounding; 100.6 counts as 101 both when a position is read and when
// a new offset is worked out.
int32_t roundedHScroll() { return static_cast<int32_t>(std::lround(waveviewHScroll)); }

// ---- Drag copies ----

void freeGroupCopy(HarmonicGroup*& group) {
  // Takes the pointer by reference and nulls it, so a slot can be passed again without a double
  // free.
  if (!group) return;
  freeHarmonicGroupMemory(group, false);
  std::free(group);
  group = nullptr;
}

// Copes with a half-allocated set, since free accepts null, and TQSetupSelectedNotesDrag uses it
// for that when an allocation fails. Waveviewdragend does not call it, so the copies of a finished
// drag stay until the next setup. Afterwards dragEntries returns 0.
void freeDragCopies() {
  std::free(g_TQOriginalNotes);
  std::free(g_TQLastDragNotes);
  std::free(g_TQOriginalNoiseGroups);
  g_TQOriginalNotes = g_TQLastDragNotes = nullptr;
  g_TQOriginalNoiseGroups = nullptr;
  g_TQnOriginalNoiseGroups = 0;
  if (g_TQHarmonicGroupCopies)
    for (uint32_t i = 0; i < kTQMaxSelectedNotes; ++i) freeGroupCopy(g_TQHarmonicGroupCopies[i]);
  std::free(g_TQHarmonicGroupCopies);
  g_TQHarmonicGroupCopies = nullptr;
  for (HarmonicGroup*& g : s_pitchGroupCopies) freeGroupCopy(g);
  s_pitchGroupCopies.clear();
  g_TQnDragCopies = 0;
}

// A copy of a note's group with its blocks counted from the track's first
// block, so that the original frequency of any block of the note can be
// read back while the note moves.
HarmonicGroup* absoluteCopy(const NotesFound& note, const HarmonicGroup* group) {
  HarmonicGroup* copy = nullptr;
  if (!group || !makeHarmonicGroupCopy(group, &copy, false) || !copy) return nullptr;
  // For a note starting at block 100, a group spanning blocks 0 to 20 becomes 100 to 120 in the
  // copy. The caller owns the copy and releases it with freeGroupCopy.
  const auto block = static_cast<int32_t>(sampleBlockFromTime(note.harmonicStartTime));
  copy->startBlock += block;
  copy->endBlock += block;
  return copy;
}

// ---- Note edits ----

// The fields a note drag changes, put back from a copy. The rest of the
// record (its notation above all, which the rhythm stage rewrites while the
// drag runs) stays as it is.
void restoreEdited(NotesFound& note, const NotesFound& from) {
  // The harmonic groups are not touched here, so block frequencies changed by a pitch drag must be
  // put back separately with setPitchFromCopy.
  note.harmonicStartTime = from.harmonicStartTime;
  note.harmonicEndTime = from.harmonicEndTime;
  note.purifiedStartTime = from.purifiedStartTime;
  note.purifiedEndTime = from.purifiedEndTime;
  note.amplitude = from.amplitude;
  // Runs over every chord slot rather than nPitches, which keeps it independent of how many
  // pitches are in use.
  for (uint32_t p = 0; p < kTQMaxPitchesInChord; ++p) {
    note.pitch[p].frequency = from.pitch[p].frequency;
    note.pitch[p].midiPitch = from.pitch[p].midiPitch;
    note.pitch[p].pitchAmplitude = from.pitch[p].pitchAmplitude;
  }
}

// The selection entries the copies cover, or 0 when the copies do not
// belong to this selection.
uint32_t dragEntries() {
  if (!g_TQOriginalNotes || !g_TQLastDragNotes || !g_TQSelectedNotes) return 0;
  // With 5 entries selected and copies for 3, only the first 3 are processed, which keeps the
  // indexing inside the copy arrays.
  return std::min(g_TQnSelectedNotes, g_TQnDragCopies);
}

// Turns a selection entry into its note record, or null when the index lies outside the track's
// note array; the loops skip such entries.
NotesFound* entryNote(uint32_t i) {
  TunewrightTrack& t = TQCurrentTrack();
  const int32_t n = g_TQSelectedNotes[i].note;
  return n >= 0 && static_cast<uint32_t>(n) < t.nNotes ? &t.notes[n] : nullptr;
}

// The group a selected pitch had before the drag (absolute blocks).
const HarmonicGroup* originalGroup(uint32_t i) {
  // Both stores are indexed by selection entry. The vector's slot stays null for an entry whose
  // pitch is 0, because setup keeps that group in g_TQHarmonicGroupCopies.
  if (g_TQSelectedNotes[i].pitch != 0) return i < s_pitchGroupCopies.size() ? s_pitchGroupCopies[i] : nullptr;
  return g_TQHarmonicGroupCopies ? g_TQHarmonicGroupCopies[i] : nullptr;
}

// Puts a selected pitch's block frequencies back from its copy, moved by
// the interval d (natural log); false when a block would leave the
// editor's pitch range.
bool setPitchFromCopy(NotesFound& note, int pitch, const HarmonicGroup* copy, double d) {
  // A pitch with no copy or no group has nothing to move, and that counts as success so that the
  // rest of the selection is still handled.
  if (!copy || pitch >= note.nPitches || !note.pitch[pitch].harmonicGroup) return true;
  // The copy is read at absolute blocks, so the note must be back at its original time before this
  // runs; callers do restoreEdited first. A rejection can come after some blocks have been
  // written, and a later call repairs them because it reads from the copy again.
  int32_t first = 0, end = 0;
  getTQNoteHarmonicStartAndEndBlocks(&note, pitch, &first, &end, false);
  for (int32_t b = first; b < end; ++b) {
    const float f = harmonicBlockFreq(copy, 0, b);
    // A block without a positive frequency has no logarithm and keeps its present value.
    if (f <= 0) continue;
    // Adding in the logarithm multiplies the frequency: with d = 0.0578, one semitone, 440 becomes
    // about 466.2. With d = 0 the original comes back.
    const double moved = std::exp(std::log(static_cast<double>(f)) + d);
    if (moved < g_TQEditor_MinFrequency || moved > g_TQEditor_MaxFrequency) return false;
    setTQNoteHarmonicBlockFreq(&note, pitch, 0, static_cast<uint32_t>(b), static_cast<float>(moved));
  }
  return true;
}

// Must follow a change of block frequencies: it derives the pitch's overall frequency from the
// blocks and then the semitone from that frequency. bendDrag compares the semitone before and
// after to decide whether the rhythm needs redoing.
void refreshPitch(uint32_t noteIndex, int pitch) {
  NotesFound& note = TQCurrentTrack().notes[noteIndex];
  if (pitch >= note.nPitches) return;
  note.pitch[pitch].frequency = calcDetectedFrequency(&note, pitch, 0);
  note.pitch[pitch].midiPitch = getSemitoneFromFrequency(note.pitch[pitch].frequency, 440.0f);
  updateNoteTuning(noteIndex, static_cast<int32_t>(noteIndex));
}

// Whether a pitch drag leaves this note alone.
bool pitchLocked(const NotesFound& note) {
  // The first pitch's group decides for the whole note, even when another pitch of the chord is
  // the selected one. A note without a group is not locked.
  const HarmonicGroup* g = note.nPitches > 0 ? note.pitch[0].harmonicGroup : nullptr;
  if (!g) return false;
  return (g->flags & kGroupPitchLocked) || ((g->flags & kGroupPercussion) && !g_TQAllDrumsSelected);
}

// One pass of a body drag over every selected entry, by dt seconds in time
// or by the interval d (natural log) in pitch. False when a note was
// rejected.
bool moveSelectedNotes(float dt, double d, bool timeDrag, bool pitchDrag, float* scratch) {
  // dt and d are totals since the press, not steps: a note from 1.00 s given 0.10 and then 0.15
  // ends at 1.15, not 1.25, before block alignment. On false, the entries before the rejected one
  // already hold the new position while later ones hold the previous one, so the caller must run
  // another pass with the last accepted values.
  const uint32_t n = dragEntries();
  for (uint32_t i = 0; i < n; ++i) {
    NotesFound* note = entryNote(i);
    if (!note) continue;
    const uint32_t index = static_cast<uint32_t>(g_TQSelectedNotes[i].note);
    const int pitch = g_TQSelectedNotes[i].pitch;
    // Tested before restoreEdited, so a locked note is not written to at all.
    if (pitchDrag && pitchLocked(*note)) continue;
    const NotesFound& original = g_TQOriginalNotes[i];
    restoreEdited(*note, original);
    if (timeDrag) {
      note->harmonicStartTime = static_cast<float>(align(original.harmonicStartTime + dt));
      note->harmonicEndTime = static_cast<float>(align(original.harmonicEndTime + dt));
      // The purified span described the old position; wherever these drags change a note's start
      // or end, it is reset to -1.
      note->purifiedStartTime = note->purifiedEndTime = -1.0f;
      // The second argument names what moved: 0 for the whole note here, 1 for the left edge and 2
      // for the right edge in edgeDrag.
      if (!validateTQNote(index, 0, {})) return false;
      TQSetNoteAmplitude(index);
    }
    if (pitchDrag) {
      const HarmonicGroup* copy = originalGroup(i);
      if (pitch < note->nPitches && note->pitch[pitch].harmonicGroup && copy) {
        if (!setPitchFromCopy(*note, pitch, copy, d)) return false;
        // Phases are recalculated from the copy of the first pitch's group, even when the selected
        // pitch is another one of the chord.
        TQRecalcNotePhases(static_cast<int32_t>(index), g_TQHarmonicGroupCopies ? g_TQHarmonicGroupCopies[i] : nullptr,
                           &original, scratch);
      }
      refreshPitch(index, pitch);
    }
    // Recorded only after the note has passed its checks, so this array does not receive a
    // rejected state.
    g_TQLastDragNotes[i] = *note;
  }
  return true;
}

// The noise groups of the track that a drag moves, with their original
// start block.
template <typename Fn>
void forEachDraggedNoise(Fn fn) {
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t k = 0; k < g_TQnOriginalNoiseGroups; ++k) {
    const NoiseGroup& original = g_TQOriginalNoiseGroups[k];
    // Relative groups are passed over, so neither a drag nor a cancel writes their start block.
    if (original.flags & kTQNoiseRelative) continue;
    for (uint32_t g = 0; t.noiseGroups && g < t.nNoiseGroups; ++g)
      if (t.noiseGroups[g].noiseId == original.noiseId) {
        // Matched by id rather than by position in the array. An original whose group is no longer
        // in the track is silently skipped.
        fn(t.noiseGroups[g], original);
        break;
      }
  }
}

int32_t clampNoiseStart(const NoiseGroup& group, int64_t start) {
  // Keeps the whole group inside the track: with 1000 blocks and a group of 50, a start of 980
  // becomes 950 and -5 becomes 0. A group longer than the track starts at 0.
  const int64_t last = static_cast<int64_t>(TQCurrentTrack().nSampleBlocks) - group.nBlocks;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min(start, std::max<int64_t>(0, last))));
}

// Run after note times change and before the rhythm is redone, which works on the notes of a time
// range.
void sortNotes() { ensureTQNotesInChronologicalOrder(-1, {.assignChords = true}); }

// With remember set, the returned bar and the current time are kept for the live rhythm update to
// carry on from. Among note drags only the right edge asks for this; barlineDrag sets the same two
// globals itself.
void redoRhythm(float from, float to, unsigned options, bool remember) {
  if (!scoring()) return;
  // from and to are by-value parameters, so widening them to take in overlapping notes does not
  // change the caller's range.
  expandTimeRangeForOverlappingNotes(&from, &to);
  const int bar = TQRhythm_ProcessNoteChange(from, to, options);
  if (remember) {
    g_TQLastBarUpdated = bar;
    g_TQLastBarUpdatedTime = NTTimeMS();
  }
}

// ---- Kinds 1 to 3 and 6 ----

void bodyDrag(float dt, float fp, float f0, float selStart, float selEnd, float* scratch) {
  // Moves the notes first, falls back if one was rejected, and only then sorts, redoes the rhythm
  // and moves the noise groups, so those steps see accepted positions. selStart and selEnd were
  // measured before this update's move.
  const bool timeDrag = g_TQDragNoteTime, pitchDrag = g_TQDragNotePitch;
  if (!timeDrag && !pitchDrag) return;
  double d = std::log(static_cast<double>(fp)) - std::log(static_cast<double>(f0));
  if (!optionHeld()) {
    // Snaps the interval to whole semitones. For d = 0.08, 0.08 / 0.0578 is about 1.39, which
    // rounds to 1 and gives 0.0578; for d = -0.10 it is about 1.73, giving two semitones down
    // through copysign. Holding Option skips this and the pitch moves continuously.
    const double n = std::floor(std::fabs(d) / kLnSemitone + 0.5);
    d = std::copysign(n * kLnSemitone, d);
  }
  float usedSecs = dt;
  float usedFrequency = fp;
  // One rejected note rejects the position for the whole selection, which keeps the notes'
  // relative spacing. The pass is repeated with the last accepted offset, which is 0 until one has
  // been accepted, so a first move that fails leaves the notes where they were pressed.
  if (!moveSelectedNotes(dt, d, timeDrag, pitchDrag, scratch)) {
    usedSecs = s.lastSecs;
    usedFrequency = s.lastFrequency > 0 ? s.lastFrequency : f0;
    d = std::log(static_cast<double>(usedFrequency)) - std::log(static_cast<double>(f0));
    // The accepted frequency is stored unsnapped, so the fallback interval has to be snapped again
    // to give the same notes.
    if (!optionHeld()) d = std::copysign(std::floor(std::fabs(d) / kLnSemitone + 0.5) * kLnSemitone, d);
    moveSelectedNotes(usedSecs, d, timeDrag, pitchDrag, scratch);
  }
  s.lastFrequency = usedFrequency;
  s.lastSecs = usedSecs;
  if (timeDrag) sortNotes();
  if (scoring()) {
    float newStart = -1, newEnd = -1;
    TQGetSelectedNoteTimeRange(&newStart, &newEnd);
    // Covers the place the notes left as well as the one they reached: a note taken from 2.0-3.0
    // to 4.0-5.0 has its rhythm redone from 2.0 to 5.0.
    redoRhythm(std::min(selStart, newStart), std::max(selEnd, newEnd), kRhythmMovedNotes, false);
    Harmonics_Calls().PlayWave(-1, -1, {.currentTrackOnly = true});
    g_TQPlayedDraggedNote = true;
  }
  if (timeDrag) {
    // Uses the accepted offset rather than dt, so noise stays with its notes after a rejection.
    // The size is converted without its sign and the sign applied afterwards, so equal moves left
    // and right shift by the same number of blocks.
    const auto blocks = static_cast<int64_t>(sampleBlockFromTime(std::fabs(usedSecs)));
    forEachDraggedNoise([&](NoiseGroup& g, const NoiseGroup& original) {
      g.startBlock = clampNoiseStart(g, original.startBlock + (usedSecs < 0 ? -blocks : blocks));
    });
  }
  if (pitchDrag && g_TQOverNote >= 0)
    TQEnsureNoteVisible(static_cast<uint32_t>(g_TQOverNote), g_TQOverNotePitch, false);
}

// The note beside the hovered edge, when the edge is shared with it.
NotesFound* edgeNeighbour() {
  // Returns null unless the hover state marks a shared edge and the other note's index is valid,
  // so callers can treat null as an ordinary single-note edge.
  TunewrightTrack& t = TQCurrentTrack();
  if (!g_TQOverTwoNotesEdges || g_TQOverNoteOther < 0 || static_cast<uint32_t>(g_TQOverNoteOther) >= t.nNotes)
    return nullptr;
  return &t.notes[g_TQOverNoteOther];
}

// Keeps the shared edge of two notes together while one of them stretches.
void applyTwoNotesEdge(NotesFound& note, uint32_t index, bool leftEdge) {
  // Only the hovered note shares its edge with the neighbour; other selected notes stretch without
  // this limit.
  if (static_cast<int32_t>(index) != g_TQOverNote) return;
  NotesFound* other = edgeNeighbour();
  if (!other || other == &note) return;
  const double block = blockDuration();
  // The neighbour must lie on the side being dragged, otherwise nothing is joined.
  if (leftEdge && other->harmonicStartTime < note.harmonicStartTime) {
    const double low = align(other->harmonicStartTime + kEdgeNeighbourBlocks * block);
    const double high = align(note.harmonicEndTime - kEdgeOwnBlocks * block);
    // With blocks of 0.01 s, a neighbour starting at 1.00 and a note ending at 2.00, the edge is
    // held between 1.015 and 1.98 before alignment. If the limits cross because both notes are
    // short, the neighbour's limit wins, as it does for the right edge below.
    note.harmonicStartTime = static_cast<float>(std::max(low, std::min<double>(high, note.harmonicStartTime)));
    // Giving both notes the same time at the edge leaves neither a gap nor an overlap between
    // them.
    other->harmonicEndTime = note.harmonicStartTime;
    other->purifiedStartTime = other->purifiedEndTime = -1.0f;
  } else if (!leftEdge && other->harmonicStartTime > note.harmonicStartTime) {
    const double high = align(other->harmonicEndTime - kEdgeNeighbourBlocks * block);
    const double low = align(note.harmonicStartTime + kEdgeOwnBlocks * block);
    note.harmonicEndTime = static_cast<float>(std::min(high, std::max<double>(low, note.harmonicEndTime)));
    other->harmonicStartTime = note.harmonicEndTime;
    other->purifiedStartTime = other->purifiedEndTime = -1.0f;
  }
}

// Kinds 2 and 3: every selected note is scaled about the selection's
// latest end (left edge) or earliest start (right edge).
void edgeDrag(bool leftEdge, float dt, int32_t h, float selStart, float selEnd, float* scratch) {
  // The grabbed entry h sets the scale and every selected note follows it. Unlike bodyDrag, a
  // rejected note falls back on its own while the others keep their new length.
  const uint32_t n = dragEntries();
  if (h < 0 || static_cast<uint32_t>(h) >= n) return;
  const NotesFound& grabbed = g_TQOriginalNotes[h];
  double scale = 0;
  if (leftEdge) {
    const double S0 = grabbed.harmonicStartTime;
    if (selEnd - S0 == 0) return;
    // With a selection ending at 3.0 and the grabbed start at 1.0, dragging by 0.5 gives (3.0 -
    // 1.5) / (3.0 - 1.0) = 0.75. Another selected note at 2.0-2.5 then becomes 2.25-2.625 before
    // alignment, while the end at 3.0 stays put.
    scale = (selEnd - (S0 + dt)) / (selEnd - S0);
  } else {
    const double E0 = grabbed.harmonicEndTime;
    if (E0 - selStart == 0) return;
    scale = ((E0 + dt) - selStart) / (E0 - selStart);
  }
  // At zero or below the notes would collapse onto the anchor or be mirrored past it, so the
  // update is dropped and the last accepted lengths remain.
  if (scale <= 0) return;
  const double anchor = leftEdge ? selEnd : selStart;
  auto scaled = [&](double t) { return align(anchor + (t - anchor) * scale); };
  for (uint32_t i = 0; i < n; ++i) {
    NotesFound* note = entryNote(i);
    if (!note) continue;
    const uint32_t index = static_cast<uint32_t>(g_TQSelectedNotes[i].note);
    const NotesFound& original = g_TQOriginalNotes[i];
    restoreEdited(*note, original);
    note->harmonicStartTime = static_cast<float>(scaled(original.harmonicStartTime));
    note->harmonicEndTime = static_cast<float>(scaled(original.harmonicEndTime));
    note->purifiedStartTime = note->purifiedEndTime = -1.0f;
    applyTwoNotesEdge(*note, index, leftEdge);
    // Falls back to this note's last accepted state, not the one at the press, so the edge stops
    // at the limit instead of jumping back.
    if (!validateTQNote(index, leftEdge ? 1 : 2, {})) restoreEdited(*note, g_TQLastDragNotes[i]);
    if (!leftEdge) TQSetNoteBendFrequenciesAndAmplitudes(note, g_TQSelectedNotes[i].pitch, !g_TQAddingNewNote, 255);
    TQSetNoteAmplitude(index);
    // Joined a second time because validation or the fallback may have moved the edge since the
    // first call, and the neighbour has to meet its final position.
    applyTwoNotesEdge(*note, index, leftEdge);
    g_TQLastDragNotes[i] = *note;
    if (g_TQHarmonicGroupCopies && g_TQHarmonicGroupCopies[i])
      TQRecalcNotePhases(static_cast<int32_t>(index), g_TQHarmonicGroupCopies[i], &original, scratch);
  }
  sortNotes();
  if (scoring()) {
    const TunewrightTrack& t = TQCurrentTrack();
    const NotesFound* other = edgeNeighbour();
    const NotesFound* hovered =
        g_TQOverNote >= 0 && static_cast<uint32_t>(g_TQOverNote) < t.nNotes ? &t.notes[g_TQOverNote] : nullptr;
    // At a shared edge the two notes are redone together.
    const bool shared = other && hovered && other != hovered &&
                        (leftEdge ? hovered->harmonicStartTime > other->harmonicStartTime
                                  : hovered->harmonicStartTime < other->harmonicStartTime);
    float newStart = -1, newEnd = -1;
    TQGetSelectedNoteTimeRange(&newStart, &newEnd);
    // The range runs across both notes of the shared edge, in time order, because stretching one
    // changes the length of the other.
    if (shared) {
      const float from = leftEdge ? other->startTime : hovered->startTime;
      const float to = leftEdge ? hovered->endTime : other->endTime;
      redoRhythm(from, to, (leftEdge ? kRhythmLeftEdge : kRhythmRightEdge) | kRhythmTwoNotesEdge, !leftEdge);
    } else if (leftEdge) {
      redoRhythm(std::min(newStart, selStart), newEnd, kRhythmLeftEdge, false);
    } else {
      // The old selection end is included so that the bars a shortened note has just left are
      // redone as well.
      redoRhythm(newStart, std::max(newEnd, selEnd), kRhythmRightEdge, true);
    }
  }
  forEachDraggedNoise([&](NoiseGroup& g, const NoiseGroup& original) {
    // The start of a noise group is scaled about the same anchor as the notes, while its length in
    // blocks is unchanged. Times before zero are held at zero before conversion to a block.
    const double start = sampleBlockStartTime(static_cast<uint32_t>(std::max(0, original.startBlock)), 0u);
    g.startBlock = clampNoiseStart(g, sampleBlockFromTime(std::max(0.0, anchor + (start - anchor) * scale)));
  });
}

// Kind 6: the hovered pitch's curve follows the pointer block by block,
// the blocks passed over in one move filled in between.
void bendDrag(const Ranges& r, float fp, int32_t pointerX, int32_t h) {
  // Edits the live group directly and adds to what earlier updates drew; the copies are needed
  // only for a cancel. h below zero means the hovered pitch is not among the selected ones.
  const uint32_t n = dragEntries();
  if (h < 0 || static_cast<uint32_t>(h) >= n) return;
  NotesFound* note = entryNote(static_cast<uint32_t>(h));
  const int pitch = g_TQSelectedNotes[h].pitch;
  if (!note || pitch >= note->nPitches || !note->pitch[pitch].harmonicGroup) return;
  const uint32_t index = static_cast<uint32_t>(g_TQSelectedNotes[h].note);
  const uint8_t semitoneBefore = note->pitch[pitch].midiPitch;
  double t = align((pointerX - waveviewTimeOrigin() + 1) / pixelsPerSecond());
  // The pointer may be outside the note; the time is then held to its first or last block, so
  // drawing past an end still sets that end.
  t = std::max<double>(t, note->harmonicStartTime);
  if (t >= note->harmonicEndTime) t = align(note->harmonicEndTime - blockDuration());
  const HarmonicGroup* g = note->pitch[pitch].harmonicGroup;
  const auto noteBlock = static_cast<int32_t>(sampleBlockFromTime(note->harmonicStartTime));
  int32_t b =
      noteBlock + static_cast<int32_t>(sampleBlockFromTime((t - note->harmonicStartTime) / TQNoteDurationScale(note)));
  // Limits the index to blocks the group has: a note at block 100 with 20 blocks accepts 100 to
  // 119.
  b = std::max(noteBlock, std::min(b, noteBlock + (g->endBlock - g->startBlock) - 1));
  const float value = std::max(r.FL, std::min(r.FH, fp));
  setTQNoteHarmonicBlockFreq(note, pitch, 0, static_cast<uint32_t>(b), value);
  const int32_t rowB = r.rowOf(value);
  int32_t rowA = rowB;
  // A quick move can skip blocks between two updates. These are interpolated in rows, so the
  // filled part is a straight line on screen: from block 10 at row 200 to block 14 at row 240,
  // blocks 11 to 13 get rows 210, 220 and 230.
  if (g_TQLastDragFrequency >= 0 && g_TQLastDragFrequency != b) {
    const int32_t a = g_TQLastDragFrequency;
    rowA = r.rowOf(TQNoteHarmonicBlockFreq(note, pitch, 0, static_cast<uint32_t>(a)));
    const int32_t step = b > a ? 1 : -1;
    for (int32_t k = a + step; k != b; k += step) {
      const int32_t row = rowA + (rowB - rowA) * (k - a) / (b - a);
      const float f = std::max(r.FL, std::min(r.FH, r.frequencyAt(row)));
      setTQNoteHarmonicBlockFreq(note, pitch, 0, static_cast<uint32_t>(k), f);
    }
  }
  refreshPitch(index, pitch);
  // The rhythm is redone only when the bend changes the note's semitone, not for each small change
  // of the curve.
  if (note->pitch[pitch].midiPitch != semitoneBefore && scoring()) {
    // Read before sortNotes, which may reorder the records that note points into.
    const float from = note->startTime, to = note->endTime;
    sortNotes();
    redoRhythm(from, to, kRhythmMovedNotes, false);
  }
  // Both ends of the stroke just drawn are brought into view, not only the row under the pointer.
  TQEnsureYCoordsVisible(std::min(rowA, rowB), std::max(rowA, rowB), false);
  g_TQLastDragFrequency = b;
}

// ---- Kinds 4 and 5 ----

void followFixedTracks(int32_t firstBarline) {
  // Does nothing unless the current track has fixed barlines. The score-start drag passes -1
  // because no barline is the first to change.
  if (TQCurrentTrack().flags & kTQTrackFixedBarlines) TQUpdateFixedBarlineTracks(g_TQCurrentTrack, firstBarline);
}

void barlineDrag(float dt) {
  TunewrightTrack& t = TQCurrentTrack();
  if (g_TQOverBarline < 0 || static_cast<uint32_t>(g_TQOverBarline) >= t.nBarlines) return;
  const auto b = static_cast<uint32_t>(g_TQOverBarline);
  const float before = t.barlineTime[b];
  // Worked out from the time at the press plus the whole offset, so alignment errors do not add up
  // over many updates.
  t.barlineTime[b] = static_cast<float>(align(g_TQDragBarline + dt));
  validateTQBarline(b);
  sortNotes();
  // Compares with the time before this update. Small pointer moves often align to the same sample
  // block, and the rhythm is not redone for those.
  if (scoring() && std::fabs(t.barlineTime[b] - before) > kMovedBy) {
    const unsigned options = regularBarlines(t) || g_TQMoveSingleBarline ? kRhythmBarlineRegular : kRhythmBarlineFree;
    // The press time is passed along while dragging; restoreBarline and extendBarlines pass null
    // instead.
    g_TQLastBarUpdated = TQRhythm_ProcessBarlineChange(static_cast<int>(b), options, &g_TQDragBarline);
    g_TQLastBarUpdatedTime = NTTimeMS();
    t.flags |= kTQTrackBarlinesMovedByHand;
    if (!g_TQMoveSingleBarline) followFixedTracks(static_cast<int32_t>(b));
  }
  setWaveViewWinSize();
}

// Follows the same steps as barlineDrag, but redoes the rhythm from the beginning, since the score
// start comes before the bars it affects.
void scoreStartDrag(float dt) {
  TunewrightTrack& t = TQCurrentTrack();
  const float before = t.scoreStart;
  t.scoreStart = static_cast<float>(align(g_TQDragScoreStart + dt));
  validateTQScoreStart(true);
  sortNotes();
  if (scoring() && std::fabs(t.scoreStart - before) > kMovedBy) {
    const unsigned options =
        regularBarlines(t) || g_TQMoveSingleBarline ? kRhythmScoreStartRegular : kRhythmScoreStartFree;
    TQRhythm_ProcessNewNotes(0u, options);
    t.flags |= kTQTrackBarlinesMovedByHand;
    if (!g_TQMoveSingleBarline) followFixedTracks(-1);
  }
  setWaveViewWinSize();
}

// ---- Kinds 7 and 9 ----

void dividerDrag(int32_t row) {
  const RECT client = clientRect();
  const int32_t bottom = client.bottom - g_TQDisplay_BottomBorder;
  // The height is measured up from the bottom border: with bottom at 600, row 450 gives 150, while
  // row 560 gives 40, which is under the minimum and collapses the area to its divider.
  int32_t height = bottom - row;
  if (height < kMinNotationHeight) height = g_TQDisplay_NotationDividerHeight;
  // Near the top of the window the height is limited to what fits below the top border and the
  // wave strip.
  if (row < client.top + kMinNotationHeight)
    height = std::min(height, bottom - client.top - g_TQDisplay_TopBorder - TQWaveStripHeight());
  g_TQDisplay_NotationHeight = std::max(height, g_TQDisplay_NotationDividerHeight);
  SetWaveviewScrollBars(true, false);
  if (windowThere()) Window_ForceWholeRedraw(waveviewWin);
}

void trackDrag(int32_t row) {
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  const int32_t top = l.bottom - g_TQDisplay_BottomBorder - l.notation + g_TQDisplay_NotationDividerHeight;
  const int32_t bottom = l.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_GeneralBorder;
  // Outside the track list the view scrolls by as many pixels as the pointer overshoots, so
  // dragging further scrolls faster.
  if (row < top) notationVScroll = std::max(0, notationVScroll - (top - row));
  if (row > bottom) notationVScroll += row - bottom;
  SetWaveviewScrollBars(true, false);
  if (windowThere()) Window_ForceWholeRedraw(waveviewWin);
  // Computed after the scrolling, so the insertion point matches the tracks as they are now shown.
  const int32_t y = row - top + notationVScroll + g_TQDisplay_TrackSpacing / 2;
  const auto target = static_cast<int32_t>(TQTrackAtY(y));
  // The track count itself is allowed and means a place after the last track.
  g_TQDragToTrack = std::max(0, std::min(target, static_cast<int32_t>(tunewrightTracks.nTracks)));
}

// Moves the dragged track to the insertion point, its work files and
// selected flag with it.
void moveDraggedTrack() {
  const int32_t from = g_TQDragTrack;
  int32_t to = g_TQDragToTrack;
  const auto count = static_cast<int32_t>(tunewrightTracks.nTracks);
  // An insertion point means the gap before that track. The gaps directly before and after the
  // dragged track leave the order as it is, so both return without moving anything.
  if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1) return;
  if (to > from) --to;  // the insertion point counted the dragged track itself
  auto held = std::make_unique<TunewrightTrack>();
  // Records are moved byte by byte, so pointers inside them go along unchanged. Moving track 0 of
  // A B C D to insertion point 3 makes the target 2 and gives B C A D.
  std::memcpy(static_cast<void*>(held.get()), &tunewrightTracks.track[from], sizeof(TunewrightTrack));
  const bool heldSelected = g_TQSelectedTrack[from];
  // Parks the dragged track's files under a temporary number first. Each shifted track then takes
  // the number just vacated, so two tracks do not claim the same file number at any step.
  TQChangeTrackFilesNumber(static_cast<uint32_t>(from), kTemporaryTrackFiles);
  const int32_t step = to > from ? 1 : -1;
  for (int32_t i = from; i != to; i += step) {
    std::memcpy(static_cast<void*>(&tunewrightTracks.track[i]), &tunewrightTracks.track[i + step],
                sizeof(TunewrightTrack));
    g_TQSelectedTrack[i] = g_TQSelectedTrack[i + step];
    TQChangeTrackFilesNumber(static_cast<uint32_t>(i + step), static_cast<uint32_t>(i));
  }
  std::memcpy(static_cast<void*>(&tunewrightTracks.track[to]), held.get(), sizeof(TunewrightTrack));
  g_TQSelectedTrack[to] = heldSelected;
  TQChangeTrackFilesNumber(kTemporaryTrackFiles, static_cast<uint32_t>(to));
  // Keeps the same track current under its new index: after moving 0 to 2, a current track 1
  // becomes 0, 2 becomes 1 and 3 stays.
  const auto current = static_cast<int32_t>(g_TQCurrentTrack);
  if (current == from)
    g_TQCurrentTrack = static_cast<uint32_t>(to);
  else if (step > 0 && current > from && current <= to)
    g_TQCurrentTrack = static_cast<uint32_t>(current - 1);
  else if (step < 0 && current >= to && current < from)
    g_TQCurrentTrack = static_cast<uint32_t>(current + 1);
}

// ---- Kinds 10 and 11 ----

void sliderDrag(uint32_t kind) {
  // The sub-toolbar's hover test gives the value under the pointer for
  // the slider being dragged.
  UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, GMousePosX + roundedHScroll(), GMousePosY);
  // Below zero there is no value to apply, and the last one set stays in force.
  if (g_TQSliderValue < 0) return;
  s.lastSliderValue = g_TQSliderValue;
  // Only the setting and the display change while dragging; the score is recalculated once, in
  // finishSliderDrag.
  const bool changed = kind == kTQDraggingSensitivitySlider ? setTQSensitivityFromSliderValue(g_TQSliderValue)
                                                            : setTQSmallestNoteFromSliderValue(g_TQSliderValue);
  if (changed && windowThere()) Window_ForceWholeRedraw(waveviewWin);
}

// Completes a slider drag with an undo step and a recalculated score for all tracks. A cancelled
// drag, or one that ends on its starting value, returns early without either.
void finishSliderDrag(uint32_t kind, bool cancelled) {
  const int32_t value = s.lastSliderValue >= 0 ? s.lastSliderValue : g_TQOrigSliderValue;
  const bool sensitivity = kind == kTQDraggingSensitivitySlider;
  if (cancelled || value == g_TQOrigSliderValue) {
    if (sensitivity && g_TQOrigSliderValue >= 0) setTQSensitivityFromSliderValue(g_TQOrigSliderValue);
    return;
  }
  if (sensitivity) {
    // The undo step must hold the sensitivity the drag started from.
    setTQSensitivityFromSliderValue(g_TQOrigSliderValue);
    updateTQUndoBuffer(nullptr);
    // The chosen value goes back in before the loop below, because which notes count as present is
    // tested against it.
    setTQSensitivityFromSliderValue(value);
    const TunewrightTrack& t = TQCurrentTrack();
    // Runs from the end because removing an entry shortens the list, and going backwards keeps the
    // indexes still to be visited valid. Notes that are no longer present lose their selection.
    for (uint32_t i = g_TQnSelectedNotes; i-- > 0;) {
      const int32_t n = g_TQSelectedNotes[i].note;
      if (n >= 0 && static_cast<uint32_t>(n) < t.nNotes && !TQNotePresent(&t.notes[n], -1, -1.0f))
        TQRemoveNoteSelection(n, static_cast<int32_t>(g_TQSelectedNotes[i].pitch));
    }
  } else {
    updateTQUndoBuffer(nullptr);
  }
  recalcScoreForAllTracks(!(TQCurrentTrack().flags & kTQTrackBarlinesMovedByHand), true);
  currTQUndoStored = false;
}

// ---- Ends and cancels ----

// Puts the dragged notes and noise groups back as they were at the press.
void restoreDraggedNotes() {
  // Takes the notes mutex itself, so the caller must not rely on already holding it. Without
  // usable copies it returns before changing anything.
  const uint32_t n = dragEntries();
  if (n == 0) return;
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  float before0 = -1, before1 = -1;
  // Measured before the notes go back, so the rhythm is also redone where the drag had left them.
  TQGetSelectedNoteTimeRange(&before0, &before1);
  for (uint32_t i = 0; i < n; ++i) {
    NotesFound* note = entryNote(i);
    if (!note) continue;
    const int pitch = g_TQSelectedNotes[i].pitch;
    restoreEdited(*note, g_TQOriginalNotes[i]);
    // An interval of 0 rewrites the block frequencies from the copy; restoreEdited has to come
    // first so that the note's blocks line up with the copy's absolute ones.
    setPitchFromCopy(*note, pitch, originalGroup(i), 0.0);
    g_TQLastDragNotes[i] = *note;
  }
  forEachDraggedNoise([](NoiseGroup& g, const NoiseGroup& original) { g.startBlock = original.startBlock; });
  sortNotes();
  float after0 = -1, after1 = -1;
  TQGetSelectedNoteTimeRange(&after0, &after1);
  if (before0 >= 0 && after0 >= 0)
    redoRhythm(std::min(before0, after0), std::max(before1, after1), kRhythmMovedNotes, false);
}

// Writes back the time held since the press and redoes the rhythm with the same options the drag
// used, so the drag's effect on the bars is worked out again from the old position.
void restoreBarline(uint32_t kind) {
  TunewrightTrack& t = TQCurrentTrack();
  if (kind == kTQDragBarline) {
    if (g_TQOverBarline < 0 || static_cast<uint32_t>(g_TQOverBarline) >= t.nBarlines) return;
    t.barlineTime[g_TQOverBarline] = g_TQDragBarline;
    if (scoring()) {
      const unsigned options = regularBarlines(t) || g_TQMoveSingleBarline ? kRhythmBarlineRegular : kRhythmBarlineFree;
      TQRhythm_ProcessBarlineChange(g_TQOverBarline, options, nullptr);
    }
    if (!g_TQMoveSingleBarline) followFixedTracks(g_TQOverBarline);
  } else {
    t.scoreStart = g_TQDragScoreStart;
    if (scoring())
      TQRhythm_ProcessNewNotes(
          0u, regularBarlines(t) || g_TQMoveSingleBarline ? kRhythmScoreStartRegular : kRhythmScoreStartFree);
    if (!g_TQMoveSingleBarline) followFixedTracks(-1);
  }
  // Clears the bar remembered during the drag, so the live rhythm update is not left with a bar
  // from a cancelled position.
  g_TQLastBarUpdated = -1;
  setWaveViewWinSize();
}

// After a barline or score-start drag on a track whose barlines are not a
// regular grid: the rhythm finds the bars after the moved line, and bars at
// the track's tempo carry on to the end of the longest track.
void extendBarlines(uint32_t kind) {
  TunewrightTrack& t = TQCurrentTrack();
  Hourglass_On();
  // The index is raised to at least 0 because a score-start drag may have no hovered barline.
  TQRhythm_ProcessBarlineChange(std::max(0, g_TQOverBarline), kRhythmBarlineRelease, nullptr);
  g_TQTempo = TQCalcTrackTempo(g_TQCurrentTrack);
  if (g_TQTempo > 0 && t.timeSigDenominator > 0) {
    // The length of a bar in seconds, with the tempo in quarter notes per minute: 3/4 at 90 gives
    // 3 * 4 / 4 * 60 / 90 = 2.0, and 6/8 at 120 gives 1.5.
    const double barLength = t.timeSigNumerator * 4.0 / t.timeSigDenominator * 60.0 / g_TQTempo;
    double end = 0;
    for (uint32_t i = 0; i < tunewrightTracks.nTracks; ++i) {
      const TunewrightTrack& other = tunewrightTracks.track[i];
      end = std::max(end, other.nSampleBlocks * other.sampleBlockDuration);
    }
    double next = (t.nBarlines > 0 ? t.barlineTime[t.nBarlines - 1] : 0.0) + barLength;
    // With the last barline at 10.0, bars of 2.0 and the longest track ending at 15.0, this adds
    // 12.0 and 14.0. A bar length of zero would never reach the end, so it is excluded, and both
    // limits apply to the track's total number of barlines.
    while (barLength > 0 && next <= end && t.nBarlines < kMaxAppendedBarlines && t.nBarlines < kTQMaxBarlines) {
      t.barScore[t.nBarlines] = -1.0;
      t.barlineTime[t.nBarlines++] = static_cast<float>(next);
      next += barLength;
    }
  }
  Hourglass_Off();
  g_TQLastBarUpdated = -1;
  if (t.flags & kTQTrackFixedBarlines) {
    TQUpdateFixedBarlineTracks(g_TQCurrentTrack, kind == kTQDragScoreStart ? -1 : g_TQOverBarline);
    // The fixed barlines are carried to the other tracks, so all tracks are marked as moved by
    // hand.
    for (uint32_t i = 0; i < tunewrightTracks.nTracks; ++i)
      tunewrightTracks.track[i].flags |= kTQTrackBarlinesMovedByHand;
  }
}

// Scrolls one step per update while the pointer is beyond either end of the time axis. Since the
// drag offset includes the scroll position, each step counts as movement at the next update, so
// the object keeps moving while the pointer rests there.
void autoScroll() {
  const RECT client = clientRect();
  const int32_t columns = waveviewTimeOrigin() - g_TQDisplay_LeftBorder;
  const int32_t left = client.left + std::max(2, g_TQDisplay_LeftBorder) + columns;
  const int32_t right = client.right - std::max(2, g_TQDisplay_RightBorder);
  if (GMousePosX < left)
    scrollHorizontallyTo(roundedHScroll() - kAutoScrollStep);
  else if (GMousePosX > right)
    scrollHorizontallyTo(roundedHScroll() + kAutoScrollStep);
}

}  // namespace

// ---- Setting up a note drag ----

bool TQSetupSelectedNotesDrag() {
  // A drag in progress still uses the copies, so they must not be freed and rebuilt under it.
  if (g_TQDraggingObject != 0) return false;
  freeDragCopies();
  const uint32_t entries = std::min(g_TQnSelectedNotes, kTQMaxSelectedNotes);
  // At least one element is requested, because calloc may return null for a size of zero and the
  // check below would take that for a failure.
  const auto nNoise = static_cast<uint32_t>(std::max(1, TQNSelectedNoiseGroups()));
  const size_t nNotes = std::max<uint32_t>(1, entries);
  g_TQOriginalNotes = static_cast<NotesFound*>(std::calloc(nNotes, sizeof(NotesFound)));
  g_TQLastDragNotes = static_cast<NotesFound*>(std::calloc(nNotes, sizeof(NotesFound)));
  g_TQOriginalNoiseGroups = static_cast<NoiseGroup*>(std::calloc(nNoise, sizeof(NoiseGroup)));
  // Sized for the largest selection rather than the current one; freeDragCopies walks the full
  // length.
  g_TQHarmonicGroupCopies = static_cast<HarmonicGroup**>(std::calloc(kTQMaxSelectedNotes, sizeof(HarmonicGroup*)));
  if (!g_TQOriginalNotes || !g_TQLastDragNotes || !g_TQOriginalNoiseGroups || !g_TQHarmonicGroupCopies) {
    freeDragCopies();
    return false;
  }
  s_pitchGroupCopies.assign(entries, nullptr);

  TQundonoteslist list;
  initNotesListFromSelection(&list, false);
  TQMergeNotesNotPresentIntoSelectedNotes(&list);
  // The undo step is stored before the loop below detaches the notes and refreshes their
  // frequencies, so it holds them as they were before the drag touched them.
  updateTQUndoBuffer(&list);

  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  TunewrightTrack& t = TQCurrentTrack();
  g_TQAllDrumsSelected = true;
  for (uint32_t i = 0; i < entries; ++i) {
    const int32_t index = g_TQSelectedNotes[i].note;
    if (index < 0 || static_cast<uint32_t>(index) >= t.nNotes) continue;
    // Detached before the record is copied, so the original and last-drag copies both describe the
    // detached note.
    TQDetachNote(static_cast<uint32_t>(index));
    NotesFound& note = t.notes[index];
    if (note.nPitches > 0) note.pitch[0].frequency = calcDetectedFrequency(&note, 0, 0);
    g_TQOriginalNotes[i] = g_TQLastDragNotes[i] = note;
    const HarmonicGroup* first = note.nPitches > 0 ? note.pitch[0].harmonicGroup : nullptr;
    if (first) {
      g_TQHarmonicGroupCopies[i] = absoluteCopy(note, first);
      // A single selected note with an ordinary first group is enough to keep the percussion notes
      // out of a pitch drag.
      if (!(first->flags & kGroupPercussion)) g_TQAllDrumsSelected = false;
    }
    const uint8_t pitch = g_TQSelectedNotes[i].pitch;
    if (pitch != 0 && pitch < note.nPitches)
      s_pitchGroupCopies[i] = absoluteCopy(note, note.pitch[pitch].harmonicGroup);
  }
  // Also bounded by the allocated count, so the array cannot be overrun if more groups are flagged
  // than were counted.
  for (uint32_t g = 0; t.noiseGroups && g < t.nNoiseGroups && g_TQnOriginalNoiseGroups < nNoise; ++g)
    if (t.noiseGroups[g].selected) {
      NoiseGroup& copy = g_TQOriginalNoiseGroups[g_TQnOriginalNoiseGroups++];
      copy = t.noiseGroups[g];
      // The copy must not share the live group's amplitude buffer. The drags read back only its
      // id, flags and start block.
      copy.amplitudes = nullptr;
    }
  // Set once the copies are filled; until then dragEntries returns 0 and no drag code reads them.
  g_TQnDragCopies = entries;
  TQMergeNotesNotPresentIntoSelectedNotes(nullptr);
  return true;
}

// ---- The object drags ----

void Waveviewdragupdate() {
  const uint32_t kind = g_TQDraggingObject;
  if (kind == 0 || kind == kTQDragHarmonic) return;
  // TQSetupSelectedNotesDrag does not touch this state, so the reset happens at the first update,
  // before the notation height can have been changed by the drag.
  if (!s.begun) {
    s = UpdateState{};
    s.begun = true;
    s.origNotationHeight = g_TQDisplay_NotationHeight;
  }
  const int64_t now = Time_Monotonic();
  // Several calls within the same clock tick are handled as one.
  if (now == s.lasttime) return;
  const int32_t x = GMousePosX + roundedHScroll();
  const int32_t y = GMousePosY + waveviewVScroll;
  const int32_t dx = x - g_TQDragsx, dy = y - g_TQDragsy;
  if (dx == s.lastpx && dy == s.lastpy) {
    s.lasttime = now;
    return;
  }
  if (kind == kTQDragNoteBody || kind == kTQDragNoteLeftEdge || kind == kTQDragNoteRightEdge) {
    // A move of 12 across and 5 down, past the horizontal threshold, becomes a time drag; 12
    // across and 20 down does not, and can become a pitch drag below. Until one is chosen, a body
    // drag leaves the notes alone.
    if (!g_TQDragNoteTime && !g_TQDragNotePitch && std::abs(dx) > g_TQMinHDragForTimeEditing)
      g_TQDragNoteTime = std::abs(dx) >= std::abs(dy);
    // Pitch needs a hovered note and comes second, so time wins when both would qualify. Holding
    // Option drops the vertical threshold.
    if (!g_TQDragNoteTime && !g_TQDragNotePitch && g_TQOverNote >= 0)
      g_TQDragNotePitch = std::abs(dy) > g_TQMinVDragForPitchEditing || optionHeld();
  }
  s.lastpx = dx;
  s.lastpy = dy;
  s.lasttime = now;
  // Seconds since the press, not since the last update: 50 pixels at 100 pixels per second give
  // 0.5.
  const auto dt = static_cast<float>(dx / pixelsPerSecond());

  switch (kind) {
    case kTQDragBarline: barlineDrag(dt); break;
    case kTQDragScoreStart: scoreStartDrag(dt); break;
    // These kinds redraw the window themselves and return, so they neither scroll the time axis
    // automatically nor reach the note handling.
    case kTQDragDivider: dividerDrag(GMousePosY); return;
    case kTQDragTrack: trackDrag(GMousePosY); return;
    case kTQDraggingSensitivitySlider:
    case kTQDraggingSmallestNoteSlider: sliderDrag(kind); return;
    default: break;
  }

  if (noteDrag(kind)) {
    const Ranges r;
    const auto clampPitch = [](float f) {
      return std::max<float>(g_TQEditor_MinFrequency, std::min<float>(g_TQEditor_MaxFrequency, f));
    };
    float fp = r.frequencyAt(y);
    float f0 = r.frequencyAt(g_TQDragsy);
    // The frequency at the press row changes if the layout does during the drag. An accepted pitch
    // from the old layout no longer fits, so it starts again from the press.
    if (f0 != s.lastOrigFrequency) s.lastFrequency = s.lastOrigFrequency = f0;
    fp = clampPitch(fp);
    f0 = clampPitch(f0);
    int32_t h = -1;
    // Finds the selection entry for the hovered pitch. If there is none, h stays -1 and the edge
    // and bend drags return without a change.
    for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i)
      if (g_TQSelectedNotes[i].note == g_TQOverNote && g_TQSelectedNotes[i].pitch == g_TQOverNotePitch) {
        h = static_cast<int32_t>(i);
        break;
      }
    float selStart = -1, selEnd = -1;
    // Taken before this update moves the notes, so the drag functions know the range the notes are
    // leaving.
    TQGetSelectedNoteTimeRange(&selStart, &selEnd);
    // Held to the end of this block only, so the scrolling and redrawing below run without it.
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    // Working space for the phase recalculation, allocated once per update and passed on for each
    // note in turn.
    std::vector<float> scratch(static_cast<size_t>(std::max<uint32_t>(1, g_TQnSelectedNotes)) * kTQPhaseOffsetLayers *
                               kTQPhaseOffsetMultiples);
    switch (kind) {
      case kTQDragNoteBody: bodyDrag(dt, fp, f0, selStart, selEnd, scratch.data()); break;
      case kTQDragNoteLeftEdge: edgeDrag(true, dt, h, selStart, selEnd, scratch.data()); break;
      case kTQDragNoteRightEdge: edgeDrag(false, dt, h, selStart, selEnd, scratch.data()); break;
      case kTQDragBendCurve: bendDrag(r, fp, x, h); break;
      default: break;
    }
  }
  autoScroll();
  setTQPointer();
  immediatelyRedrawAndUpdateWaveviewWin(false);
}

// Finishes or undoes the drag by its kind. Kind and cancel flag are read once at the start, and
// the shared drag state is cleared only after the handlers that use it have run.
void Waveviewdragend() {
  const uint32_t kind = g_TQDraggingObject;
  const bool cancelled = TQWaveviewDragCancelled;
  if (kind == kTQDragTrack && !cancelled) {
    moveDraggedTrack();
    setWaveviewSaved(false);
  }
  if (kind == kTQDragHarmonic && !cancelled) {
    int group = -1, harmonic = -1;
    HarmonicSelected(&group, &harmonic);
    const bool instrument = g_TQDrawInstrumentHarmonicGroups != 0;
    HarmonicGroup* store = instrument ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
    const uint32_t count = instrument ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
    // A group whose start and end blocks are equal covers nothing, so a harmonic drag that ends
    // with one removes it again.
    if (store && group >= 0 && harmonic >= 0 && static_cast<uint32_t>(group) < count &&
        store[group].startBlock == store[group].endBlock)
      deleteHarmonicGroup(static_cast<uint32_t>(group), false, instrument);
  }
  if (kind == kTQDraggingSensitivitySlider || kind == kTQDraggingSmallestNoteSlider) finishSliderDrag(kind, cancelled);
  if (cancelled && noteDrag(kind)) restoreDraggedNotes();
  if (kind == kTQDragBarline || kind == kTQDragScoreStart) {
    if (cancelled)
      restoreBarline(kind);
    else if (!g_TQMoveSingleBarline && !regularBarlines(TQCurrentTrack()))
      extendBarlines(kind);
  }
  // The starting height is known only if at least one update ran; without that check a cancelled
  // press would apply a stale height.
  if (kind == kTQDragDivider && cancelled && s.begun) {
    g_TQDisplay_NotationHeight = s.origNotationHeight;
    SetWaveviewScrollBars(true, false);
  }
  s.begun = false;
  g_TQAddingNewNote = false;
  currTQUndoStored = false;
  if (windowThere()) Window_ForceWholeRedraw(waveviewWin);
  GFX_SetDefaultPtr();
  // Cleared last: TQSetupSelectedNotesDrag refuses to start while this is set, so a new note drag
  // cannot replace the copies before the end handling is done.
  g_TQDraggingObject = 0;
}

// ---- The hand drag ----

void DragWaveviewUpdate() {
  GFX_SetPtr(ptr_handgrab);
  const RECT client = clientRect();
  // Writes the limited position back to the global mouse position, so the page stops moving when
  // the pointer leaves the client area.
  GMousePosX = std::max<int>(client.left + kHandMargin, std::min<int>(GMousePosX, client.right - kHandMargin));
  GMousePosY = std::max<int>(client.top + kHandMargin, std::min<int>(GMousePosY, client.bottom - kHandMargin));
  const int32_t x = GMousePosX + roundedHScroll();
  // Keeps the page point that was grabbed under the pointer. With scroll 200 and the pointer going
  // from 100 to 90, the grabbed point is 300 and x is 290, so the new scroll is 210 and 90 + 210
  // is 300 again.
  if (x != TQDragmx) scrollHorizontallyTo(roundedHScroll() + TQDragmx - x);
  // Read again after scrolling, because the offset may have been limited, for instance at 0. The
  // next update then starts from what is really shown instead of making up the missing distance
  // first.
  TQDragmx = GMousePosX + roundedHScroll();
  TQDragmy = GMousePosY + waveviewVScroll;
}

void DragWaveviewEnd() {
  setTQPointer();
  TQDraggingPage = false;
}
