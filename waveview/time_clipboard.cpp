// time_clipboard.cpp - copying and pasting time ranges and objects of the
// current track (see time_clipboard.h). The audio goes through
// clipboard_audio.cpp; notes and noise groups are held here. A paste moves
// the notes behind the paste point, splits a note that spans it, deletes
// what lay in the replaced range and appends the copied notes, then asks
// the rhythm stage to redo the range it touched.
#include "harmonics/note_cuts.h"
#include "waveview/time_clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_io/playback.h"
#include "audio_io/playback_groups.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "harmonics/note_split_join.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/track_edits.h"
#include "song/view_state.h"
#include "song/work_files.h"
#include "waveview/clipboard_audio.h"
#include "waveview/display_modes.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_size.h"

// The two arrays and their counts belong together: releaseNoteClipboard frees and zeroes them,
// copyNotesAndBarlinesToClipboard fills them, and a paste only reads them, giving the track copies
// of its own. The same contents can therefore be pasted repeatedly. An array may be larger than
// its count, which covers just the entries filled so far.
NotesFound* g_TQNoteClipboard = nullptr;
uint32_t g_TQnNotesInClipboard = 0;
NoiseGroup* g_TQNoiseGroupClipboard = nullptr;
uint32_t g_TQnNoiseGroupsInClipboard = 0;
tWAVEFORMATEX g_TQClipboardWaveFormat{};
float g_TQClipboardDuration = 0;
bool g_TQClipboardWaveDisabled = true;
int32_t g_TQClipboardPitchAdjustment = 0;

namespace {

constexpr double kTouch = 0.0001;               // times this close count as touching (s)
// With 10 ms blocks the margin is 15 ms at either end.
constexpr double kInsideMarginBlocks = 1.5;     // a note this near a replaced range's ends lies inside it
constexpr int64_t kMinFreeDisc = 20ll << 20;    // below: nothing is pasted (bytes)
constexpr int64_t kWarnFreeDisc = 100ll << 20;  // below: a warning (bytes)
constexpr double kDuplicateOffset = 0.5;        // a duplicate lands this much later (s)
constexpr double kEditorMinFrequency = 33;      // Hz: the lowest pitch a transposed note may take
constexpr double kEditorMaxFrequency = 2217;    // Hz: the highest

double aligned(double time) { return alignTimeToSampleBlock(time); }

double trackEndTime(const TunewrightTrack& t) { return t.nSampleBlocks * t.sampleBlockDuration; }

// The test for copying, stricter than the one for pasting: a MIDI recording refuses it too.
bool busyCapturing() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }
// A paste waits only for audio: a live MIDI recording extends its track by
// pasting empty time as the keys are held.
bool busyWithAudio() { return g_TQLoadingWave || g_TQCapturingWave; }

// Accepts null. The group structure itself goes to std::free after its contents, so it has to come
// from the C allocator.
void freeGroup(HarmonicGroup* group) {
  if (!group) return;
  freeHarmonicGroupMemory(group, false);
  std::free(group);
}

// The groups are freed before the array that holds their pointers. Pointers and counts end at null
// and zero, so a second call finds nothing to do; a failed copy relies on that, as it releases at
// its start and again on the error path.
void releaseNoteClipboard() {
  for (uint32_t i = 0; i < g_TQnNotesInClipboard; ++i) {
    NotesFound& n = g_TQNoteClipboard[i];
    for (uint8_t p = 0; p < n.nPitches && p < kTQMaxPitchesInChord; ++p) {
      freeGroup(n.pitch[p].harmonicGroup);
      n.pitch[p].harmonicGroup = nullptr;
    }
  }
  std::free(g_TQNoteClipboard);
  g_TQNoteClipboard = nullptr;
  g_TQnNotesInClipboard = 0;
  for (uint32_t i = 0; i < g_TQnNoiseGroupsInClipboard; ++i) deleteNoiseGroup(&g_TQNoiseGroupClipboard[i]);
  std::free(g_TQNoiseGroupClipboard);
  g_TQNoiseGroupClipboard = nullptr;
  g_TQnNoiseGroupsInClipboard = 0;
}

// The busy pointer and a status text while a long step runs.
class BusyStatus {
 public:
  BusyStatus(bool show, short message) : shown_(show) {
    if (!shown_) return;
    Hourglass_On();
    ShowStatusBarMessage(message);
  }
  ~BusyStatus() { end(); }
  // Clears shown_ first, so the destructor does nothing after an early call.
  // pasteTimeFromClipboard ends the status by hand before it redraws; its early returns leave that
  // to the destructor.
  void end() {
    if (!shown_) return;
    shown_ = false;
    Hourglass_Off();
    ShowStatusBarMessage(0);
  }

 private:
  bool shown_;
};

// A rendered copy of a copied pitch's group, stretched by the note's
// duration scale; a plain copy when playback cannot render one.
HarmonicGroup* clipboardGroupCopy(HarmonicGroup* group, const NotesFound& note) {
  if (!group) return nullptr;
  HarmonicGroup* copy = nullptr;
  // The block comes from the note's start time, so the caller must pass the note as it stands in
  // the track, not the clipboard copy whose times have already been made relative.
  createHarmonicGroupForPlayback(
      group, copy, TQNoteDurationScale(&note), nullptr, nullptr, static_cast<int>(g_TQCurrentTrack),
      static_cast<int>(sampleBlockFromTime(note.harmonicStartTime)), kTQUsageMeasure, {.cleanUp = true}, -1);
  if (!copy) makeHarmonicGroupCopy(group, &copy, false);
  return copy;
}

// An overlap test in which merely touching does not count. For a range of 1.0 to 2.0 s, a note
// from 0.5 to 1.2 qualifies, while one ending at exactly 1.0 fails because 1.0 - 0.0001 lies below
// the start.
bool noteQualifies(const NotesFound& n, double start, double end) {
  return n.nPitches > 0 && n.harmonicEndTime - kTouch >= start && end >= n.harmonicStartTime + kTouch;
}

// A copy of a note inserted after note `index` of the current track; the
// selection indices above it move up. Null when the array cannot grow.
NotesFound* insertNoteCopyAfter(uint32_t index) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!TQAddNote(g_TQCurrentTrack)) return nullptr;
  // nNotes already counts the new slot here. With five notes and index 1 it is 6, so 6 - 1 - 2 = 3
  // notes move from slots 2-4 to 3-5.
  std::memmove(&t.notes[index + 2], &t.notes[index + 1], (t.nNotes - index - 2) * sizeof(NotesFound));
  // A plain structure copy: until the caller replaces them, both notes point at the same harmonic
  // groups.
  t.notes[index + 1] = t.notes[index];
  for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i)
    if (g_TQSelectedNotes[i].note > static_cast<int32_t>(index)) ++g_TQSelectedNotes[i].note;
  return &t.notes[index + 1];
}

// Splits note i at the paste point: the first part ends at T, the second
// starts at T + P with the rest of the sound, shifted by the growth.
void splitNoteAtPaste(uint32_t i, double T, double D, double P, double B, int32_t shiftBlocks) {
  NotesFound* second = insertNoteCopyAfter(i);
  if (!second) return;
  TunewrightTrack& t = TQCurrentTrack();
  // Taken only after the insertion, since growing the array may move it and leave an earlier
  // reference dangling.
  NotesFound& first = t.notes[i];
  const double at = aligned(T);
  first.endTime = first.origEndTime = first.harmonicEndTime = static_cast<float>(at);
  second->notation = TQNoteNotation{};
  auto moveStart = [&](float& s) { s = static_cast<float>(aligned(T + P)); };
  // The end moves by P - D but stays at least two blocks behind its start. With T = 2, D = 0.5, P
  // = 1 and 10 ms blocks, a note from 1 to 4 s becomes 1 to 2 and 3 to 4.5; an end that would fall
  // at 3.00 is put at 3.02.
  auto moveEnd = [&](float& e, float s) { e = static_cast<float>(aligned(std::max({T + P, s + 2 * B, e + (P - D)}))); };
  moveStart(second->startTime);
  moveStart(second->origStartTime);
  moveStart(second->harmonicStartTime);
  moveEnd(second->endTime, second->startTime);
  moveEnd(second->origEndTime, second->origStartTime);
  moveEnd(second->harmonicEndTime, second->harmonicStartTime);
  second->purifiedStartTime = second->purifiedEndTime = -1.0f;
  for (uint8_t p = 0; p < second->nPitches && p < kTQMaxPitchesInChord; ++p) {
    const HarmonicGroup* firstGroup = first.pitch[p].harmonicGroup;
    // The pointer still names the first note's group. It is cleared before a new group is made so
    // that the two notes never own the same one, which would be freed twice.
    second->pitch[p].harmonicGroup = nullptr;
    const uint8_t layers = firstGroup ? std::max<uint8_t>(1, firstGroup->nLayers) : 1;
    if (!CreateHarmonicGroupForNotePitch(second, p, layers) || !firstGroup) continue;
    int32_t from = 0, to = 0;
    getTQNoteHarmonicStartAndEndBlocks(second, p, &from, &to, false);
    // The second note's blocks, less the growth, are where its sound lay before the paste. With T
    // = 2, D = 0.5, P = 1 and 10 ms blocks the shift is 50, so block 300 is read from block 250,
    // which is T + D: the replaced half second is left out.
    copyTQNoteHarmonicGroupSection(second, p, &first, p, from - shiftBlocks, to - shiftBlocks, shiftBlocks);
  }
}

// Moves a note that lies wholly before or behind the paste point.
void shiftNoteForPaste(NotesFound& n, double T, double D, double P) {
  // Starts ahead of the paste point stay. With T = 2, D = 0.5 and P = 1, a start at 4 moves to
  // 4.5, while one at 2.3, inside the replaced range, is held at 3.0, the end of the pasted time,
  // instead of landing at 2.8.
  auto start = [&](float& s) {
    if (s >= T - kTouch) s = static_cast<float>(aligned(std::max(T + P, s + (P - D))));
  };
  auto end = [&](float& e, float s) {
    if (e >= T + kTouch) e = static_cast<float>(aligned(std::max({T + P, s + kTouch, e + (P - D)})));
  };
  // Starts go before ends, because each end is kept behind its start as already moved.
  start(n.startTime);
  start(n.origStartTime);
  start(n.harmonicStartTime);
  end(n.endTime, n.startTime);
  end(n.origEndTime, n.origStartTime);
  end(n.harmonicEndTime, n.harmonicStartTime);
  n.purifiedStartTime = n.purifiedEndTime = -1.0f;
}

// With T = 2, D = 0.5 and 10 ms blocks, a sound from 1.99 to 2.51 counts as inside, since 1.99 +
// 0.015 reaches 2 and 2.51 - 0.015 is below 2.5. When D is 0, only sounds shorter than three
// blocks around T can pass.
bool insideReplacedRange(double start, double end, double T, double D, double B) {
  return start + kInsideMarginBlocks * B >= T && T + D > end - kInsideMarginBlocks * B;
}

// Clears room for the paste: deletes what lies in the replaced range,
// splits a note spanning the paste point and moves the later notes.
void makeRoomForPaste(double T, double D, double P, double B, int32_t shiftBlocks, bool wholeRange) {
  TunewrightTrack& t = TQCurrentTrack();
  const bool timeRange = g_TQClipboardObjectType == kTQObjectRangeTime;
  uint32_t i = 0;
  while (i < t.nNotes) {
    NotesFound& n = t.notes[i];
    if (insideReplacedRange(n.harmonicStartTime, n.harmonicEndTime, T, D, B)) {
      const uint32_t before = t.nNotes;
      // A time paste, or one of the whole range, removes the note outright; an object paste
      // removes just its selected pitches and may leave a smaller chord.
      if (timeRange || wholeRange) {
        TQDeleteNote(i, TQRemovedGroup::Freed);
      } else {
        // Runs from the last pitch down, so that a deletion does not renumber the pitches still to
        // be looked at.
        for (int p = n.nPitches - 1; p >= 0 && i < t.nNotes; --p)
          if (TQIsSelectedNote_CT(static_cast<int32_t>(i), p)) TQDeleteNote(i, static_cast<uint8_t>(p), TQRemovedGroup::Freed);
      }
      // When the note itself has gone, the next one has slid into slot i, so the index must stay
      // or that note would be skipped.
      if (t.nNotes < before) continue;
      ++i;
      continue;
    }
    if (timeRange) {
      if (n.harmonicStartTime < T - kTouch && n.harmonicEndTime >= T + D + kTouch) {
        splitNoteAtPaste(i, T, D, P, B, shiftBlocks);
        // Steps over both halves. The second is already at its final place and would be shifted
        // again if the loop came to it.
        i += 2;
        continue;
      }
      shiftNoteForPaste(n, T, D, P);
    }
    ++i;
  }
  // Counts down so that deleting a group leaves the indices still to be visited unchanged.
  for (int g = static_cast<int>(t.nNoiseGroups) - 1; g >= 0; --g) {
    const NoiseGroup& group = t.noiseGroups[g];
    if (group.flags & kTQNoiseRelative) continue;
    const double s = sampleBlockStartTime(static_cast<uint32_t>(std::max(0, group.startBlock)));
    const double e = s + group.nBlocks * B;
    if (insideReplacedRange(s, e, T, D, B) && (group.selected || wholeRange)) deleteNoiseGroup(g);
  }
}

// Adds the regular-barlines option only for a track whose score starts at zero and whose barlines
// are not fixed.
uint32_t rhythmOptions(const TunewrightTrack& t, uint32_t base) {
  const bool regular = (t.flags & kTQTrackScoreStartsAtZero) && !(t.flags & kTQTrackFixedBarlines);
  return base | (regular ? kRhythmRegularBarlines : 0);
}

}  // namespace

// ---- Copying ----

bool copyNotesAndBarlinesToClipboard(float start, float duration, bool wholeRange, bool withNoise) {
  releaseNoteClipboard();
  TunewrightTrack& t = TQCurrentTrack();
  const double s = start, e = static_cast<double>(start) + duration;
  auto pitchQualifies = [&](uint32_t note, int p) { return wholeRange || TQIsSelectedNote_CT(note, p); };

  // This pass only sizes the array, counting a note once however many of its pitches qualify. Its
  // tests must stay in step with those of the filling pass below, which stops at this count.
  uint32_t count = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f) || !noteQualifies(n, s, e)) continue;
    for (int p = 0; p < n.nPitches; ++p)
      if (pitchQualifies(i, p)) {
        ++count;
        break;
      }
  }
  if (count > 0) {
    g_TQNoteClipboard = static_cast<NotesFound*>(std::calloc(count, sizeof(NotesFound)));
    if (!g_TQNoteClipboard) return false;
  }
  for (uint32_t i = 0; i < t.nNotes && g_TQnNotesInClipboard < count; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f) || !noteQualifies(n, s, e)) continue;
    NotesFound copy = n;
    // Cuts the note to the range before making it relative. For a range of 2 to 3 s, a note from
    // 1.5 to 2.4 is held as 0 to 0.4.
    auto relative = [&](float& v, bool isStart) {
      const double clamped = isStart ? std::max<double>(v, s) : std::min<double>(v, e);
      v = static_cast<float>(aligned(clamped - s));
    };
    relative(copy.harmonicStartTime, true);
    relative(copy.startTime, true);
    relative(copy.harmonicEndTime, false);
    relative(copy.endTime, false);
    uint8_t kept = 0;
    for (int p = 0; p < n.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
      if (!pitchQualifies(i, p)) continue;
      // Kept pitches close up: if only pitches 0 and 2 of a chord are selected, they become 0 and
      // 1. They are read from n, as the copy's own entries are being overwritten.
      TQPitchInChord& to = copy.pitch[kept++];
      to = n.pitch[p];
      // The assignment above copied the track's pointer; replacing it gives the clipboard a group
      // that outlasts later edits of the song.
      to.harmonicGroup = clipboardGroupCopy(n.pitch[p].harmonicGroup, n);
      makeTQPitchNoiseGroupsCopy(&n.pitch[p], &to, 0, true);
    }
    if (kept == 0) continue;
    copy.nPitches = kept;
    g_TQNoteClipboard[g_TQnNotesInClipboard++] = copy;
  }

  if (withNoise && TQNSelectedNoiseGroups() > 0 && t.nNoiseGroups > 0) {
    // Sized for every noise group of the track, the most that can qualify. The count rises only
    // after a successful copy, so a failed one leaves its slot for the next.
    g_TQNoiseGroupClipboard = static_cast<NoiseGroup*>(std::calloc(t.nNoiseGroups, sizeof(NoiseGroup)));
    if (!g_TQNoiseGroupClipboard) return false;
    const int32_t startBlock = static_cast<int32_t>(sampleBlockFromTime(s));
    for (uint32_t g = 0; g < t.nNoiseGroups; ++g) {
      const NoiseGroup& group = t.noiseGroups[g];
      if (group.flags & kTQNoiseRelative) continue;
      const double gs = sampleBlockStartTime(static_cast<uint32_t>(std::max(0, group.startBlock)));
      const double ge = gs + group.nBlocks * t.sampleBlockDuration;
      if (ge - kTouch < s || gs + kTouch > e || !(group.selected || wholeRange)) continue;
      NoiseGroup& copy = g_TQNoiseGroupClipboard[g_TQnNoiseGroupsInClipboard];
      if (!makeNoiseGroupCopy(&group, &copy, false)) continue;
      // Unlike note times this is not clamped: a group that began 20 blocks ahead of the range
      // gets -20, and pasted at block 500 it starts at 480.
      copy.startBlock -= startBlock;
      ++g_TQnNoiseGroupsInClipboard;
    }
  }
  return true;
}

bool copyTimeToClipboard(float start, float duration, bool wholeRange, int kind) {
  if (busyCapturing() || tunewrightTracks.nTracks == 0) return false;
  int32_t firstBlock = 0, nBlocks = 0;
  if (!validateTimeAndReturnBlocks(start, duration, firstBlock, nBlocks)) return false;
  BusyStatus busy(!wholeRange, kMsgClipboardCopying);
  const TunewrightTrack& t = TQCurrentTrack();
  const bool hasWave = !(t.flags & kTQTrackNoWorkWave);
  // Only a time copy takes audio, and only from a track with a work wave. An object copy does not
  // call copyWavesToClipboard.
  if (kind == kTQObjectRangeTime && hasWave &&
      !copyWavesToClipboard(static_cast<uint32_t>(firstBlock), static_cast<uint32_t>(std::max(0, nBlocks)))) {
    Error_Report(0, u"There was a problem adding waves to the clipboard - copyTimeToClipboard (1).");
    return false;
  }
  if (!copyNotesAndBarlinesToClipboard(start, duration, wholeRange, true)) {
    // The notes were released already: the clipboard holds nothing usable.
    releaseNoteClipboard();
    g_TQClipboardObjectType = 0;
    Error_Report(0, u"There was a problem adding notes and barlines to the clipboard - copyTimeToClipboard (6).");
    return false;
  }
  copySkeletonSectionsToClipboard(SkeletonCopy::kClipboard);
  g_TQClipboardWaveDisabled = !hasWave;
  g_TQClipboardWaveFormat = t.waveFormat;
  g_TQClipboardDuration = duration;
  // Set last, after every step that can fail, because a paste takes a non-zero kind as its sign
  // that there is something to paste.
  g_TQClipboardObjectType = kind;
  return true;
}

// ---- Pasting ----

float pasteRelativeNoteToTime(const NotesFound* note, float atTime, bool wholeRange, bool removeDecay) {
  // The note is appended at the end of the array whatever its time, so the caller has to restore
  // time order once all are in. As adding a note may move that array, note should point outside
  // it, as the clipboard's entries do.
  if (!note || tunewrightTracks.nTracks == 0) return atTime;
  TunewrightTrack& t = TQCurrentTrack();
  const double B = t.sampleBlockDuration;
  // Refuses a start within one and a half blocks of the track's end: in a 10 s track with 10 ms
  // blocks, from about 9.985 s on.
  if (static_cast<double>(atTime) + note->harmonicStartTime >= trackEndTime(t) - kInsideMarginBlocks * B)
    return atTime;
  if (!TQAddNote(g_TQCurrentTrack)) return atTime;
  const uint32_t index = t.nNotes - 1;
  NotesFound& n = t.notes[index];
  n = *note;
  auto place = [&](float& v, double offset) { v = static_cast<float>(aligned(v + offset)); };
  place(n.harmonicStartTime, atTime);
  place(n.startTime, atTime);
  place(n.harmonicEndTime, atTime);
  place(n.endTime, atTime);
  place(n.origStartTime, 0);
  place(n.origEndTime, 0);
  n.purifiedStartTime = n.purifiedEndTime = -1.0f;
  if (!wholeRange) TQAddNoteSelection(static_cast<int32_t>(index));
  for (uint8_t p = 0; p < n.nPitches && p < kTQMaxPitchesInChord; ++p) {
    HarmonicGroup* copy = nullptr;
    // The structure copy above shares the source's groups, so each pitch gets its own; otherwise
    // clipboard and track would free the same memory.
    if (note->pitch[p].harmonicGroup) makeHarmonicGroupCopy(note->pitch[p].harmonicGroup, &copy, false);
    n.pitch[p].harmonicGroup = copy;
    makeTQPitchNoiseGroupsCopy(&note->pitch[p], &n.pitch[p], g_TQCurrentTrack, false);
  }
  // Read before the decay is removed, so the caller gets the end of the note as it was copied.
  const float end = n.harmonicEndTime;
  if (removeDecay) TQRemoveDecayFromNote(&n);
  return end;
}

float pasteRelativeNoiseGroupToTime(const NoiseGroup* group, float atTime, bool wholeRange) {
  if (!group || tunewrightTracks.nTracks == 0) return atTime;
  TunewrightTrack& t = TQCurrentTrack();
  const double B = t.sampleBlockDuration;
  if (atTime >= trackEndTime(t) - kInsideMarginBlocks * B || t.nNoiseGroups >= kTQMaxNoiseGroupsPerTrack) return atTime;
  if (!t.noiseGroups && !allocateNoiseGroupsMemory(false, -1)) return atTime;
  // The copy is built in the free slot behind the last group, and the count is raised only once it
  // has succeeded, so a failure leaves the track's list as it was.
  NoiseGroup& copy = t.noiseGroups[t.nNoiseGroups];
  if (!makeNoiseGroupCopy(group, &copy, true)) return atTime;
  // A fresh id for each paste keeps groups made from the same clipboard entry distinct.
  copy.noiseId = g_TQNextNoiseGroupId++;
  copy.startBlock += static_cast<int32_t>(sampleBlockFromTime(atTime));
  const int index = static_cast<int>(t.nNoiseGroups++);
  if (!wholeRange) TQAddNoiseSelection(index);
  return static_cast<float>(atTime + group->nBlocks * B);
}

bool pasteNotesAndBarlinesFromClipboard(float atTime, float replaceTime, bool wholeRange) {
  (void)replaceTime;
  TunewrightTrack& t = TQCurrentTrack();
  const double T = atTime;
  // Starts from an empty selection, so that after a paste of selected objects just the pasted
  // notes and noise groups are selected.
  TQClearNoteSelection(true);
  for (uint32_t i = 0; i < g_TQnNotesInClipboard; ++i) pasteRelativeNoteToTime(&g_TQNoteClipboard[i], atTime, wholeRange, false);
  // Has to come before the range search below, whose two loops stop early and so depend on the
  // notes being in time order.
  const bool resolved =
      ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true, .fullSort = true});
  for (uint32_t i = 0; i < g_TQnNoiseGroupsInClipboard; ++i)
    pasteRelativeNoiseGroupToTime(&g_TQNoiseGroupClipboard[i], atTime, wholeRange);
  g_TQnSelectedBarlines = 0;

  if (!g_TQUIForScoring || g_TQMIDIDriverMode || g_TQVSTPluginMode) return true;
  const bool fixed = t.flags & kTQTrackFixedBarlines;
  if (validateTQScoreStart(false)) {
    TQRhythm_ProcessNewNotes(0u, rhythmOptions(t, kRhythmCallerEdit));
    if (fixed) TQUpdateFixedBarlineTracks(g_TQCurrentTrack, static_cast<int32_t>(-1));
    return true;
  }
  if (resolved) return true;
  const double L = TQCalcBarDuration(false);
  const double floor = std::max(0.0, T - L);
  // Starts with one bar on either side of the paste and widens to whole notes. With bars of 2 s
  // and T = 10 that is 8 to 12; a note from 11 to 13.5 raises hi to 13.5, and the loop then goes
  // on to notes starting up to there.
  double lo = floor, hi = std::min(trackEndTime(t), T + L);
  for (uint32_t i = 0; i < t.nNotes && t.notes[i].harmonicStartTime <= hi; ++i)
    hi = std::max<double>(hi, t.notes[i].harmonicEndTime);
  for (uint32_t i = t.nNotes; i-- > 0 && t.notes[i].harmonicEndTime >= floor;)
    lo = std::min<double>(lo, t.notes[i].harmonicStartTime);
  const bool objects = g_TQClipboardObjectType != kTQObjectRangeTime;
  // Objects pasted among existing barlines need only the range lo to hi redone. A time paste, or
  // one behind the last barline, is processed as new notes from lo instead.
  if (objects && t.nBarlines > 0 && T <= t.barlineTime[t.nBarlines - 1])
    TQRhythm_ProcessNoteChange(static_cast<float>(lo), static_cast<float>(hi), kRhythmNotesAdded);
  else
    TQRhythm_ProcessNewNotes(static_cast<float>(lo), rhythmOptions(t, kRhythmScoreStartFromNotes));
  if (g_TQUsingTimeSelection && fixed) TQUpdateFixedBarlineTracks(g_TQCurrentTrack, static_cast<float>(lo));
  return true;
}

// The refusals come first, then audio, track length, notes and skeletons. The audio step precedes
// any change to the notes, so its failure returns with them untouched.
bool pasteTimeFromClipboard(float atTime, float replaceTime, float blankTime, bool wholeRange) {
  if (busyWithAudio() || g_TQClipboardObjectType == 0 || tunewrightTracks.nTracks == 0) return false;
  TunewrightTrack& t = TQCurrentTrack();
  // The sample rates are compared only when notes, noise groups or skeletons come along; blank
  // time needs no match.
  const bool carriesNotes = g_TQnNotesInClipboard > 0 || g_TQnNoiseGroupsInClipboard > 0 || skeletonsInClipboard(false);
  if (blankTime == 0 && carriesNotes && g_TQClipboardWaveFormat.samplesPerSec != t.waveFormat.samplesPerSec) {
    Msgs_Report(0, kMsgClipboardAudioFormat);
    return false;
  }
  const int64_t free = freeDiscSpace(MusicPagesPath[0] ? MusicPagesPath : nullptr);
  // A negative result from freeDiscSpace skips both this check and the warning below.
  if (free >= 0 && free < kMinFreeDisc) {
    g_TQPlaceObject = 0;
    Msgs_Report(0, kMsgClipboardDiscFull);
    return false;
  }
  if (!wholeRange && free >= 0 && free < kWarnFreeDisc) Msgs_Report(0, kMsgClipboardDiscLow);

  int32_t block = 0, replaceBlocks = 0;
  if (!validateTimeAndReturnBlocks(atTime, replaceTime, block, replaceBlocks)) return false;
  const double B = t.sampleBlockDuration;
  const double T = atTime, D = replaceTime;
  uint32_t pastedBlocks = 0, blankBlocks = 0;
  double P = 0;
  if (blankTime == 0) {
    P = g_TQClipboardDuration;
    // A copied length is rounded to the nearest block: 1.004 s in 10 ms blocks gives 100.
    pastedBlocks = static_cast<uint32_t>(std::lround(P / B));
  } else {
    // Blank time is cut down to whole blocks, and kTouch keeps a value a hair under a boundary
    // from losing one. In 10 ms blocks 0.5 s gives 50, and 0.019 s gives 1, so P becomes 0.01.
    blankBlocks = static_cast<uint32_t>((blankTime + kTouch) / B);
    pastedBlocks = blankBlocks;
    P = blankBlocks * B;
  }
  BusyStatus busy(!wholeRange && !TQRecording(), kMsgClipboardPasting);

  const bool timeRange = g_TQClipboardObjectType == kTQObjectRangeTime;
  if (timeRange) {
    if (!(t.flags & kTQTrackNoWorkWave)) {
      bool ok = true;
      const bool silent = blankBlocks > 0 || g_TQClipboardWaveDisabled;
      if (!silent)
        ok = pasteWavesFromClipboard(static_cast<uint32_t>(block), static_cast<uint32_t>(replaceBlocks), 0);
      else
        ok = pasteWavesFromClipboard(static_cast<uint32_t>(block), static_cast<uint32_t>(replaceBlocks),
                                     std::max(pastedBlocks, blankBlocks));
      if (!ok) {
        Error_Report(0, silent ? u"There was a problem pasting blank waves from the clipboard - pasteTimeFromClipboard (2b)."
                               : u"There was a problem pasting waves from the clipboard - pasteTimeFromClipboard (2).");
        return false;
      }
    }
    // Worked out in signed 64 bits, as a replaced range longer than the pasted one could wrap an
    // unsigned sum. The length must be updated before notes are pasted, because
    // pasteRelativeNoteToTime refuses those beyond the track's end.
    const int64_t blocks = static_cast<int64_t>(t.nSampleBlocks) + pastedBlocks - replaceBlocks;
    t.nSampleBlocks = static_cast<uint32_t>(std::max<int64_t>(0, blocks));
    // A score start behind the paste point moves like a note: with T = 1, P = 1 and D = 0, a start
    // at 2 becomes 3.
    if (T < t.scoreStart - kTouch)
      t.scoreStart = static_cast<float>(aligned(std::max<double>(T + P, t.scoreStart + (P - D))));
  }

  // Pasted time moves everything behind the paste point with the audio;
  // objects pasted over nothing leave the track's notes alone.
  if (timeRange || std::fabs(D) + blankTime >= 0.001)
    makeRoomForPaste(T, D, P, B, static_cast<int32_t>(pastedBlocks) - replaceBlocks, wholeRange);

  if (blankTime == 0 && !pasteNotesAndBarlinesFromClipboard(atTime, replaceTime, wholeRange)) {
    Error_Report(0, u"There was a problem pasting notes and barlines from the clipboard - pasteTimeFromClipboard (6).");
    return false;
  }
  if (blankTime == 0) pasteSkeletonsFromClipboard(atTime, replaceTime, false);
  TQEnableSensitivitySlider();
  if (!wholeRange) {
    if (timeRange && blankTime == 0) {
      g_TQSelectedTimeStart = atTime;
      g_TQSelectedTimeEnd = static_cast<float>(std::min(trackEndTime(t), T + P));
      g_TQUsingTimeSelection = true;
      g_TQMultitrackTimeSelection = false;
    }
    if (!TQRecording()) {
      // Restores the pointer and status text before the redraw, not at the end of the function.
      busy.end();
      redrawAndUpdateWaveviewWin();
      if (g_TQUsingTimeSelection) TQEnsureTimeDisplayed(false, g_TQSelectedTimeEnd, -1);
    }
  }
  return true;
}

// ---- Transposing the clipboard ----

void setClipboardPitch(int pitch) {
  if (g_TQnNotesInClipboard == 0) return;
  if (pitch == 0) {
    g_TQClipboardPitchAdjustment = 0;
    return;
  }
  int sum = 0, n = 0;
  for (uint32_t i = 0; i < g_TQnNotesInClipboard; ++i)
    for (uint8_t p = 0; p < g_TQNoteClipboard[i].nPitches; ++p) {
      sum += g_TQNoteClipboard[i].pitch[p].midiPitch;
      ++n;
    }
  if (n == 0) return;
  // The mean is an integer division: pitches 60, 64 and 67 give 191 / 3 = 63, so asking for 65
  // moves everything up 2. Because midiPitch is rewritten below, a further call measures from the
  // moved pitches.
  g_TQClipboardPitchAdjustment = pitch - sum / n;
  // The limits as fractional MIDI pitches, about 24.16 for 33 Hz and 97.0 for 2217 Hz. Each
  // frequency is clamped by itself, so intervals can shrink near them.
  const double lowest = 69 + 12 * std::log2(std::round(kEditorMinFrequency) / 440.0);
  const double highest = 69 + 12 * std::log2(std::round(kEditorMaxFrequency) / 440.0);
  auto move = [&](float hz) {
    const double semis = 69 + 12 * std::log2(hz / 440.0) + g_TQClipboardPitchAdjustment;
    return static_cast<float>(440.0 * std::exp2((std::clamp(semis, lowest, highest) - 69) / 12));
  };
  for (uint32_t i = 0; i < g_TQnNotesInClipboard; ++i) {
    NotesFound& note = g_TQNoteClipboard[i];
    for (uint8_t p = 0; p < note.nPitches; ++p) {
      TQPitchInChord& entry = note.pitch[p];
      if (entry.frequency > 0) entry.frequency = move(entry.frequency);
      // Derived from the moved frequency rather than by adding the adjustment, so it follows the
      // clamping too.
      entry.midiPitch = static_cast<uint8_t>(std::clamp(std::lround(69 + 12 * std::log2(entry.frequency / 440.0)), 0l, 127l));
      HarmonicGroup* g = entry.harmonicGroup;
      if (!g || !g->frequency) continue;
      // The array is indexed from the group's own start block. Zero entries are skipped because
      // move would turn them into the lowest pitch, about 33 Hz.
      for (int32_t b = 0; b < g->endBlock - g->startBlock; ++b)
        if (g->frequency[b] != 0) g->frequency[b] = move(g->frequency[b]);
    }
  }
}

// ---- Duplicating ----

namespace {

// The order matters: the copy reads the current track, the undo step is stored for the track about
// to change, and only then does the current track switch. The clipboard's former contents are
// replaced, and the target track stays current afterwards.
bool duplicate(int track, float atOffset, bool toTrack, float atTime) {
  float start = -1, end = -1;
  const uint8_t kind = TQGetSelectedObjectTimeRange(&start, &end);
  if (start < 0 || end - start <= TQCurrentTrack().sampleBlockDuration / 2) return false;
  if (!copyTimeToClipboard(start, end - start, false, kind)) return false;
  g_TQPlaceObject = static_cast<uint32_t>(kind);
  TQundonoteslist list;
  initNotesList(&list, toTrack ? static_cast<uint32_t>(track) : g_TQCurrentTrack);
  updateTQUndoBuffer(&list);
  if (toTrack) TQSetCurrentTunewrightTrack(static_cast<uint32_t>(track), false);
  // Nothing is replaced and no blank time is given, so duplicated objects leave the notes already
  // there alone, while a duplicated time range is inserted and pushes later notes back.
  const bool pasted = pasteTimeFromClipboard(toTrack ? atTime : start + atOffset, 0, 0, false);
  g_TQPlaceObject = 0;
  currTQUndoStored = false;
  return pasted;
}

}  // namespace

// Takes no lock of its own, unlike TQDuplicateSelectionToTrack, so the caller must already hold
// TQNotesGroupsNoiseMutex.
bool TQDuplicateSelection() { return duplicate(-1, static_cast<float>(kDuplicateOffset), false, 0); }

bool TQDuplicateSelectionToTrack(uint32_t track, float atTime) {
  if (track >= tunewrightTracks.nTracks) return false;
  TQStopTempPlayback();
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  return duplicate(static_cast<int>(track), 0, true, atTime);
}

void TQClearClipboard() {
  releaseNoteClipboard();
  clearSkeletonClipboard(false);
  clearSkeletonClipboard(true);
  // While the kind is 0, pasteTimeFromClipboard refuses at its first check.
  g_TQClipboardObjectType = 0;
  g_TQClipboardDuration = 0;
  g_TQClipboardWaveDisabled = true;
  g_TQClipboardPitchAdjustment = 0;
}
