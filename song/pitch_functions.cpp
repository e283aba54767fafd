// Pitch and phase functions (see pitch_functions.h). Phases are kept as
// 16-bit codes; a running phase offset is carried block by block so that a
// group whose frequencies moved stays continuous against its pre-edit copy.
#include "song/pitch_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/detected_pitch.h"
#include "audio_io/playback.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/progress.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/time_edits.h"
#include "song/view_state.h"
#include "spectrum/note_detection.h"

// Changes the pitch of notes and keeps the phases of their harmonics continuous afterwards. Most
// commands walk the selection through overSelection and either store an effect on the note's first
// harmonic group or edit the note directly. A direct edit of a group detaches the note, moves its
// block frequencies, updates the stored frequency and MIDI pitch, and then calls
// TQRecalcNotePhases with the pre-edit copy. The phase step has to follow the frequency change,
// since it compares new frequencies with old ones and passes the difference on to selected notes
// that follow.
NotesFound* g_TQOriginalNotes = nullptr;
HarmonicGroup** g_TQHarmonicGroupCopies = nullptr;

namespace {

constexpr double kPi = kTQTwoPi / 2;
constexpr double kDefaultVibratoDepth = 0.15;   // semitones
constexpr double kDefaultVibratoRate = 7.0;     // Hz
constexpr double kVibratoCentreDivisor = 3.75;  // the swing's centre sits depth / 3.75 below the note
constexpr double kChainGap = 0.001;             // s: a follower starts within this of the end
constexpr double kChainMaxSemitones = 1.3;
constexpr double kMinShift = 0.01;  // semitones
constexpr uint16_t kMsgPitchProgress = 3413;
constexpr uint16_t kMsgQuantizeProgress = 3380;
constexpr uint32_t kRhythmPitch = 0x4;

// Time shift of a layer, in blocks: layer l samples the harmonic this much later.
double layerShift(int layer) {
  static const double shifts[] = {0, -1.0 / 6, 1.0 / 6, -1.0 / 3, 1.0 / 3, -0.5, 0.5};
  return layer >= 0 && layer < 7 ? shifts[layer] : 0.0;
}

// Brings an angle into the range from 0 up to but not including a full turn. The second loop also
// catches a tiny negative angle that rounding in the first lifts to exactly a full turn.
double wrap(double a) {
  while (a < 0) a += kTQTwoPi;
  while (a >= kTQTwoPi) a -= kTQTwoPi;
  return a;
}

// How much longer the note sounds than it was detected: 0.5 s detected and 1.0 s now gives 2. A
// detected length of zero counts as unscaled.
double durationScaleOf(const NotesFound& n) {
  const double detected = static_cast<double>(n.origEndTime) - n.origStartTime;
  return detected != 0 ? (static_cast<double>(n.harmonicEndTime) - n.harmonicStartTime) / detected : 1.0;
}

bool hasPhase(const HarmonicGroup* g, int h, int32_t b, int layer) {
  return harmonicBlockPhase(g, h, b, layer) != kTQNoPhaseValue;
}

// The lowest of three limits, so that a layer number fits the harmonic, the group and the phase
// offset tables. The harmonic must exist, so callers test its pointer first.
int layersOf(const HarmonicGroup* g, int h) {
  return std::min<int>(harmonicLayers(*g->harmonics[h]), std::min<int>(g->nLayers, kTQPhaseOffsetLayers));
}

// The note's place in the selection, -1 when it is not selected.
int32_t selectionIndex(int32_t note) {
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s)
    if (g_TQSelectedNotes[s].note == note) return static_cast<int32_t>(s);
  return -1;
}

// Moves every phase of a harmonic's layer by an angle; blocks without a
// phase keep none.
void shiftPhases(HarmonicGroup* g, int h, int layer, double by) {
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    const double p = harmonicBlockPhase(g, h, b, layer);
    if (p != kTQNoPhaseValue) setHarmonicBlockPhase(g, h, b, wrap(p + by), layer);
  }
}

bool scoring() { return g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode; }

// Measures the frequency from the edited blocks and keeps the stored one if none is found, then
// derives the MIDI pitch from whichever stands, so that the two agree.
void finishPitchEdit(NotesFound& note, int pitch) {
  const float f = calcDetectedFrequency(&note, pitch, 0);
  if (f > 0) note.pitch[pitch].frequency = f;
  note.pitch[pitch].midiPitch = getSemitoneFromFrequency(note.pitch[pitch].frequency, 440.0f);
}

}  // namespace

double freqFuncAddVibrato(double t, double, double f, double depth, double rate) {
  const double D = depth != 0 ? depth : kDefaultVibratoDepth;
  const double R = rate != 0 ? rate : kDefaultVibratoRate;
  // With the defaults the centre sits 0.04 semitones below the note, so the pitch swings between
  // 0.19 below and 0.11 above it.
  const double s =
      getDoubleSemitoneFromFrequency(f, 440.0) - D / kVibratoCentreDivisor + D * std::sin(kTQTwoPi * R * t);
  return getFrequencyFromDoubleSemitone(s, 440.0);
}

double freqFuncSlideUp(double t, double T, double f, double slope, double) {
  // Without a slope the slide covers 2 semitones over the whole length T: for T = 0.5 that is 4
  // semitones per second, one semitone up at t = 0.25. A length of zero gives no slide.
  const double S = slope != 0 ? slope : (T > 0 ? 2.0 / T : 0.0);
  return getFrequencyFromDoubleSemitone(getDoubleSemitoneFromFrequency(f, 440.0) + S * t, 440.0);
}

double freqFuncSlideDown(double t, double T, double f, double slope, double) {
  const double S = slope != 0 ? slope : (T > 0 ? 2.0 / T : 0.0);
  return getFrequencyFromDoubleSemitone(getDoubleSemitoneFromFrequency(f, 440.0) - S * t, 440.0);
}

// Rebuilds a group's phases from its pre-edit copy. Each phase becomes the copy's phase plus a
// running offset, which grows block by block by the angle the frequency change adds, so the sound
// moves on without steps. With no copy the existing phases are cleared to the no-phase value
// instead. An empty group is left alone.
void TQRecalcNotePhases(HarmonicGroup* group, const HarmonicGroup* source, int32_t note,
                        const NotesFound* noteAsItWas) {
  if (!group || group->endBlock <= group->startBlock) return;
  const TunewrightTrack& t = TQCurrentTrack();
  const double d = t.sampleBlockDuration;
  const NotesFound* n = note >= 0 && static_cast<uint32_t>(note) < t.nNotes ? &t.notes[note] : nullptr;
  // Radians that 1 Hz gains over one block. With blocks of 0.01 s and no stretching, a harmonic
  // raised by 10 Hz runs ahead by a tenth of a turn per block.
  const double k = kTQTwoPi * d * (n ? TQNoteDurationScale(n) : 1.0);
  const int32_t length = group->endBlock - group->startBlock;
  for (int h = 0; h < group->nHarmonics; ++h) {
    if (!group->harmonics[h] || !group->harmonics[h]->phases) continue;
    for (int layer = 0; layer < layersOf(group, h); ++layer) {
      double a = 0;
      // A shifted layer samples the harmonic at another moment, so its offset begins with the part
      // of a block's gain that its time shift covers.
      if (source)
        a = k * (harmonicBlockFreq(group, h, group->startBlock) - harmonicBlockFreq(source, h, source->startBlock)) *
            layerShift(layer);
      for (int32_t i = 0; i < length; ++i) {
        const int32_t b = group->startBlock + i;
        const int32_t bs = source ? source->startBlock + i : 0;
        if (hasPhase(group, h, b, layer)) {
          if (!source) {
            setHarmonicBlockPhase(group, h, b, kTQNoPhaseValue, layer);
          } else {
            const double ps = harmonicBlockPhase(source, h, bs, layer);
            // A source block without a phase leaves the group's phase as it is.
            if (ps != kTQNoPhaseValue) setHarmonicBlockPhase(group, h, b, wrap(ps + a), layer);
          }
        }
        // Advanced after use, so a block gets the gain of the blocks before it, and advanced even
        // where there is no phase, so that later blocks still fit.
        if (source) a = wrap(a + (harmonicBlockFreq(group, h, b) - harmonicBlockFreq(source, h, bs)) * k);
      }
    }
  }
  if (!n || !noteAsItWas || !source) return;
  // This pass is for a changed length: stretching adds turns at an unchanged frequency. Going from
  // scale 1 to 2 with blocks of 0.01 s, a 25 Hz harmonic gains a quarter turn more per block. It
  // starts again from the source phases and so replaces what the first pass wrote.
  const double k2 = kTQTwoPi * d * (durationScaleOf(*n) - durationScaleOf(*noteAsItWas));
  for (int h = 0; h < group->nHarmonics && h < source->nHarmonics; ++h) {
    if (!source->harmonics[h] || !source->harmonics[h]->phases || !group->harmonics[h]) continue;
    for (int layer = 0; layer < layersOf(group, h); ++layer) {
      double a = harmonicBlockFreq(source, h, source->startBlock) * k2 * layerShift(layer);
      for (int32_t i = 0; i < length; ++i) {
        const int32_t bs = source->startBlock + i;
        const double ps = harmonicBlockPhase(source, h, bs, layer);
        if (ps != kTQNoPhaseValue) setHarmonicBlockPhase(group, h, group->startBlock + i, wrap(ps + a), layer);
        a = wrap(a + harmonicBlockFreq(source, h, bs) * k2);
      }
    }
  }
}

// Works on the note's first pitch: rebuilds its phases, measures how far the phase at its end has
// moved, and shifts selected followers by that much so the joins stay as they were. With a table
// in offsets, indexed by place in the selection, layer and harmonic number, the shifts are also
// recorded for when those notes are edited in turn.
void TQRecalcNotePhases(int32_t noteIndex, const HarmonicGroup* source, const NotesFound* noteAsItWas, float* offsets) {
  TunewrightTrack& t = TQCurrentTrack();
  if (noteIndex < 0 || static_cast<uint32_t>(noteIndex) >= t.nNotes) return;
  HarmonicGroup* G = t.notes[noteIndex].nPitches > 0 ? t.notes[noteIndex].pitch[0].harmonicGroup : nullptr;
  if (!G) return;
  TQRecalcNotePhases(G, source, noteIndex, noteAsItWas);
  if (!source || source->endBlock <= source->startBlock) return;

  // The phase jump at the end of the edited note, per harmonic number and layer.
  const NotesFound& note = t.notes[noteIndex];
  const double d = t.sampleBlockDuration;
  const double k0 = kTQTwoPi * d * durationScaleOf(noteAsItWas ? *noteAsItWas : note);
  const double k1 = kTQTwoPi * d * durationScaleOf(note);
  // Indexed by harmonic number, not by position, because a follower may hold its harmonics in
  // other places. An entry left at 0 means no shift.
  double jump[kTQMaxHarmonics + 1][kTQPhaseOffsetLayers] = {};
  const int32_t last = G->endBlock - 1, lastSource = source->endBlock - 1;
  for (int h = 0; h < G->nHarmonics; ++h) {
    const HarmonicMultiple* hm = G->harmonics[h];
    if (!hm || hm->multiple < 1 || hm->multiple > kTQMaxHarmonics) continue;
    for (int layer = 0; layer < layersOf(G, h); ++layer) {
      const double p = harmonicBlockPhase(G, h, last, layer);
      const double ps = harmonicBlockPhase(source, h, lastSource, layer);
      if (p == kTQNoPhaseValue || ps == kTQNoPhaseValue) continue;
      // Both phases are run on over the last block, to where a following note would begin, each
      // with its own frequency and duration scale.
      const double e = wrap(ps + harmonicBlockFreq(source, h, lastSource) * k0);
      const double g = wrap(p + harmonicBlockFreq(G, h, last) * k1);
      double j = g - e;
      // Takes the shorter way round: 0.1 turn against 0.9 turn is a difference of -0.8, which
      // becomes 0.2.
      if (j > kPi) j -= kTQTwoPi;
      if (j < -kPi) j += kTQTwoPi;
      jump[hm->multiple][layer] = j;
    }
  }

  // Carry the jump on into the selected notes that follow without a gap. A
  // note dragged with others is judged as it was before the drag (its
  // pre-edit record and group copy), and its jump is kept in the table.
  auto asItWas = [&](uint32_t j, const NotesFound*& record, const HarmonicGroup*& group) {
    record = &t.notes[j];
    group = record->nPitches > 0 ? record->pitch[0].harmonicGroup : nullptr;
    const int32_t n = offsets ? selectionIndex(static_cast<int32_t>(j)) : -1;
    if (n < 0) return n;
    if (g_TQOriginalNotes) record = &g_TQOriginalNotes[n];
    if (g_TQHarmonicGroupCopies && g_TQHarmonicGroupCopies[n]) group = g_TQHarmonicGroupCopies[n];
    return n;
  };
  const NotesFound* currentRecord = nullptr;
  const HarmonicGroup* currentGroup = nullptr;
  const int32_t edited = asItWas(static_cast<uint32_t>(noteIndex), currentRecord, currentGroup);
  uint32_t current = static_cast<uint32_t>(noteIndex);
  double r = getDoubleSemitoneFromFrequency(harmonicBlockFreq(source, 0, lastSource), 440.0);
  while (true) {
    const float end = currentRecord->harmonicEndTime;
    int32_t chosen = -1;
    double best = 0;
    // The early break below relies on notes being in order of start time. Searching only past the
    // current note makes the chain move forward, so the outer loop ends.
    for (uint32_t j = current + 1; j < t.nNotes; ++j) {
      const NotesFound* follower = nullptr;
      const HarmonicGroup* fg = nullptr;
      asItWas(j, follower, fg);
      if (follower->harmonicStartTime > end + kChainGap) break;
      if (!fg || std::fabs(follower->harmonicStartTime - end) > kChainGap || fg->endBlock <= fg->startBlock) continue;
      const double distance =
          std::fabs(getDoubleSemitoneFromFrequency(harmonicBlockFreq(fg, 0, fg->startBlock), 440.0) - r);
      if (chosen < 0 || distance < best) {
        chosen = static_cast<int32_t>(j);
        best = distance;
      }
    }
    // The nearest follower in pitch decides: if it is not selected the chain stops, and no other
    // candidate is tried.
    if (chosen < 0 || best >= kChainMaxSemitones || selectionIndex(chosen) < 0) break;
    // The live group takes the shift, while the next search uses the record and group that asItWas
    // gives.
    HarmonicGroup* fg = t.notes[chosen].pitch[0].harmonicGroup;
    const int32_t n = asItWas(static_cast<uint32_t>(chosen), currentRecord, currentGroup);
    for (int h = 0; fg && h < fg->nHarmonics; ++h) {
      const HarmonicMultiple* hm = fg->harmonics[h];
      if (!hm || hm->multiple < 1 || hm->multiple > kTQMaxHarmonics) continue;
      for (int layer = 0; layer < layersOf(fg, h); ++layer) {
        const double j = jump[hm->multiple][layer];
        if (j == 0 || !hasPhase(fg, h, fg->startBlock, layer)) continue;
        // Moving a whole layer by one angle moves its end by the same angle, so the jump passes on
        // unchanged to the next follower.
        shiftPhases(fg, h, layer, j);
        if (n >= 0) offsets[phaseOffsetIndex(n, layer, hm->multiple)] += static_cast<float>(j);
      }
    }
    current = static_cast<uint32_t>(chosen);
    if (!currentGroup) break;
    r = getDoubleSemitoneFromFrequency(harmonicBlockFreq(currentGroup, 0, currentGroup->endBlock - 1), 440.0);
  }

  // The edited note itself takes the offsets the table holds for it.
  if (edited < 0) return;
  for (int h = 0; h < G->nHarmonics; ++h) {
    const HarmonicMultiple* hm = G->harmonics[h];
    if (!hm || hm->multiple < 1 || hm->multiple > kTQMaxHarmonics) continue;
    for (int layer = 0; layer < layersOf(G, h); ++layer) {
      const float offset = offsets[phaseOffsetIndex(edited, layer, hm->multiple)];
      if (offset != 0) shiftPhases(G, h, layer, offset);
    }
  }
}

// The preparation releases older copies, so a copy found at the end belongs to this edit. Notes
// without a harmonic group take the frequency-table route, and if the group's change is refused
// the stored pitch stays.
void TQApplyFunctionToNotePitch(uint32_t index, uint8_t pitch, TQPitchFunction function) {
  if (!TQPrepareSingleNoteEdit(index)) return;
  NotesFound& note = TQCurrentTrack().notes[index];
  if (pitch >= note.nPitches) return;
  HarmonicGroup* g = note.pitch[pitch].harmonicGroup;
  if (!g) {
    TQApplyFunctionToFTNotePitch(index, pitch, function);
    return;
  }
  if (!TQApplyFunctionToHarmonicGroupPitch(g, function, TQNoteDurationScale(&note), 0, 1.0, 1)) return;
  finishPitchEdit(note, pitch);
  updateNoteTuning(0, index);
  if (pitch < kTQMaxHarmonicGroupCopies && g_TQHarmonicGroupCopy[pitch])
    TQRecalcNotePhases(static_cast<int32_t>(index), g_TQHarmonicGroupCopy[pitch], nullptr, nullptr);
}

namespace {

// Runs perEntry over each selected note's pitch, with an undo step first.
template <typename PerEntry>
void overSelection(uint16_t message, PerEntry perEntry) {
  if (!TQSetUpForMultiNoteEdit(message, {.storeUndo = true})) return;
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    const TQSelectedNote entry = g_TQSelectedNotes[s];
    if (entry.note >= 0 && static_cast<uint32_t>(entry.note) < t.nNotes)
      perEntry(static_cast<uint32_t>(entry.note), entry.pitch);
    TQMultiNoteEditProgress(s, g_TQnSelectedNotes);
  }
  TQFinishOffMultiNoteEdit(false);
}

HarmonicGroup* firstGroupOf(uint32_t n) {
  NotesFound& note = TQCurrentTrack().notes[n];
  return note.nPitches > 0 ? note.pitch[0].harmonicGroup : nullptr;
}

}  // namespace

void TQAddVibratoToPitch() {
  overSelection(kMsgPitchProgress, [&](uint32_t n, uint8_t) {
    // The effect is given the same depth and rate that freqFuncAddVibrato falls back to.
    if (HarmonicGroup* g = firstGroupOf(n))
      TQAddEffectToHarmonicGroup(g, kTQEffectVibrato, 0, 0.15f, 7.0f);
    else
      TQApplyFunctionToNotePitch(n, 0, freqFuncAddVibrato);
  });
}

void TQSlideUpPitch() {
  overSelection(kMsgPitchProgress, [](uint32_t n, uint8_t pitch) {
    if (HarmonicGroup* g = firstGroupOf(n))
      TQAddEffectToHarmonicGroup(g, kTQEffectSlide, 1, 1.0f, 0);
    else
      TQApplyFunctionToNotePitch(n, pitch, freqFuncSlideUp);
  });
}

void TQSlideDownPitch() {
  overSelection(kMsgPitchProgress, [](uint32_t n, uint8_t pitch) {
    if (HarmonicGroup* g = firstGroupOf(n))
      TQAddEffectToHarmonicGroup(g, kTQEffectSlide, 1, -1.0f, 0);
    else
      TQApplyFunctionToNotePitch(n, pitch, freqFuncSlideDown);
  });
}

void TQQuantizeNotePitch(uint32_t index, uint8_t pitch, bool toNominal, bool keepContour) {
  if (!TQPrepareSingleNoteEdit(index)) return;
  NotesFound& note = TQCurrentTrack().notes[index];
  if (pitch >= note.nPitches || !note.pitch[pitch].harmonicGroup) return;
  const double nominal = getFrequencyFromSemitone(note.pitch[pitch].midiPitch, 440.0f);
  const double f = note.pitch[pitch].frequency;
  // A difference of logarithms stands for a ratio: from 450 Hz to 440 it is about -0.0225, a ratio
  // of 0.978. Without keepContour, or with no stored frequency, it is 0.
  const double shift = keepContour && f > 0 ? std::log(nominal) - std::log(f) : 0.0;
  if (!TQQuantizeHarmonicGroup(note.pitch[pitch].harmonicGroup, toNominal ? static_cast<float>(nominal) : 0.0f, shift,
                               1))
    return;
  note.pitch[pitch].frequency = static_cast<float>(nominal);
  note.pitch[pitch].midiPitch = getSemitoneFromFrequency(note.pitch[pitch].frequency, 440.0f);
  updateNoteTuning(0, index);
  if (pitch < kTQMaxHarmonicGroupCopies && g_TQHarmonicGroupCopy[pitch])
    TQRecalcNotePhases(static_cast<int32_t>(index), g_TQHarmonicGroupCopy[pitch], nullptr, nullptr);
}

void TQFlattenPitch() {
  overSelection(kMsgPitchProgress, [](uint32_t n, uint8_t pitch) {
    if (HarmonicGroup* g = firstGroupOf(n))
      TQAddEffectToHarmonicGroup(g, kTQEffectQuantize, 2, 0, 0);
    else
      TQQuantizeNotePitch(n, pitch, true, false);
  });
}

// Takes no mutex and stores no undo step itself, so both are left to the caller. Percussion notes
// are skipped.
void TQQuantizeAllPitches(bool keepContour) {
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t n = 0; n < t.nNotes; ++n) {
    if (!TQNotePresent(&t.notes[n], -1, -1.0f) || TQNotePercussion(&t.notes[n])) continue;
    for (int p = 0; p < t.notes[n].nPitches; ++p) TQQuantizeNotePitch(n, static_cast<uint8_t>(p), false, keepContour);
    // A dialog opened by the caller follows the notes.
    UpdateProgressDialog(static_cast<int>((n + 1) * 100 / t.nNotes));
  }
}

void TQQuantizePitch(bool mode) {
  overSelection(kMsgQuantizeProgress, [&](uint32_t n, uint8_t) {
    NotesFound& note = TQCurrentTrack().notes[n];
    if (!TQNotePresent(&note, -1, -1.0f) || TQNotePercussion(&note)) return;
    HarmonicGroup* g = firstGroupOf(n);
    if ((g_TQNoteMode & 0x04) || !g)
      TQQuantizeNotePitch(n, 0, false, false);
    else
      TQAddEffectToHarmonicGroup(g, kTQEffectQuantize, mode ? 1 : 0, 0, 0);
  });
}

void TQShiftNotePitch(uint32_t index, int pitch, float semitones, PitchShiftOptions) {
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNotes || pitch < 0 || pitch >= t.notes[index].nPitches) return;
  if (std::fabs(semitones) < kMinShift) return;
  const HarmonicGroup* g0 = t.notes[index].pitch[pitch].harmonicGroup;
  if (g0 && (g0->flags & kTQGroupPercussionNote)) return;
  freeHarmonicGroupCopy();
  // The limits are tested on the whole semitone reached, and only in the direction of the move, so
  // a note already outside the range can still be brought back.
  const double target = std::round(t.notes[index].pitch[pitch].midiPitch + static_cast<double>(semitones));
  if (semitones < 0 && target < getSemitoneFromFrequency(static_cast<float>(g_TQEditor_MinFrequency), 440.0f)) return;
  if (semitones > 0 && target > getSemitoneFromFrequency(static_cast<float>(g_TQEditor_MaxFrequency), 440.0f)) return;

  TQDetachNote(index);
  NotesFound& note = t.notes[index];
  g_TQOriginalNote = note;
  const float old = note.pitch[pitch].frequency;
  note.pitch[pitch].frequency =
      getFrequencyFromFloatSemitone(getFloatSemitoneFromFrequency(old, 440.0f) + semitones, 440.0f);
  note.pitch[pitch].midiPitch = getSemitoneFromFrequency(note.pitch[pitch].frequency, 440.0f);
  rememberOriginalBlocks(&note, note.harmonicStartTime, note.harmonicEndTime);
  // The blocks are to move by the same ratio as the stored frequency: 12 semitones up is ln 2,
  // about 0.693.
  const double logShift = old > 0 ? std::log(note.pitch[pitch].frequency) - std::log(old) : 0.0;
  adjustTQBendFrequencies(&note, pitch, note.harmonicStartTime, note.harmonicEndTime, logShift);
  // Phases are rebuilt against the pre-edit copy; without one they are kept.
  if (pitch < kTQMaxHarmonicGroupCopies && g_TQHarmonicGroupCopy[pitch])
    TQRecalcNotePhases(static_cast<int32_t>(index), g_TQHarmonicGroupCopy[pitch], nullptr, nullptr);
  if (!note.pitch[pitch].harmonicGroup) updateBlocksToDisc(note.harmonicStartTime, note.harmonicEndTime);
  if (scoring()) {
    // Saved first, because after the re-sort the reference may stand for another note.
    const float start = note.startTime, end = note.endTime;
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
    TQRhythm_ProcessNoteChange(start, end, kRhythmPitch);
    if (g_TQnSelectedNotes == 1) PlayTQNote(static_cast<uint32_t>(g_TQSelectedNotes[0].note), false);
  }
}

void TQShiftNoteFormant(uint32_t index, int pitch, float semitones) {
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNotes || pitch < 0 || pitch >= t.notes[index].nPitches) return;
  HarmonicGroup* g = t.notes[index].pitch[pitch].harmonicGroup;
  if (!g || (g->flags & kTQGroupPercussive)) return;
  // Zero means no shift has been set; the product would otherwise stay 0. Shifts multiply, so 12
  // semitones applied twice give a factor of 4.
  if (g->formantShift == 0) g->formantShift = 1.0f;
  g->formantShift *= static_cast<float>(std::pow(2.0, semitones / 12.0));
}

void TQSetStereoPositions(int8_t position) {
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    if (n < 0 || static_cast<uint32_t>(n) >= t.nNotes) continue;
    HarmonicGroup* g = firstGroupOf(static_cast<uint32_t>(n));
    if (!g) continue;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) setHarmonicBlockStereoPosition(g, b, position);
  }
}

// The change is relative, so it goes to the group as an effect instead of being written to each
// block as in TQSetStereoPositions.
void TQAdjustStereoPositions(int8_t change) {
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    if (n < 0 || static_cast<uint32_t>(n) >= t.nNotes) continue;
    if (HarmonicGroup* g = firstGroupOf(static_cast<uint32_t>(n)))
      TQAddEffectToHarmonicGroup(g, kTQEffectStereo, 1, change, 0);
  }
}
