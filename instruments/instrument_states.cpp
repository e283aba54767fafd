// Instrument states, colours, beat importance and resetting of a track.
#include "instruments/instrument_states.h"

#include <algorithm>
#include <cmath>

#include "instruments/characteristics.h"
#include "instruments/instrument_calls.h"
#include "instruments/instrument_table.h"
#include "instruments/mel_filters.h"
#include "instruments/percussion_editing.h"
#include "instruments/skeleton_sections.h"
#include "instruments/timbre.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "rhythm/stage/stage_calls.h"
#include "runtime/keyboard.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// The red parts of this colour and of Faded also set how far dimmedBy can darken a trace, so
// changing them changes more than the flat colour.
const RGBColor kTQInstrumentCol_VeryFaded = RGB(32, 32, 32);
const RGBColor kTQInstrumentCol_Faded = RGB(64, 64, 64);
const RGBColor kTQInstrumentCol_Yellow = RGB(255, 255, 128);
const RGBColor kTQInstrumentCol_LightPurple = RGB(255, 128, 255);
const RGBColor kTQInstrumentCol_LightBlue = RGB(64, 64, 255);
const RGBColor kTQInstrumentCol_Mauve = RGB(128, 128, 255);
const RGBColor kTQInstrumentCol_Blue = RGB(0, 0, 255);
const RGBColor kTQInstrumentCol_LightPink = RGB(255, 176, 176);
const RGBColor kTQInstrumentCol_Orange = RGB(255, 128, 0);
const RGBColor kTQInstrumentCol_LightRed = RGB(255, 64, 64);
const RGBColor kTQInstrumentCol_Red = RGB(255, 0, 0);
const RGBColor kTQInstrumentCol_LightGreen = RGB(128, 255, 128);
const RGBColor kTQInstrumentCol_Green = RGB(0, 128, 0);
const RGBColor kTQInstrumentCol_Percussion = RGB(255, 255, 255);

namespace {

constexpr int kControlKey = 59;
constexpr float kUnidentifiedBeatWeight = 0.1f;

// Gives null for an id beyond the state table or when no valid track is current. The callers take
// null as "not disabled" or as nothing to change, so ids such as 600 need no check of their own.
TQInstrumentState* stateOf(uint32_t id) {
  if (id >= kTQMaxInstrumentStates || g_TQCurrentTrack >= kTQMaxTracks) return nullptr;
  return &TQCurrentTrack().instrumentState[id];
}

// Only the first pitch of a note is looked at; a note without pitches gives null, like a pitch
// without a group.
const HarmonicGroup* firstGroup(const NotesFound& n) { return n.nPitches ? n.pitch[0].harmonicGroup : nullptr; }

float instrumentBeatWeight(uint16_t id) {
  switch (id) {
    case 0:
    case kTQEmptyInstrumentId:
      return kUnidentifiedBeatWeight;
    case 1:
    case 2:
    case 13:
    case 14:
    case 16:
    case 17:
      return 0.5f;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 15:
      return 0.7f;
    case 4:
    case 5:
    case 6:
    case 12:
      return 0.6f;
    case 18:
    case 19:
      return 1.0f;
    case 20:
      return 0.0f;
    default:
      return 0.5f;
  }
}

class InstrumentRhythmCalls final : public IRhythmStageCalls {
 public:
  // The leading :: is needed: without it the name would find this method again and the call would
  // never end.
  float TQNoteInstrumentBeatImportance(uint32_t note) override { return ::TQNoteInstrumentBeatImportance(note); }
};

// An instrument colour dimmed by how sure its instrument is (a score 0 to
// 1), no darker than the colour of "Unset".
RGBColor dimmedBy(RGBColor c, float score) {
  // Scores up to 0.1 count as nothing, and full strength is reached at 0.85: 0.75 * 1.2 *
  // 1.1111112 is 1. A score of 0.5 gives 0.4 * 1.3333, about 0.53.
  const double x = std::max(0.0, static_cast<double>(score) - 0.1);
  // Read from the present colour of id 0, so the floor is 64/255 normally and 32/255 while id 0 is
  // disabled.
  const double floor = GetR(TQColourForInstrumentId(0)) / 255.0;
  const double k = std::min(1.0, std::max(floor, (1.2 * x) * 1.1111112));
  return RGB(static_cast<unsigned>(GetR(c) * k), static_cast<unsigned>(GetG(c) * k),
             static_cast<unsigned>(GetB(c) * k));
}

}  // namespace

bool TQInstrumentIdDisabled(uint32_t id) {
  const TQInstrumentState* s = stateOf(id);
  return s && (s->stateFlags & kTQInstrumentDisabled);
}

void TQEnableInstrument(uint32_t id) {
  if (TQInstrumentState* s = stateOf(id)) s->stateFlags &= ~kTQInstrumentDisabled;
}

void TQDisableInstrument(uint32_t id) {
  if (TQInstrumentState* s = stateOf(id)) s->stateFlags |= kTQInstrumentDisabled;
}

void TQEnableAllInstruments() {
  for (uint32_t id = 0; id < kTQMaxInstrumentStates; ++id) TQEnableInstrument(id);
}

RGBColor TQColourForInstrumentId(uint16_t id) {
  // Comes before the switch so that a disabled instrument loses its own colour, whatever its id.
  if (TQInstrumentIdDisabled(id)) return kTQInstrumentCol_VeryFaded;
  switch (id) {
    case 1:
    case 2:
      return kTQInstrumentCol_Yellow;
    case 3:
      return kTQInstrumentCol_LightPurple;
    case 4:
    case 5:
      return kTQInstrumentCol_LightBlue;
    case 6:
      return kTQInstrumentCol_Mauve;
    case 7:
    case 8:
    case 15:
      return kTQInstrumentCol_Blue;
    case 9:
      return kTQInstrumentCol_LightPink;
    case 10:
      return kTQInstrumentCol_Orange;
    case 11:
      return kTQInstrumentCol_LightRed;
    case 12:
      return kTQInstrumentCol_Red;
    case 13:
    case 16:
      return kTQInstrumentCol_LightGreen;
    case 14:
    case 17:
      return kTQInstrumentCol_Green;
    case 18:
    case 19:
    case 20:
      return kTQInstrumentCol_Percussion;
    case 0:
    case kTQEmptyInstrumentId:
      return kTQInstrumentCol_Faded;
    default:
      return RGB(64, 64, 64);
  }
}

RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup* group) {
  if (!group) return kTQInstrumentCol_Faded;
  const HarmonicGroupInstrumentCandidate& top = group->candidates[0];
  return dimmedBy(TQColourForInstrumentId(top.instrumentId), top.score);
}

// Builds the colour from three measures of one block: red falls as a cosine-weighted sum of log
// mel band energies rises, green grows with the spread of the harmonics around their centre, and
// blue is the share of harmonics 2 to 4 in the amplitude.
RGBColor getNoteColourFromInstrumentCharacteristicsSlice(const HarmonicGroup* group, int32_t block) {
  // The end block is exclusive: a group from 10 to 15 has slices 10 to 14, and the blocks around
  // them come out white.
  if (!group || block < group->startBlock || block >= group->endBlock) return RGB(255, 255, 255);
  if ((group->flags & kTQGroupPercussive) || group->nHarmonics == 0) return RGB(0, 0, 0);
  const TQMelFilters& mel = TQMelFilters::get();
  double E = 0, fa = 0, share = 0;
  double f[kTQMaxHarmonics], a[kTQMaxHarmonics];
  bool counting[kTQMaxHarmonics];
  for (int i = 0; i < group->nHarmonics; ++i) {
    f[i] = harmonicBlockFreq(group, i, block);
    a[i] = harmonicBlockAmp(group, i, block, 0);
    const int m = group->harmonics[i]->multiple;
    // Multiples 1 to 12 count, but above 4000 Hz only the first four do. With a fundamental of
    // 1100 Hz the fourth at 4400 Hz is kept and the fifth at 5500 Hz is dropped.
    counting[i] = m >= 1 && m <= 12 && (f[i] <= 4000 || m <= 4);
    if (!counting[i]) continue;
    E += a[i];
    fa += f[i] * a[i];
    if (m >= 2 && m <= 4) share += a[i];
  }
  // Both returns guard the divisions below: E divides the centre, the share and the spread, and f0
  // scales the spread.
  if (E == 0) return RGB(0, 0, 0);
  const double f0 = f[0];
  if (f0 == 0) return RGB(255, 255, 255);
  const double C = fa / E;
  const double S = share / E;
  // The spread is the amplitude-weighted variance in units of the fundamental. Four equal
  // harmonics of 100 Hz have their centre at 250 Hz and give (2.25 + 0.25 + 0.25 + 2.25) / 4 =
  // 1.25.
  double P = 0;
  for (int i = 0; i < group->nHarmonics; ++i)
    if (counting[i]) P += ((f[i] - C) / f0) * ((f[i] - C) / f0) * a[i] / E;
  double H = 0;
  for (int j = 0; j < 40; ++j) {
    // Starting at 1 keeps the logarithm finite: a band that no harmonic reaches adds log10(1) = 0.
    double Ej = 1;
    for (int i = 0; i < group->nHarmonics; ++i)
      if (counting[i]) Ej += mel.weight(j, f[i]) * a[i];
    H += std::log10(Ej) * mel.cosine[j];
  }
  // Clamped before the cast, since a negative or too large value would not convert to a usable
  // colour byte.
  auto channel = [](double v) { return static_cast<unsigned>(std::clamp(v, 0.0, 255.0)); };
  // Red runs from 255 at H = -35 down to 0 at H = 25, and green is full at a spread of 20, so a
  // spread of 1.25 gives 15.
  return RGB(channel(255 - (H + 35) / 60 * 255), channel(P / 20 * 255), channel(S * 255));
}

RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup* group, int32_t block) {
  if (!group || block < group->startBlock || block >= group->endBlock) return kTQInstrumentCol_Faded;
  // The timbre window identification measures, from this block on.
  const double B = TQCurrentTrack().sampleBlockDuration;
  // The window is 25 ms rounded to whole blocks and at least one: blocks of 5 ms give 5. A track
  // without a block duration is taken to have blocks of 10 ms.
  const int width = std::max(1, static_cast<int>(0.025 / (B > 0 ? B : 0.01) + 0.5));
  TQTempTimbreDesc desc;
  // Near the end of the group the window slides back so that it still fits. A group shorter than
  // the window would then start before its first block and is shown faded instead.
  int at = std::min(block, group->endBlock - width);
  if (at < group->startBlock || !TQCreateTimbreDescFromBlocks(&desc, group, at, width, -1, -1))
    return kTQInstrumentCol_Faded;
  int best = -1;
  const float likeness =
      TQCalcTimbreLikeness(&desc, best, -1, nullptr, nullptr, nullptr, false, nullptr, -1, false);
  // The id stays empty unless the best timbre and its group description both lie within their
  // arrays, so the colour lookup works with nothing learnt yet.
  uint16_t id = kTQEmptyInstrumentId;
  if (best >= 0 && static_cast<uint32_t>(best) < g_TQnTimbreDescs) {
    const uint32_t d = g_TQTimbreDescs[best]->groupDesc;
    if (d < g_TQnTimbreGroupDescs) id = static_cast<uint16_t>(g_TQTimbreGroupDescs[d]->instrumentId);
  }
  return dimmedBy(TQColourForInstrumentId(id), likeness);
}

RGBColor getNoteColourFromInstrumentCharacteristicsNote(const NotesFound* note) {
  const HarmonicGroup* g = note ? firstGroup(*note) : nullptr;
  if (!g) return kTQInstrumentCol_Faded;
  double lo, hi, mean, deviation;
  calcRangeOfAmplitudesForInstrumentCharacteristics(g, lo, hi);
  HarmonicShape shape{};
  InstrumentCharacteristic c[kTQSliceCharacteristicCount] = {};
  // Only these three characteristics are measured; the others, and the shape, are passed on as
  // zeros.
  for (int k : {2, 9, 10}) {
    calcMeanAndStdDeviationOfInstrumentCharacteristic(g, k, mean, deviation, lo, hi, 0);
    c[k] = {static_cast<float>(mean), static_cast<float>(deviation)};
  }
  return getNoteColourFromInstrumentCharacteristics(shape, c);
}

RGBColor HMColourForSkeletonInstrumentId(uint32_t id) {
  // The range is tested before the cast, because 70000 cut to 16 bits would become 4464 and pass
  // for another instrument.
  if (id > 0xFFFF || TQSkeletonInstrumentVolume(static_cast<uint16_t>(id)) == 0) return kTQInstrumentCol_VeryFaded;
  return TQColourForInstrumentId(static_cast<uint16_t>(id));
}

uint8_t TQSkeletonInstrumentVolume(uint16_t skeletonId) {
  // Skeleton id 0 reads its own state directly instead of searching for members.
  if (skeletonId == 0) {
    const TQInstrumentState* s = stateOf(0);
    return s ? s->playbackVolume : 0;
  }
  uint8_t loudest = 0;
  // Ids that belong to another skeleton instrument, have no description or are switched off are
  // skipped. With no member left the volume is 0, which HMColourForSkeletonInstrumentId shows as
  // very faded.
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
    if (TQSkeletonInstrumentId(id) != skeletonId || !TQInstrumentIdDescFor(id) || TQInstrumentIdDisabled(id))
      continue;
    loudest = std::max(loudest, stateOf(id)->playbackVolume);
  }
  return loudest;
}

// The weight of the top candidate is reduced by the third sensitivity byte: instrument 13 with a
// byte of 51 gives 0.5 * (1 - 0.2) = 0.4, and a byte of 255 gives 0 for any instrument. An index
// past the last note weighs 0.
float TQNoteInstrumentBeatImportance(uint32_t noteIndex) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (noteIndex >= t.nNotes) return 0;
  const NotesFound& n = t.notes[noteIndex];
  const HarmonicGroup* g = firstGroup(n);
  // Typed, imported and drawn-in notes have no group: they weigh as an
  // unidentified note does, at the barline search's threshold, so that the
  // search of a notation track still has its onsets.
  if (!g) return kUnidentifiedBeatWeight;
  // An unidentified note of a wave (a wave analysed for two or more notes
  // at once is never identified) falls below the threshold by its
  // sensitivity byte: the doubtful notes then weigh less and are no beat
  // candidates, and the bars follow the clear ones.
  return instrumentBeatWeight(g->candidates[0].instrumentId) * (1.0f - n.sensitivity[2] / 255.0f);
}

void TQResetInstrumentAllocations() {
  TunewrightTrack& t = TQCurrentTrack();
  const HarmonicGroupInstrumentCandidate empty{kTQEmptyInstrumentId, 0, 0, 0.0f};
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    HarmonicGroup* g = t.notes[i].nPitches ? t.notes[i].pitch[0].harmonicGroup : nullptr;
    if (!g) continue;
    // All candidates are emptied, not just the top one, so that no lower-ranked guess outlives the
    // reset.
    for (auto& c : g->candidates) c = empty;
  }
  // The stored count is also held to the size of the section array.
  for (uint32_t s = 0; s < t.nSkeletonSections && s < kTQMaxSkeletonSections; ++s) {
    t.skeletonSections[s].instrument = kTQEmptyInstrumentId;
    t.skeletonSections[s].kind = 0;
    t.skeletonSections[s].kindExtra = 0;
    t.skeletonSections[s].level = 0;
  }
}

void TQSelectNotesWithInstrumentId(uint16_t id) {
  if (!Kbd_KeyDown(kControlKey)) TQClearNoteSelection(false);
  // Notes without an instrument carry the empty id, not 0, so 0 is translated before comparing.
  const uint16_t target = id == 0 ? kTQEmptyInstrumentId : id;
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const HarmonicGroup* g = firstGroup(t.notes[i]);
    if (g && g->candidates[0].instrumentId == target) Waveview_Calls().TQAddNoteSelection(static_cast<int32_t>(i), false);
  }
}

bool TQSlidingInstrument(uint16_t id) {
  const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(id);
  // An id without a description counts as not sliding.
  return d && (d->flags & kTQInstrumentSliding);
}

// The order matters: the undo step is recorded first, then the instrument is enabled, the
// candidates are written and learnt from, and last the notes move to another track, after which
// their indexes here no longer hold.
void TQSetInstrumentAllocationsToSelection(uint16_t id, int quality) {
  TunewrightTrack& t = TQCurrentTrack();
  const uint32_t current = g_TQCurrentTrack;
  // A linear search of the selection; a null selection array counts as nothing selected.
  auto selected = [](uint32_t note) {
    for (uint32_t i = 0; i < g_TQnSelectedNotes && g_TQSelectedNotes; ++i)
      if (g_TQSelectedNotes[i].note == static_cast<int32_t>(note)) return true;
    return false;
  };
  // The undo list takes one range, so it spans the outermost selected notes: with 3 and 7 selected
  // it covers 3 to 7. With nothing selected first stays -1 and no undo step is made.
  int32_t first = -1, last = -1;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (selected(i)) {
      if (first < 0) first = static_cast<int32_t>(i);
      last = static_cast<int32_t>(i);
    }
  IWaveviewCalls& view = Waveview_Calls();
  TQundonoteslist* undo = first >= 0 ? view.initNotesList(current, first, last) : nullptr;
  const uint16_t target = id == 0 ? kTQEmptyInstrumentId : id;
  const bool audioTrack = t.flags & kTQTrackAnalysedAudio;
  int d = Instruments_Calls().TrackWithInstrumentId(target);
  // The move will also change the destination track, so all its notes join the same undo step.
  // Notes of an audio track stay where they are, which makes this unnecessary there.
  if (undo && d >= 0 && static_cast<uint32_t>(d) != current && !audioTrack) {
    const TunewrightTrack& other = tunewrightTracks.track[d];
    for (uint32_t i = 0; i < other.nNotes; ++i) view.addToNotesList(undo, static_cast<uint32_t>(d), static_cast<int32_t>(i));
  }
  if (undo) {
    view.updateTQUndoBuffer(undo);
    view.freeNotesList(undo);
  }
  if (TQInstrumentIdDisabled(target)) TQEnableInstrument(target);
  // Skeleton editing leaves the candidates of the notes alone and learns nothing, but the move
  // below still applies.
  if (!g_TQEditSkeletonMode) {
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      HarmonicGroup* g = t.notes[i].nPitches ? t.notes[i].pitch[0].harmonicGroup : nullptr;
      if (!g || !selected(i)) continue;
      // Only the top candidate is replaced. Its score of 1 marks the choice as certain and gives
      // the note the full colour.
      g->candidates[0].instrumentId = target;
      g->candidates[0].score = 1.0f;
      if (quality >= 0)
        TQAddHarmonicGroupFeaturesToTimbreArray(g, static_cast<uint8_t>(quality), t.notes[i].startTime, nullptr);
    }
    // Runs after the loop so that identification sees the timbres of all selected notes at once;
    // the skeleton sections are then found again from the new ids.
    if (quality >= 0) {
      char16_t title[256];
      UniLoadString(hInst, 4070, title, 256);
      OpenProgressDialog(title);
      UpdateProgressDialog(0);
      TQCalculateInstrumentIdsForNotes(false, false);
      TQFindSkeletonSectionsForNotes();
      CloseProgressDialog();
    }
  }
  if (audioTrack) return;
  // A new track is made only when the lookup found none, with the current track as its source.
  if (d == -1) d = Instruments_Calls().CreateTrackForInstrument(target, current);
  // Nothing moves when the instrument's track is the current one or no track could be had.
  if (d >= 0 && static_cast<uint32_t>(d) != g_TQCurrentTrack)
    Instruments_Calls().MoveSelectedNotesToTrack(static_cast<uint32_t>(d), false, false);
}

void TQInstallInstrumentCalls() {
  // Static, because the rhythm stage is given a pointer that has to stay valid after this function
  // returns.
  static InstrumentRhythmCalls calls;
  RhythmStage_InstallCalls(&calls);
}
