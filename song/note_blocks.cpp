// Note harmonic blocks and pitch bends (see note_blocks.h). Amplitudes and
// phases are kept as 16-bit codes and decoded on every call: an amplitude
// code is amplitude x the track's amplitudeScale / k (k 2 for a percussive
// group), a phase code p x 65535 / 2 pi with 0xFFFF for none.
#include "song/note_blocks.h"

#include <algorithm>
#include <cmath>

#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"

// Reads and writes the per-block values of harmonic groups in two layers: group accessors that
// take a group-relative block, and note-pitch accessors that turn an absolute block into a group
// and relative block through groupAt and pass them on. Reads of frequency, centre, amplitude and
// bins hold a block beyond either end at the nearest one, while phase reads and the direct writes
// accept only blocks inside the group. Amplitude codes depend on the track's amplitudeScale, so a
// value must be read with the scale it was written with. The range functions at the end widen a
// pitch's harmonic blocks by its attached noise groups.
int32_t g_TQEditor_MinFrequency = 33;
int32_t g_TQEditor_MaxFrequency = 2217;

// std::clamp requires the lower bound not to exceed the upper, so the two globals must keep that
// order whenever they change.
float clampToEditorFrequency(float f) {
  return std::clamp(f, static_cast<float>(g_TQEditor_MinFrequency), static_cast<float>(g_TQEditor_MaxFrequency));
}

namespace {

// Passing this test means the harmonic's slot is in range and not null, so callers dereference it
// without a further check.
bool validHarmonic(const HarmonicGroup* g, int harmonic) {
  return g && harmonic >= 0 && harmonic < g->nHarmonics && harmonic < kTQMaxHarmonics && g->harmonics[harmonic];
}

bool inside(const HarmonicGroup* g, int32_t b) { return g && b >= g->startBlock && b < g->endBlock; }

// The end is applied first and the start last, so an empty group yields startBlock and not the
// block before it. Callers rule out empty groups beforehand, as those have no element to index.
int32_t clampInto(const HarmonicGroup* g, int32_t b) {
  if (b >= g->endBlock) b = g->endBlock - 1;
  if (b < g->startBlock) b = g->startBlock;
  return b;
}

const TunewrightTrack* trackOf(int track) {
  if (track < 0) track = static_cast<int>(g_TQCurrentTrack);
  // Unlike the noise groups' lookup, a track at or beyond the song's count is refused here.
  if (track >= static_cast<int>(tunewrightTracks.nTracks) || track >= static_cast<int>(kTQMaxTracks)) return nullptr;
  return &tunewrightTracks.track[track];
}

// The group of a note pitch and the group-relative block of an absolute one.
HarmonicGroup* groupAt(const NotesFound* note, int pitch, uint32_t block, int32_t* relative) {
  HarmonicGroup* group = nullptr;
  if (!note || pitch < 0 || pitch >= note->nPitches) return nullptr;
  *relative = getRelativeBlockAndHarmonicGroup(note, pitch, block, &group);
  return group;
}

}  // namespace

// ---------------------------------------------------------------------------
// Group accessors

float harmonicBlockFreq(const HarmonicGroup* group, int harmonic, int32_t b) {
  // Only the fundamental is stored per block; the other harmonics are computed from it.
  if (!validHarmonic(group, harmonic) || !group->frequency || group->endBlock <= group->startBlock) return 0;
  b = clampInto(group, b);
  const float f0 = group->frequency[b - group->startBlock];
  const HarmonicMultiple* h = group->harmonics[harmonic];
  const int n = h->multiple;
  // A multiple of 0 marks a harmonic placed by its own ratio to the fundamental instead of a whole
  // number.
  if (n == 0) return harmonic == 0 ? f0 : f0 * h->ratio;
  const float B = group->inharmonicity;
  // Stretches upper harmonics and leaves n = 1 alone. With n = 3, f0 = 100 Hz and B = 0.001 the
  // result is 300 * (0.001 * 8 + 1) = 302.4 Hz.
  if (B > 0) return static_cast<float>(n) * f0 * (B * static_cast<float>(n * n - 1) + 1.0f);
  return static_cast<float>(n) * f0;
}

// A write can reach further than the harmonic named. The ratio is one value for the whole group,
// so setting it at one block moves that harmonic in all blocks; for a harmonic with a multiple the
// fundamental changes, and with it the other harmonics at that block.
void setHarmonicBlockFreq(HarmonicGroup* group, int harmonic, int32_t b, float f) {
  if (!validHarmonic(group, harmonic) || !inside(group, b) || !group->frequency) return;
  HarmonicMultiple* h = group->harmonics[harmonic];
  float& f0 = group->frequency[b - group->startBlock];
  if (harmonic == 0)
    f0 = f;
  else if (h->multiple == 0)
    h->ratio = f0 != 0 ? f / f0 : 0.0f;
  else
    f0 = f / h->multiple;
}

float harmonicBlockCentre(const HarmonicGroup* group, int32_t b) {
  if (!group || !group->centre || group->endBlock <= group->startBlock) return 0;
  return group->centre[clampInto(group, b) - group->startBlock];
}

void setHarmonicBlockCentre(HarmonicGroup* group, int32_t b, float value) {
  if (group && group->centre && inside(group, b)) group->centre[b - group->startBlock] = value;
}

void setHarmonicBlockStereoPosition(HarmonicGroup* group, int32_t b, int8_t position) {
  if (group && group->stereoPosition && inside(group, b)) group->stereoPosition[b - group->startBlock] = position;
}

// Divides the code by the track's scale. At a scale of 0.5, code 1000 reads as 2000, or as 4000 in
// a percussive group. The scale test in the condition prevents a division by zero.
double harmonicBlockAmp(const HarmonicGroup* group, int harmonic, int32_t b, int layer, int track) {
  const TunewrightTrack* t = trackOf(track);
  if (!t || !validHarmonic(group, harmonic) || layer < 0 || layer >= group->nLayers ||
      group->endBlock <= group->startBlock || !group->harmonics[harmonic]->amplitudes || !(t->amplitudeScale > 0))
    return 0;
  const uint16_t code =
      group->harmonics[harmonic]->amplitudes[harmonicBlockLayerIndex(group, clampInto(group, b), layer)];
  const double k = (group->flags & kTQGroupPercussive) ? 2.0 : 1.0;
  return k * code / t->amplitudeScale;
}

void setHarmonicBlockAmp(HarmonicGroup* group, int harmonic, int32_t b, double amplitude, int layer, int track) {
  const TunewrightTrack* t = trackOf(track);
  if (!t || !validHarmonic(group, harmonic) || layer < 0 || layer >= group->nLayers || !inside(group, b) ||
      !group->harmonics[harmonic]->amplitudes)
    return;
  // Percussive groups store half the code, which doubles the largest amplitude that fits in 16
  // bits.
  const double k = (group->flags & kTQGroupPercussive) ? 2.0 : 1.0;
  // Clamping has to precede the cast, since converting an out-of-range double to uint16_t is
  // undefined. The cast drops the fraction, so a value can read back slightly lower.
  const double code = std::clamp(amplitude * t->amplitudeScale / k, 0.0, 65535.0);
  group->harmonics[harmonic]->amplitudes[harmonicBlockLayerIndex(group, b, layer)] = static_cast<uint16_t>(code);
}

// The block is not clamped here: outside the group the answer is "no phase", not the phase of the
// nearest block.
double harmonicBlockPhase(const HarmonicGroup* group, int harmonic, int32_t b, int layer) {
  if (!validHarmonic(group, harmonic) || !inside(group, b) || layer < 0 || layer >= group->nLayers ||
      !group->harmonics[harmonic]->phases)
    return kTQNoPhaseValue;
  const uint16_t code = group->harmonics[harmonic]->phases[harmonicBlockLayerIndex(group, b, layer)];
  return code == kTQNoPhase ? kTQNoPhaseValue : code * kTQPhaseDecode;
}

void setHarmonicBlockPhase(HarmonicGroup* group, int harmonic, int32_t b, double phase, int layer) {
  if (!validHarmonic(group, harmonic) || !inside(group, b) || layer < 0 || layer >= group->nLayers ||
      !group->harmonics[harmonic]->phases)
    return;
  uint16_t code = kTQNoPhase;
  // An exact comparison, so callers must pass the constant itself to clear a phase.
  if (phase != kTQNoPhaseValue) {
    // Adding 0.5 before truncating rounds to the nearest code: 1 radian gives 10430.719 and so
    // 10430.
    const double v = std::trunc(phase * kTQPhaseEncode + 0.5);
    // The top is 65534 because 0xFFFF is kept for "no phase". A negative phase becomes 0 and is
    // not wrapped, so angles need to be brought into 0 to 2 pi beforehand.
    code = static_cast<uint16_t>(std::clamp(v, 0.0, 65534.0));
  }
  group->harmonics[harmonic]->phases[harmonicBlockLayerIndex(group, b, layer)] = code;
}

namespace {

uint16_t binAt(const HarmonicGroup* g, int harmonic, int32_t b, bool start) {
  if (!validHarmonic(g, harmonic) || g->endBlock <= g->startBlock) return 0xFFFF;
  const uint16_t* bins = start ? g->harmonics[harmonic]->startWfreq : g->harmonics[harmonic]->endWfreq;
  const uint32_t i = static_cast<uint32_t>(clampInto(g, b) - g->startBlock);
  // The bin arrays have a capacity of their own, so a block inside the group may still have no
  // entry; 0xFFFF reports that.
  if (!bins || i >= g->wfreqCapacity) return 0xFFFF;
  return bins[i];
}

// A block outside the group or beyond the bin capacity is dropped silently.
void setBinAt(HarmonicGroup* g, int harmonic, int32_t b, uint16_t v, bool start) {
  if (!validHarmonic(g, harmonic) || !inside(g, b)) return;
  uint16_t* bins = start ? g->harmonics[harmonic]->startWfreq : g->harmonics[harmonic]->endWfreq;
  const uint32_t i = static_cast<uint32_t>(b - g->startBlock);
  if (bins && i < g->wfreqCapacity) bins[i] = v;
}

}  // namespace

uint16_t harmonicBlockStartwfreq(const HarmonicGroup* g, int harmonic, int32_t b) {
  return binAt(g, harmonic, b, true);
}
uint16_t harmonicBlockEndwfreq(const HarmonicGroup* g, int harmonic, int32_t b) { return binAt(g, harmonic, b, false); }
void setHarmonicBlockStartwfreq(HarmonicGroup* g, int harmonic, int32_t b, uint16_t v) {
  setBinAt(g, harmonic, b, v, true);
}
void setHarmonicBlockEndwfreq(HarmonicGroup* g, int harmonic, int32_t b, uint16_t v) {
  setBinAt(g, harmonic, b, v, false);
}

// Adds or removes whole turns in one step: -7 gets trunc(1.11) + 1 = 2 turns and becomes about
// 5.57. The upper end is inclusive, since -2 pi comes out as 2 pi, whereas 2 pi itself comes out
// as 0.
double TQ2PIAngleRange(double angle) {
  if (angle < 0)
    angle += (std::trunc(angle / -kTQTwoPi) + 1) * kTQTwoPi;
  else if (angle >= kTQTwoPi)
    angle -= std::trunc(angle / kTQTwoPi) * kTQTwoPi;
  // Keeps rounding in the turn arithmetic from leaving a result just outside the range.
  return std::clamp(angle, 0.0, kTQTwoPi);
}

// ---------------------------------------------------------------------------
// Note-pitch accessors

float TQNoteHarmonicBlockFreq(const NotesFound* note, int pitch, int harmonic, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockFreq(g, harmonic, b) : 0.0f;
}

void setTQNoteHarmonicBlockFreq(NotesFound* note, int pitch, int harmonic, uint32_t block, float f) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b)) setHarmonicBlockFreq(g, harmonic, b, f);
}

double TQNoteHarmonicBlockAmp(const NotesFound* note, int pitch, int harmonic, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  // Reads layer 0 alone, while the setter below writes the same amplitude to each layer and so
  // evens out differences between them.
  return g ? harmonicBlockAmp(g, harmonic, b, 0, -1) : 0.0;
}

void setTQNoteHarmonicBlockAmp(NotesFound* note, int pitch, int harmonic, uint32_t block, double amplitude) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b))
    for (int layer = 0; layer < g->nLayers; ++layer) setHarmonicBlockAmp(g, harmonic, b, amplitude, layer, -1);
}

float TQNoteHarmonicBlockCentre(const NotesFound* note, int pitch, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockCentre(g, b) : 0.0f;
}

void setTQNoteHarmonicBlockCentre(NotesFound* note, int pitch, uint32_t block, float value) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b)) setHarmonicBlockCentre(g, b, value);
}

double TQNoteHarmonicBlockTotalAmp(const NotesFound* note, int pitch, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockTotalAmp(g, b, 0) : 0.0;
}

int TQNoteHarmonicBlockAmpSliceIndex(const NotesFound* note, int pitch, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockAmpSliceIndex(g, b) : 0;
}

void setTQNoteHarmonicBlockAmpSliceIndex(NotesFound* note, int pitch, uint32_t block, int index) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b)) setHarmonicBlockAmpSliceIndex(g, b, index);
}

uint16_t TQNoteHarmonicBlockStartwfreq(const NotesFound* note, int pitch, int harmonic, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockStartwfreq(g, harmonic, b) : 0xFFFF;
}

void setTQNoteHarmonicBlockStartwfreq(NotesFound* note, int pitch, int harmonic, uint32_t block, uint16_t v) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b)) setHarmonicBlockStartwfreq(g, harmonic, b, v);
}

uint16_t TQNoteHarmonicBlockEndwfreq(const NotesFound* note, int pitch, int harmonic, uint32_t block) {
  int32_t b = 0;
  const HarmonicGroup* g = groupAt(note, pitch, block, &b);
  return g ? harmonicBlockEndwfreq(g, harmonic, b) : 0xFFFF;
}

void setTQNoteHarmonicBlockEndwfreq(NotesFound* note, int pitch, int harmonic, uint32_t block, uint16_t v) {
  int32_t b = 0;
  if (HarmonicGroup* g = groupAt(note, pitch, block, &b)) setHarmonicBlockEndwfreq(g, harmonic, b, v);
}

// ---------------------------------------------------------------------------
// Block ranges

void getTQNoteHarmonicAndNoiseStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end,
                                                uint32_t* noiseStart, uint32_t* noiseEnd, bool scaled) {
  // The noise range then starts inverted, from the harmonic end to the harmonic start, ready for
  // the minimum and maximum below. Without noise it stays that way. Noise lying wholly after the
  // harmonics is reported from the harmonic end: harmonics 100 to 200 with noise 220 to 230 give a
  // noise range of 200 to 230.
  getTQNoteHarmonicStartAndEndBlocks(note, pitch, start, end, scaled);
  *noiseStart = *end;
  *noiseEnd = *start;
  if (!note || pitch < 0 || pitch >= note->nPitches) return;
  // Attached groups count their blocks from the one holding the note's harmonic start. The scaled
  // flag affects only the harmonic range.
  const int64_t b0 = sampleBlockFromTime(note->harmonicStartTime);
  for (uint32_t i = 0; i < kTQNoiseIdsPerPitch; ++i) {
    const NoiseGroup* g = getNoiseGroupFromNoiseId(note->pitch[pitch].noiseId[i]);
    if (!g) continue;
    // Signed 64-bit arithmetic lets noise begin before the song does, and the cut at 0 must
    // precede the unsigned cast. With b0 = 3, a start of -5 and 10 blocks, the range is 0 to 8.
    const int64_t s = std::max<int64_t>(0, b0 + g->startBlock);
    const int64_t e = std::max<int64_t>(0, b0 + g->startBlock + g->nBlocks);
    *noiseStart = static_cast<uint32_t>(std::min<int64_t>(*noiseStart, s));
    *noiseEnd = static_cast<uint32_t>(std::max<int64_t>(*noiseEnd, e));
  }
}

// Returns one range covering both parts. An inverted noise range, left when there is no noise,
// changes neither end.
void getTQNoteHarmonicAndNoiseStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end,
                                                bool scaled) {
  uint32_t noiseStart = 0, noiseEnd = 0;
  getTQNoteHarmonicAndNoiseStartAndEndBlocks(note, pitch, start, end, &noiseStart, &noiseEnd, scaled);
  *start = std::min(*start, noiseStart);
  *end = std::max(*end, noiseEnd);
}

// ---------------------------------------------------------------------------
// Bend edits

// ---------------------------------------------------------------------------
// Section copy
