// The remembered blocks of a note edit, and the edits of frequency-table
// notes: notes whose first pitch has no harmonic group keep their pitches as
// entries of the DetectedFrequencies list of every FT block they span
// (song/ft_note_entries.h). The FT window of the current track holds the
// blocks in memory; frequencyBlockCopy keeps the window's lists of an edited
// range so that an edit can restore them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/frequency_records.h"
#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/time_edits.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "spectrum/pitch_descriptors.h"

namespace {

using BlockRange = TQFTBlockRange;

// Cuts a range to the blocks held in frequencyBlockCopy, so that a block number can index the copy
// as well: with [100, 150) remembered, [90, 120) becomes [100, 120). A range wholly outside ends
// up with first at or past end, and the callers' loops then do nothing.
BlockRange clampToCopy(BlockRange r) {
  r.first = std::max(r.first, frequencyBlockCopy.ftFirstBlockInMem);
  r.end = std::min(r.end, frequencyBlockCopy.ftEndBlockInMem);
  return r;
}

// Limits in double and narrows to float only afterwards. A frequency of 0, the mark of an empty
// entry, would be raised to a minimum above 0, so the edits that scale an existing frequency skip
// empty entries first.
float clampToEditor(double f) {
  return static_cast<float>(
      std::clamp(f, static_cast<double>(g_TQEditor_MinFrequency), static_cast<double>(g_TQEditor_MaxFrequency)));
}

// Makes entry k of a block's list exist, keeping the list within its room.
DetectedFrequencyEntry* entry(DetectedFrequencies* d, int k) {
  // The sign is tested before the cast, since a negative k would turn into a huge unsigned number.
  // Missing entries up to k are appended as zeros: asking for k = 2 in a list of one adds two, and
  // their frequency of 0 marks them as empty.
  if (k < 0 || static_cast<uint32_t>(k) >= kTQMaxDetectedPerBlock) return nullptr;
  while (d->nEntries <= static_cast<uint32_t>(k)) d->entries[d->nEntries++] = DetectedFrequencyEntry{};
  return &d->entries[k];
}

// Copies bytes, so T must be trivially copyable. At least one element is allocated even when n is
// 0, so a null result means only that memory ran out. The caller owns the array.
template <typename T>
T* copyOfRange(const T* from, uint32_t n) {
  auto* to = static_cast<T*>(std::malloc(std::max<size_t>(1, n) * sizeof(T)));
  if (to && n) std::memcpy(to, from, n * sizeof(T));
  return to;
}

}  // namespace

// A note edit remembers either FT blocks or harmonic groups, so both are dropped together and no
// copy of an earlier edit is left to be restored into another note.
void freeEditedNoteCopies() {
  freeFrequencyBlockCopy();
  freeHarmonicGroupCopy();
}

// Negative times stand for the note's own start and end; a note with harmonic groups ignores both
// and has its whole groups copied. Returns 0 without a note or pitches, or when the FT copy cannot
// be allocated, but 1 when no block of the range is in the window and nothing was copied.
int rememberOriginalBlocks(NotesFound* note, float startTime, float endTime) {
  if (!note || note->nPitches == 0) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  if (note->pitch[0].harmonicGroup) {
    freeEditedNoteCopies();
    const int32_t start = static_cast<int32_t>(sampleBlockFromTime(note->harmonicStartTime));
    for (int p = 0; p < note->nPitches && p < kTQMaxHarmonicGroupCopies; ++p) {
      const HarmonicGroup* g = note->pitch[p].harmonicGroup;
      if (!g || !makeHarmonicGroupCopy(g, &g_TQHarmonicGroupCopy[p], false) || !g_TQHarmonicGroupCopy[p]) continue;
      // A group counts its blocks from the note's start, while the copy is kept in blocks of the
      // song, so it can still be lined up if the note's start moves. For a note at block 200,
      // group blocks 0 to 50 become 200 to 250.
      g_TQHarmonicGroupCopy[p]->startBlock += start;
      g_TQHarmonicGroupCopy[p]->endBlock += start;
    }
    return 1;
  }
  const float s = startTime < 0 ? note->harmonicStartTime : startTime;
  const float e = endTime < 0 ? note->harmonicEndTime : endTime;
  BlockRange r{std::min(sampleBlockFromTime(s), t.nSampleBlocks), std::min(sampleBlockFromTime(e), t.nSampleBlocks)};
  ensureFTBlocksInMemory(r.first, r.end);
  // Clamped only after the window has been asked for the range, because the offsets below must fit
  // what it holds then.
  r = TQFTClampToWindow(r);
  freeEditedNoteCopies();
  if (!TQFTWindowArrays(t) || r.empty()) return 1;
  // Block numbers count from the song's start, the arrays from the window's: with a window from
  // block 80, the range [100, 150) gives at = 20 and n = 50.
  const uint32_t at = r.first - t.ftFirstBlockInMem, n = r.end - r.first;
  frequencyBlockCopy.ftLoudest = copyOfRange(t.ftLoudest + at, n);
  frequencyBlockCopy.ftOriginalLoudest = copyOfRange(t.ftOriginalLoudest + at, n);
  frequencyBlockCopy.ftDetected = copyOfRange(t.ftDetected + at, n);
  // All three arrays or none: replaceOriginalBlocks tests only ftDetected before it reads the
  // other two.
  if (!frequencyBlockCopy.ftLoudest || !frequencyBlockCopy.ftOriginalLoudest || !frequencyBlockCopy.ftDetected) {
    freeEditedNoteCopies();
    return 0;
  }
  frequencyBlockCopy.ftFirstBlockInMem = r.first;
  frequencyBlockCopy.ftEndBlockInMem = r.end;
  frequencyBlockCopy.sampleBlockDuration = t.sampleBlockDuration;
  frequencyBlockCopy.nSampleBlocks = n;
  return 1;
}

// The counterpart of rememberOriginalBlocks. It leaves the copy in place, so an edit can be
// restored repeatedly and tried anew from the same start. FT notes give 0 when there is no copy or
// window; notes with groups skip pitches that have no copy and still give 1.
int replaceOriginalBlocks(NotesFound* note, float startTime, float endTime) {
  if (!note || note->nPitches == 0) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  if (!note->pitch[0].harmonicGroup) {
    if (!frequencyBlockCopy.ftDetected) return 0;
    const uint32_t first = startTime < 0 ? frequencyBlockCopy.ftFirstBlockInMem : sampleBlockFromTime(startTime);
    const uint32_t end = endTime < 0 ? frequencyBlockCopy.ftEndBlockInMem : sampleBlockFromTime(endTime);
    ensureFTBlocksInMemory(first, end);
    if (!TQFTWindowArrays(t)) return 0;
    // Both arrays are indexed below, so a block must lie in the window and in the copy; others
    // keep their present contents.
    const BlockRange r = clampToCopy(TQFTClampToWindow({first, end}));
    for (uint32_t b = r.first; b < r.end; ++b) {
      // Block 120 with a window from 80 and a copy from 100 is read at c = 20 and written at w =
      // 40.
      const uint32_t w = b - t.ftFirstBlockInMem, c = b - frequencyBlockCopy.ftFirstBlockInMem;
      t.ftLoudest[w] = frequencyBlockCopy.ftLoudest[c];
      t.ftOriginalLoudest[w] = frequencyBlockCopy.ftOriginalLoudest[c];
      t.ftDetected[w] = frequencyBlockCopy.ftDetected[c];
    }
    return 1;
  }
  // Signed and wide, because copied blocks can lie before the note's present start, and the
  // difference is then negative.
  const int64_t noteStart = sampleBlockFromTime(note->harmonicStartTime);
  for (int p = 0; p < note->nPitches && p < kTQMaxHarmonicGroupCopies; ++p) {
    HarmonicGroup* g = note->pitch[p].harmonicGroup;
    const HarmonicGroup* copy = g_TQHarmonicGroupCopy[p];
    if (!g || !copy) continue;
    const int32_t copyLength = copy->endBlock - copy->startBlock;
    const int32_t length = g->endBlock - g->startBlock;
    for (int32_t abs = copy->startBlock; abs < copy->endBlock; ++abs) {
      const int64_t rel = abs - noteStart;
      if (rel < g->startBlock || rel >= g->endBlock) continue;
      // For a copy starting at block 200 and a note now at 210 whose group starts at 0, song block
      // 215 is rel 5: it is written at gi = 5 and read from ci = 15.
      const int32_t gi = static_cast<int32_t>(rel) - g->startBlock;
      const int32_t ci = abs - copy->startBlock;
      g->frequency[gi] = copy->frequency ? copy->frequency[ci] : 0.0f;
      if (g->centre) g->centre[gi] = copy->centre ? copy->centre[ci] : 0.0f;
      if (g->stereoPosition) g->stereoPosition[gi] = copy->stereoPosition ? copy->stereoPosition[ci] : 0;
      for (int h = 0; h < g->nHarmonics; ++h) {
        HarmonicMultiple* to = g->harmonics[h];
        // Harmonics and layers that the copy lacks are set to amplitude 0 rather than left with
        // their edited values.
        const HarmonicMultiple* from = h < copy->nHarmonics ? copy->harmonics[h] : nullptr;
        if (!to) continue;
        for (int layer = 0; layer < g->nLayers; ++layer) {
          // Layers lie one after another, each as long as its own group, so the two sides need
          // different strides: in layer 1, gi = 5 of length 50 is 55, while ci = 15 of length 60
          // is 75.
          const size_t ti = gi + static_cast<size_t>(layer) * length;
          const bool has = from && layer < copy->nLayers;
          const size_t fi = ci + static_cast<size_t>(layer) * copyLength;
          to->amplitudes[ti] = has ? from->amplitudes[fi] : 0;
          if (to->phases) to->phases[ti] = has && from->phases ? from->phases[fi] : kTQNoPhase;
        }
      }
    }
  }
  return 1;
}

// Rewrites the given pitch in each block of the note, unless onlyEmpty is set; the other pitches,
// and with onlyEmpty the given one too, are filled only where their frequency is 0. Going through
// the pitches in ascending order also completes lists that are too short.
void TQSetFTNoteBendFrequenciesAndAmplitudes(NotesFound* note, int pitch, bool onlyEmpty, double multiplier) {
  if (!note || !TQFTWindowArrays(TQCurrentTrack())) return;
  const BlockRange r = TQFTNoteBlocks(note, 1);
  // Clamped before the cast, as converting a double outside the byte's range is undefined. The
  // fraction is dropped: 0.1 gives 25.5 and so level 25.
  const uint8_t level = static_cast<uint8_t>(std::clamp(multiplier * 255.0, 0.0, 255.0));
  for (int k = 0; k < note->nPitches; ++k)
    for (uint32_t b = r.first; b < r.end; ++b) {
      DetectedFrequencyEntry* e = entry(TQFTDetectedAt(b), k);
      if (!e || !((k == pitch && !onlyEmpty) || e->frequency == 0)) continue;
      e->frequency = clampToEditor(note->pitch[k].frequency);
      e->level = level;
    }
}

// The shift is a natural logarithm: log(2) gives a factor of 2 and takes 220 Hz to 440 Hz. It
// multiplies the present frequency, so repeated calls add up, and it touches only remembered
// blocks, which replaceOriginalBlocks can bring back.
void TQAdjustFTNoteBendFrequencies(NotesFound* note, int pitch, float startTime, float endTime, double logShift) {
  if (!note || !TQFTWindowArrays(TQCurrentTrack())) return;
  const BlockRange r = clampToCopy(TQFTClampToWindow({sampleBlockFromTime(startTime), sampleBlockFromTime(endTime)}));
  const double factor = std::exp(logShift);
  for (uint32_t b = r.first; b < r.end; ++b) {
    DetectedFrequencies* d = TQFTDetectedAt(b);
    if (pitch < 0 || static_cast<uint32_t>(pitch) >= d->nEntries || d->entries[pitch].frequency == 0) continue;
    d->entries[pitch].frequency = clampToEditor(d->entries[pitch].frequency * factor);
  }
}

// Takes back what adjustBlockFrequenciesByBend did to the peaks. Only frequencies return, matched
// by index; amplitudes and flags stay as they are now.
void TQResetFTNoteBlockFrequencies(NotesFound* note, float endTime) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!note || !TQFTWindowArrays(t) || !frequencyBlockCopy.ftOriginalLoudest) return;
  const float end = endTime < 0 ? note->harmonicEndTime : endTime;
  const BlockRange r =
      clampToCopy(TQFTClampToWindow({sampleBlockFromTime(note->harmonicStartTime), sampleBlockFromTime(end)}));
  for (uint32_t b = r.first; b < r.end; ++b) {
    LoudestFrequencies& now = t.ftOriginalLoudest[b - t.ftFirstBlockInMem];
    const LoudestFrequencies& was = frequencyBlockCopy.ftOriginalLoudest[b - frequencyBlockCopy.ftFirstBlockInMem];
    const uint32_t n = std::min(now.nEntries, was.nEntries);
    for (uint32_t i = 0; i < n; ++i) now.entries[i].frequency = was.entries[i].frequency;
  }
}

// Blocks whose list does not reach the pitch add nothing; 50 blocks at level 100 give 5000.
uint32_t TQFTNotePitchAmplitude(const NotesFound* note, int pitch) {
  if (!note || !TQFTWindowArrays(TQCurrentTrack())) return 0;
  const BlockRange r = TQFTNoteBlocks(note, 1);
  uint32_t sum = 0;
  for (uint32_t b = r.first; b < r.end; ++b) {
    const DetectedFrequencies* d = TQFTDetectedAt(b);
    if (pitch >= 0 && static_cast<uint32_t>(pitch) < d->nEntries) sum += d->entries[pitch].level;
  }
  return sum;
}

void TQSetFTNotePitchAmplitudeByte(const NotesFound* note, int pitch, uint8_t value) {
  if (!note || !TQFTWindowArrays(TQCurrentTrack())) return;
  const BlockRange r = clampToCopy(TQFTNoteBlocks(note, 0));
  for (uint32_t b = r.first; b < r.end; ++b)
    if (DetectedFrequencyEntry* e = entry(TQFTDetectedAt(b), pitch)) e->level = value;
}

// Carries a bend of the first pitch over to the original peaks of each block. The ratio is applied
// to the remembered peaks, not the present ones, so calling it again after a further bend does not
// compound: 220 Hz bent to 440 Hz always takes a remembered 500 Hz peak to 1000 Hz.
void adjustBlockFrequenciesByBend(NotesFound* note, float endTime) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!note || note->nPitches == 0 || note->pitch[0].harmonicGroup) return;
  if (!TQFTWindowArrays(t) || !frequencyBlockCopy.ftDetected || !frequencyBlockCopy.ftOriginalLoudest) return;
  const float end = endTime < 0 ? note->harmonicEndTime : endTime;
  const BlockRange r =
      clampToCopy(TQFTClampToWindow({sampleBlockFromTime(note->harmonicStartTime), sampleBlockFromTime(end)}));
  for (uint32_t b = r.first; b < r.end; ++b) {
    const uint32_t w = b - t.ftFirstBlockInMem, c = b - frequencyBlockCopy.ftFirstBlockInMem;
    const DetectedFrequencies& was = frequencyBlockCopy.ftDetected[c];
    const DetectedFrequencies& now = t.ftDetected[w];
    // Without a positive frequency on both sides the logarithms below have no usable value; such a
    // block keeps its peaks.
    if (was.nEntries == 0 || now.nEntries == 0 || !(was.entries[0].frequency > 0) || !(now.entries[0].frequency > 0))
      continue;
    const double ratio = std::exp(std::log(now.entries[0].frequency) - std::log(was.entries[0].frequency));
    LoudestFrequencies& peaks = t.ftOriginalLoudest[w];
    const LoudestFrequencies& before = frequencyBlockCopy.ftOriginalLoudest[c];
    const uint32_t n = std::min(peaks.nEntries, before.nEntries);
    for (uint32_t i = 0; i < n; ++i)
      peaks.entries[i].frequency = static_cast<float>(before.entries[i].frequency * ratio);
  }
}

void TQApplyFunctionToFTNotePitch(uint32_t index, uint8_t pitch,
                                  double (*function)(double, double, double, double, double)) {
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNotes || !TQFTWindowArrays(t)) return;
  NotesFound& note = t.notes[index];
  if (pitch >= note.nPitches) return;
  // Only remembered blocks are changed, so the note's blocks have to be remembered beforehand. The
  // return for an empty range comes before the time selection is touched.
  const BlockRange r = clampToCopy(TQFTNoteBlocks(&note, 0));
  if (r.empty()) return;
  // The function runs over the time selection; one is fitted around the
  // selected notes for the edit when none is set, else the note's span.
  const float oldStart = g_TQSelectedTimeStart, oldEnd = g_TQSelectedTimeEnd;
  const bool oldUsing = g_TQUsingTimeSelection;
  if (g_TQSelectedTimeStart < 0 || g_TQSelectedTimeEnd < 0) Waveview_Calls().selectTQTimeAroundNoteSelection(false);
  double start = g_TQSelectedTimeStart, end = g_TQSelectedTimeEnd;
  if (start < 0 || end < 0) {
    start = note.harmonicStartTime;
    end = note.harmonicEndTime;
  }
  double time = sampleBlockStartTime(r.first, 0u);
  // The time advances in the loop header, so blocks skipped by continue still count and later ones
  // get their true position.
  for (uint32_t b = r.first; b < r.end; ++b, time += t.sampleBlockDuration) {
    DetectedFrequencies* d = TQFTDetectedAt(b);
    if (d->nEntries == 0 || pitch >= d->nEntries || d->entries[pitch].frequency == 0) continue;
    d->entries[pitch].frequency = clampToEditor(function(time - start, end - start, d->entries[pitch].frequency, 0, 0));
  }
  // Put back before the note is measured and written, so the fitted selection does not outlive the
  // edit.
  g_TQSelectedTimeStart = oldStart;
  g_TQSelectedTimeEnd = oldEnd;
  g_TQUsingTimeSelection = oldUsing;
  // The note's own pitch is derived anew from the edited blocks, and kept when nothing is
  // detected. The MIDI pitch follows from that frequency, so it has to come after.
  const float detected = calcDetectedFrequency(r.first, r.end, pitch, 0);
  if (detected > 0) note.pitch[pitch].frequency = detected;
  note.pitch[pitch].midiPitch = getSemitoneFromFrequency(note.pitch[pitch].frequency, 440.0f);
  updateNoteTuning(0, index);
  writeFTBlocksToFile(r.first, r.end);
}
