// Noise groups of the song's tracks: the per-track array, deletion, copies,
// lookup by noise id, the half-semitone band scale, amplitude and loudness
// conversions, selection and time ranges (see noise_groups.h). The arrays are
// fields of the track records (song/song_model.h); their ids come from the
// song-wide counters g_TQNextNoiseGroupId and g_TQNextNoiseUndoId.
#include "song/noise_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// Keeps each track's noise groups packed at the front of a fixed-capacity array, with a separately
// allocated amplitude buffer behind each group. allocateNoiseGroupsMemory has to run before a
// track can hold groups. Deleting by index closes the gap, so indices and pointers into the array
// go stale, while noise ids still find their group. Lookup by id searches across the song's
// tracks, whereas the selection edits work on the current track. Amplitude reads take the group's
// own band and block numbering and subtract its origin before indexing.
constexpr double kReferenceBlockDuration = 0.0058139534667134285;  // s, 1/172 in float
constexpr double kLowestBandHz = 13.75;                            // band 0's lower edge

// The upper limit is the capacity of the track table, not the song's track count, so a slot beyond
// nTracks can also be given memory or cleared.
TunewrightTrack* trackFor(int track) {
  if (track < 0) track = static_cast<int>(g_TQCurrentTrack);
  if (track >= static_cast<int>(kTQMaxTracks)) return nullptr;
  return &tunewrightTracks.track[track];
}

size_t amplitudeCount(const NoiseGroup& g) { return static_cast<size_t>(noiseGroupBandCount(g)) * g.nBlocks; }

// Edges lie half a semitone apart, with 13.75 Hz at band 18. Band 138 gives (69 - 9) / 12 = 5
// octaves above that, 440 Hz; band 0 starts near 8.18 Hz.
float bandEdge(int band) { return static_cast<float>(kLowestBandHz * std::pow(2.0, (band / 2.0 - 9.0) / 12.0)); }

}  // namespace

bool allocateNoiseGroupsMemory(bool reset, int track) {
  TunewrightTrack* t = trackFor(track);
  if (!t) return false;
  // Ids are looked up across tracks, so numbering restarts only when no second track could still
  // hold an id that would be handed out again.
  if (reset && tunewrightTracks.nTracks <= 1) g_TQNextNoiseGroupId = 0;
  if (!t->noiseGroups) {
    // Zeroed memory gives each slot a null amplitude pointer, which deletion can pass to free.
    t->noiseGroups = static_cast<NoiseGroup*>(std::calloc(kTQMaxNoiseGroups, sizeof(NoiseGroup)));
    t->nNoiseGroups = 0;
    return t->noiseGroups != nullptr;
  }
  if (reset) {
    // The buffers must go before the count is cleared, because deleteNoiseBands walks only the
    // first nNoiseGroups entries.
    deleteNoiseBands(track);
    t->nNoiseGroups = 0;
  }
  return true;
}

void deallocateNoiseGroupsMemory(int track) {
  TunewrightTrack* t = trackFor(track);
  if (!t) return;
  // The array holds the pointers to the amplitude buffers, so these are freed before it.
  deleteNoiseBands(track);
  std::free(t->noiseGroups);
  t->noiseGroups = nullptr;
  t->nNoiseGroups = 0;
}

// Frees amplitudes only. The count and the other fields stay, so a caller that wants the groups
// gone must clear the count afterwards.
void deleteNoiseBands(int track) {
  TunewrightTrack* t = trackFor(track);
  if (!t || !t->noiseGroups) return;
  for (uint32_t i = 0; i < t->nNoiseGroups; ++i) deleteNoiseGroup(&t->noiseGroups[i]);
}

// Releases the buffer but not the record, which may lie in a track's array or stand alone. Nulling
// the pointer makes a repeated call harmless.
void deleteNoiseGroup(NoiseGroup* group) {
  if (!group) return;
  std::free(group->amplitudes);
  group->amplitudes = nullptr;
}

void deleteNoiseGroup(int index) {
  TunewrightTrack* t = trackFor(-1);
  if (!t || !t->noiseGroups || index < 0 || static_cast<uint32_t>(index) >= t->nNoiseGroups) return;
  deleteNoiseGroup(&t->noiseGroups[index]);
  // The records move bytewise with their amplitude pointers, so ownership moves along and no
  // samples are copied. Deleting index 0 of 3 shifts two records.
  std::memmove(&t->noiseGroups[index], &t->noiseGroups[index + 1], (t->nNoiseGroups - index - 1) * sizeof(NoiseGroup));
  t->nNoiseGroups--;
  // The vacated slot still repeats the last group's pointer; clearing it leaves that buffer with
  // one owner.
  t->noiseGroups[t->nNoiseGroups] = NoiseGroup{};
}

void TQDeleteSelectedNoiseGroups() {
  TunewrightTrack* t = trackFor(-1);
  if (!t || !t->noiseGroups) return;
  uint32_t i = 0;
  while (i < t->nNoiseGroups) {
    // A deletion slides the next group into position i, so i advances only past a kept group;
    // otherwise the second of two adjacent selected groups would be skipped.
    if (t->noiseGroups[i].selected)
      deleteNoiseGroup(static_cast<int>(i));
    else
      ++i;
  }
}

bool reallocateNoiseGroupMemory(NoiseGroup* group, uint16_t nBlocks) {
  if (!group) return false;
  const int bands = noiseGroupBandCount(*group);
  // The extra element keeps the request above zero bytes, so a null result means failure, and the
  // group is then left as it was. Blocks added by growing start at zero.
  auto* fresh = static_cast<float*>(std::calloc(static_cast<size_t>(bands) * nBlocks + 1, sizeof(float)));
  if (!fresh) return false;
  // Storage runs block by block and the band count is unchanged, so the kept blocks are one
  // leading run that needs no rearranging.
  if (group->amplitudes)
    std::memcpy(fresh, group->amplitudes,
                static_cast<size_t>(bands) * std::min(nBlocks, group->nBlocks) * sizeof(float));
  std::free(group->amplitudes);
  group->amplitudes = fresh;
  group->nBlocks = nBlocks;
  return true;
}

// The destination is overwritten without freeing what it held, so it must not own a buffer on
// entry. The noise id is copied even when a new undo id is taken.
bool makeNoiseGroupCopy(const NoiseGroup* source, NoiseGroup* destination, bool newUndoId) {
  if (!source || !destination) return false;
  *destination = *source;
  // The struct copy shares the source's buffer for a moment. Clearing the pointer here means that
  // a failed allocation leaves no second owner.
  destination->amplitudes = nullptr;
  if (newUndoId) destination->undoId = g_TQNextNoiseUndoId++;
  const size_t n = amplitudeCount(*source);
  if (!source->amplitudes) return true;
  destination->amplitudes = static_cast<float*>(std::malloc((n ? n : 1) * sizeof(float)));
  if (!destination->amplitudes) return false;
  std::memcpy(destination->amplitudes, source->amplitudes, n * sizeof(float));
  return true;
}

NoiseGroup* getNoiseGroupFromNoiseId(int32_t id) {
  // Ids are stored unsigned, so -1 would otherwise match a group carrying 0xFFFFFFFF.
  if (id == -1) return nullptr;
  for (uint32_t tr = 0; tr < tunewrightTracks.nTracks && tr < kTQMaxTracks; ++tr) {
    TunewrightTrack& t = tunewrightTracks.track[tr];
    if (!t.noiseGroups) continue;
    for (uint32_t i = 0; i < t.nNoiseGroups; ++i)
      if (t.noiseGroups[i].noiseId == static_cast<uint32_t>(id)) return &t.noiseGroups[i];
  }
  return nullptr;
}

// The two outputs are written only on a match, so callers must test the result before using them.
bool getNoteAttachedToNoiseId(int32_t id, int track, int* noteIndex, int* pitchIndex) {
  TunewrightTrack* t = trackFor(track);
  if (id < 0 || !t || !t->notes) return false;
  for (uint32_t n = 0; n < t->nNotes; ++n) {
    const NotesFound& note = t->notes[n];
    for (int p = 0; p < note.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p)
      for (uint32_t s = 0; s < kTQNoiseIdsPerPitch; ++s)
        if (note.pitch[p].noiseId[s] == id) {
          *noteIndex = static_cast<int>(n);
          *pitchIndex = p;
          return true;
        }
  }
  return false;
}

void noiseBandFreqRange(int lowBand, int highBand, float* lowHz, float* highHz) {
  *lowHz = bandEdge(lowBand);
  *highHz = bandEdge(highBand);
}

void noiseBandFreqRange(int band, float* lowHz, float* highHz) { noiseBandFreqRange(band, band + 1, lowHz, highHz); }

// Inverts bandEdge but rounds to the nearest edge instead of finding the enclosing band: 440 Hz
// gives 69 semitones and band 138, while 450 Hz gives about 69.39 and band 139.
uint8_t noiseBandFromFreq(float hz) {
  const double s = 12.0 * std::log10(static_cast<double>(hz) * 32.0 / 440.0) / std::log10(2.0) + 9.0;
  // The negated test also catches NaN, which a negative frequency produces. The cap at 127
  // semitones limits the result to 254, within a byte.
  if (!(s >= 0)) return 0;
  return static_cast<uint8_t>(std::lround(std::min(s, 127.0) * 2.0));
}

float noiseBlockAmp(const NoiseGroup* group, int band, int block) {
  if (!group || !group->amplitudes) return 0;
  if (band < group->lowestBand || band >= group->bandEnd) return 0;
  if (block < group->startBlock || block >= group->startBlock + group->nBlocks) return 0;
  const int bands = noiseGroupBandCount(*group);
  // With bands 10 and 11 and start block 4, band 11 at block 5 reads index 1 * 2 + 1 = 3.
  return group->amplitudes[static_cast<size_t>(block - group->startBlock) * bands + (band - group->lowestBand)];
}

// Averages over the full nBlocks, trimmed blocks included. A band outside the group contributes
// zeros.
float getNoiseBandLoudness(const NoiseGroup* group, int band) {
  if (!group || group->nBlocks == 0) return loudnessFromAmplitude(0);
  double sum = 0;
  for (int k = 0; k < group->nBlocks; ++k) sum += noiseBlockAmp(group, band, group->startBlock + k);
  return loudnessFromAmplitude(sum / group->nBlocks);
}

float loudnessFromAmplitude(double amplitude) {
  return static_cast<float>(amplitude * 128.0 / kTQPeakHarmonicGroupAmplitude);
}

// Undoes loudnessFromAmplitude only at the reference block duration; blocks twice as long give
// twice the amplitude for the same loudness.
float amplitudeFromLoudness(double loudness) {
  return static_cast<float>(loudness * (sampleBlockDuration() / kReferenceBlockDuration) *
                            kTQPeakHarmonicGroupAmplitude / 128.0);
}

void TQAddNoiseSelection(int index) {
  TunewrightTrack* t = trackFor(-1);
  if (t && t->noiseGroups && index >= 0 && static_cast<uint32_t>(index) < t->nNoiseGroups)
    t->noiseGroups[index].selected = 1;
}

void TQRemoveNoiseSelection(int index) {
  TunewrightTrack* t = trackFor(-1);
  if (t && t->noiseGroups && index >= 0 && static_cast<uint32_t>(index) < t->nNoiseGroups)
    t->noiseGroups[index].selected = 0;
}

void TQClearNoiseSelection() {
  TunewrightTrack* t = trackFor(-1);
  if (!t || !t->noiseGroups) return;
  for (uint32_t i = 0; i < t->nNoiseGroups; ++i) t->noiseGroups[i].selected = 0;
}

void TQSelectAllNoise() {
  TunewrightTrack* t = trackFor(-1);
  if (!t || !t->noiseGroups) return;
  for (uint32_t i = 0; i < t->nNoiseGroups; ++i) t->noiseGroups[i].selected = 1;
}

int TQNSelectedNoiseGroups() {
  TunewrightTrack* t = trackFor(-1);
  int n = 0;
  if (t && t->noiseGroups)
    for (uint32_t i = 0; i < t->nNoiseGroups; ++i) n += t->noiseGroups[i].selected ? 1 : 0;
  return n;
}

// The result is an index into the current track's array, not a noiseId.
int TQFirstSelectedNoiseId() {
  TunewrightTrack* t = trackFor(-1);
  if (t && t->noiseGroups)
    for (uint32_t i = 0; i < t->nNoiseGroups; ++i)
      if (t->noiseGroups[i].selected) return static_cast<int>(i);
  return -1;
}

// The track argument is ignored: the id is looked up across the song.
bool TQIsSelectedNoiseId(int, int32_t id) {
  if (id < 0) return false;
  const NoiseGroup* g = getNoiseGroupFromNoiseId(id);
  return g && g->selected;
}

bool TQIsSelectedNoiseId_CT(int32_t id) { return TQIsSelectedNoiseId(static_cast<int>(g_TQCurrentTrack), id); }

// The end is the start time of the block after the last. The trims are not taken off.
void TQGetNoiseGroupTimeRange(const NoiseGroup* group, double* start, double* end) {
  *start = sampleBlockStartTime(static_cast<uint32_t>(std::max(0, group->startBlock)), 0u);
  *end = sampleBlockStartTime(static_cast<uint32_t>(std::max(0, group->startBlock + group->nBlocks)), 0u);
  // An attached group's blocks count from its note, so the note's start time is added. The note is
  // sought in the current track only; without a match the times stay unshifted.
  if (group->flags & kTQNoiseRelative) {
    int note = 0, pitch = 0;
    if (getNoteAttachedToNoiseId(static_cast<int32_t>(group->noiseId), -1, &note, &pitch)) {
      const double offset = TQCurrentTrack().notes[note].startTime;
      *start += offset;
      *end += offset;
    }
  }
}

bool TQGetSelectedNoiseRange(double* start, double* end) {
  *start = -1;
  *end = -1;
  TunewrightTrack* t = trackFor(-1);
  if (t && t->noiseGroups)
    for (uint32_t i = 0; i < t->nNoiseGroups; ++i) {
      const NoiseGroup& g = t->noiseGroups[i];
      if (!g.selected || (g.flags & kTQNoiseRelative)) continue;
      double s = 0, e = 0;
      TQGetNoiseGroupTimeRange(&g, &s, &e);
      // A negative value means nothing has been found yet, so the first group sets both ends and
      // later ones can only widen them.
      if (*start < 0 || s < *start) *start = s;
      if (*end < 0 || e > *end) *end = e;
    }
  return *start >= 0 && *end >= 0;
}
