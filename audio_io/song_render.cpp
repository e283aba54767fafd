// Rendering the song for playback (see song_render.h).
#include "audio_io/song_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback.h"
#include "audio_io/playback_copies.h"
#include "audio_io/playback_groups.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/raw_wave.h"
#include "audio_io/synthesis_tables.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_filters.h"
#include "audio_io/work_waves.h"
#include "instruments/instrument_data.h"
#include "instruments/instrument_states.h"
#include "instruments/percussion_editing.h"
#include "instruments/skeleton_sections.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"

namespace {

constexpr double kSelectedBudget = 0.6, kAllBudget = 0.7;  // share of the audio's duration
// Limit on the table sets one live track keeps; once it is reached, notes of a further block
// length are rendered with null tables.
constexpr size_t kMaxCachedTables = 256;
constexpr uint16_t kPlayMajorThird = 0x0100, kPlayMinorThird = 0x0200;
constexpr uint16_t kPercussionId = 20, kDrumsId = 19;
constexpr uint8_t kFullVolume = 255, kOnVolume = 128;
constexpr uint32_t kAllInstruments = kTQMaxInstrumentStates;
// An off-line render longer than this shows the progress dialog.
constexpr double kCurrentTrackProgressSeconds = 5.0, kAllTracksProgressSeconds = 1.0;
constexpr short kMsgRendering = 1709;
constexpr short kMsgIdentifyingInstruments = 4070;
constexpr int kShiftKey = 56;

// A set of crossfade tables for one block length, freed with it.
struct CrossmixSet {
  double* slots[8] = {};
  explicit CrossmixSet(uint32_t n) { createCrossmixTables(n, slots); }
  ~CrossmixSet() { freeCrossmixTables(slots); }
  CrossmixSet(const CrossmixSet&) = delete;
  CrossmixSet& operator=(const CrossmixSet&) = delete;
};

// A negative pitch asks whether any pitch of the note is selected. The selection belongs to the
// current track, so for other tracks the answer is false and a render of the selection takes no
// harmonics from them.
bool pitchSelected(uint32_t track, uint32_t note, int pitch) {
  if (track != g_TQCurrentTrack || !g_TQSelectedNotes) return false;
  for (uint32_t i = 0; i < g_TQnSelectedNotes && i < kTQMaxSelectedNotes; ++i)
    if (g_TQSelectedNotes[i].note == static_cast<int32_t>(note) && (pitch < 0 || g_TQSelectedNotes[i].pitch == pitch))
      return true;
  return false;
}

// The notes of a track by start time (ties keep their index order).
std::vector<uint32_t> noteOrderOf(uint32_t track) {
  const TunewrightTrack& t = tunewrightTracks.track[track];
  std::vector<uint32_t> order(t.nNotes);
  std::iota(order.begin(), order.end(), 0u);
  // The renders stop at the first note that starts past their range, which is correct only while
  // this order is ascending.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return t.notes[a].startTime < t.notes[b].startTime; });
  return order;
}

uint32_t noteStartBlock(const NotesFound& n) { return sampleBlockFromTime(std::max(0.0f, n.startTime)); }
uint32_t noteEndBlock(const NotesFound& n) { return sampleBlockFromTime(std::max(0.0f, n.endTime)); }

// A scale of zero, below zero or NaN falls back to 1, the value at which a note uses its track's
// own crossfade tables instead of tables made for a stretched block.
float scaleOf(const NotesFound& n) {
  const float s = TQNoteDurationScale(&n);
  return s > 0 ? s : 1.0f;
}

// Releases a copy made by createHarmonicGroupForPlayback: first what the group holds, then the
// structure itself. Null is accepted.
void freeCopy(HarmonicGroup* g) {
  if (!g) return;
  deleteHarmonicGroup(g, false, false);
  std::free(g);
}

void shiftGroup(HarmonicGroup* g, int32_t by) {
  g->startBlock += by;
  g->endBlock += by;
}

// The loudest amplitude of harmonic h over the group's blocks, the end block excluded; a group
// without blocks gives 0. The live render ranks harmonics by it, and both renders compare it with
// the audible minimum.
double peakOf(const HarmonicGroup* g, uint32_t h, int track) {
  double peak = 0;
  for (int32_t b = g->startBlock; b < g->endBlock; ++b)
    peak = std::max(peak, harmonicBlockAmpSV(g, h, static_cast<uint32_t>(b), 0, track));
  return peak;
}

// The playback copies of one pitch: the copy itself and, for a group that
// sounds a third higher, a second reworked copy.
std::vector<HarmonicGroup*> copiesOf(HarmonicGroup* group, uint32_t track, uint32_t b, float scale, bool cleanUp,
                                     int noteIndex) {
  std::vector<HarmonicGroup*> out;
  // Either third flag gives two passes, and the second asks for the pitch rework, so such a group
  // yields two copies that sound together. A pass whose copy fails is skipped, so the result may
  // be empty. The caller owns the copies and frees them with freeCopy.
  const int passes = (group->flags & (kPlayMajorThird | kPlayMinorThird)) ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    HarmonicGroup* copy = nullptr;
    if (!createHarmonicGroupForPlayback(group, copy, scale, nullptr, nullptr, static_cast<int>(track),
                                        static_cast<int>(b), kTQUsagePlayback,
                                        {.cleanUp = cleanUp, .reworkPitch = pass == 1}, noteIndex) ||
        !copy)
      continue;
    // The copy's blocks count from the note's start; adding the note's start block places them in
    // the song. Moving the copy leaves the stored group where it was.
    shiftGroup(copy, static_cast<int32_t>(b));
    out.push_back(copy);
  }
  return out;
}

std::vector<uint32_t> tracksToRender(bool currentTrackOnly, bool live) {
  std::vector<uint32_t> tracks;
  const uint32_t n = tunewrightTracks.nTracks;
  if (currentTrackOnly || n == 0) {
    if (n) tracks.push_back(g_TQCurrentTrack);
    return tracks;
  }
  // Live: the selected tracks (all when none is selected); off-line: all.
  const int mode = live ? 1 : 2;
  if (mode == 0) return {g_TQCurrentTrack};
  bool any = false;
  for (uint32_t t = 0; t < n; ++t) any = any || g_TQSelectedTrack[t];
  for (uint32_t t = 0; t < n; ++t)
    if (mode != 1 || !any || g_TQSelectedTrack[t]) tracks.push_back(t);
  return tracks;
}

// Loads samples [s0, s1) of a track's percussion wave; silence when it has
// none.
bool loadSkeleton(uint32_t track, uint32_t s0, uint32_t s1, std::vector<float>& out) {
  // Sized and silenced first, so a missing wave still leaves s1 - s0 samples. The caller checks
  // that s1 lies above s0, without which the unsigned size would wrap.
  out.assign(s1 - s0, 0.0f);
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, kTQSkeletonWaveExt);
  if (!File_Exists(path)) return false;
  return TQLoadWAVSamplesIntoBuffer(path, s0, s1, out.data()) > 0;
}

uint8_t volumeOf(const TunewrightTrack& t, uint32_t id) {
  // 0xFFFF is read as state 0, whose volume is also the background's; any other id past the table
  // is silent.
  if (id == 0xFFFF) id = 0;
  return id < kTQMaxInstrumentStates ? t.instrumentState[id].playbackVolume : 0;
}

// The percussion part of a track over [s0, s1): the background at the
// volume of state 0, each section at its instrument's volume in its band.
void mixSkeleton(uint32_t track, uint32_t s0, uint32_t s1, bool selectedOnly, const std::vector<float>& loaded,
                 std::vector<float>& background) {
  const TunewrightTrack& t = tunewrightTracks.track[track];
  // A render of the selection mutes the percussion unless the skeleton is being edited; the mute
  // acts on the background here and on the section gain below.
  const bool silenced = selectedOnly && !g_TQEditSkeletonMode;
  const float v0 = volumeOf(t, 0) / 255.0f;
  background.resize(loaded.size());
  for (size_t i = 0; i < loaded.size(); ++i) background[i] = silenced ? 0.0f : loaded[i] * v0;
  const double rate = t.waveFormat.samplesPerSec;
  bool processedAny = false;
  // Sections of other instruments come first and those with kPercussionId second, because whether
  // the second kind needs work depends on whether the first pass changed anything.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t k = 0; k < t.nSkeletonSections && k < kTQMaxSkeletonSections; ++k) {
      const TQSkeletonSection& sec = t.skeletonSections[k];
      if ((sec.instrument == kPercussionId) != (pass == 1)) continue;
      // The section's times become samples of the whole song, clipped to the rendered range, with
      // the end rounded to nearest. Both buffers start at s0, so s0 is taken off again when they
      // are indexed.
      const uint32_t a = std::max(static_cast<uint32_t>(std::max(0.0, rate * sec.startTime)), s0);
      const uint32_t b = std::min(static_cast<uint32_t>(std::max(0.0, rate * sec.endTime + 0.5)), s1);
      // The order of the tests matters: b - a is unsigned and would wrap if b lay below a.
      // Sections shorter than one block are left at the background's volume.
      if (b <= a || b - a < t.sampleBlockSize) continue;
      const uint8_t v = volumeOf(t, sec.instrument);
      // The background already carries the section at state 0's volume, so a section with that
      // same volume normally needs no work. The exceptions are audible drums in a render of the
      // selection, and a percussion section once an earlier section has been filtered, since that
      // filtering may have touched its samples.
      const bool process = (selectedOnly && sec.instrument == kDrumsId && v != 0) || (pass == 1 && processedAny) ||
                           v != volumeOf(t, 0);
      if (!process) continue;
      processedAny = true;
      float* range = background.data() + (a - s0);
      TQFilterWave(range, b - a, sec.lowFrequency, sec.highFrequency, false);
      // Taken from the loaded wave and not from the background, which is already scaled by state
      // 0's volume. The section therefore gets its own gain alone: volume 128 gives 128 / 255,
      // about 0.5.
      std::vector<float> band(loaded.begin() + (a - s0), loaded.begin() + (b - s0));
      const float gain = silenced ? 0.0f : v / 255.0f;
      for (float& x : band) x *= gain;
      TQFilterWave(band.data(), b - a, sec.lowFrequency, sec.highFrequency, true);
      for (uint32_t i = 0; i < b - a; ++i) range[i] += band[i];
    }
  }
}

// The live harmonic part of one track: the loudest harmonics first until
// the time budget is spent.
void renderLive(uint32_t track, const std::vector<uint32_t>& order, uint32_t startBlock, uint32_t endBlock,
                uint32_t channels, bool selectedOnly, uint32_t S, double* trackSlots[8], int64_t started,
                double budgetMs, std::vector<float>& out) {
  std::vector<TQPlaybackHarmonics> entries;
  int layers = 0;
  TQCreateOrderedPlaybackGroupsAndHarmonics(track, order, startBlock, endBlock, selectedOnly, entries, layers);
  if (layers == 0) return;
  // The buffers are planar: channel c fills the S samples from c * S on.
  const size_t stride = static_cast<size_t>(channels) * S;
  std::vector<std::vector<float>> buffers(static_cast<size_t>(layers), std::vector<float>(stride, 0.0f));
  std::map<uint32_t, std::unique_ptr<CrossmixSet>> cache;
  const uint32_t N = tunewrightTracks.track[track].sampleBlockSize;
  for (const TQPlaybackHarmonics& e : entries) {
    // Smooths the phases of the copy, not of the stored group, just before this harmonic is
    // synthesised; detached groups keep theirs.
    if (selectedOnly && !(e.copy->flags & kTQGroupDetached)) TQSmoothPhase(e.copy, e.harmonic, static_cast<int>(track));
    double** slots = trackSlots;
    if (e.scale != 1.0f) {
      // Crossfade tables depend on the block length, so stretched notes share a set by that
      // length: 256 samples at scale 1.5 give 256 * 1.5 + 1 = 385.
      const uint32_t n = static_cast<uint32_t>(N * e.scale + 1);
      auto it = cache.find(n);
      if (it == cache.end() && cache.size() < kMaxCachedTables)
        it = cache.emplace(n, std::make_unique<CrossmixSet>(n)).first;
      slots = it != cache.end() ? it->second->slots : nullptr;
    }
    // A harmonic with fewer layers than the track's maximum writes to the first buffers alone and
    // adds nothing to the rest.
    const int hl = harmonicLayers(*e.copy->harmonics[e.harmonic]);
    for (int j = 0; j < hl && j < layers; ++j)
      createHarmonicWave_Turbo(buffers[static_cast<size_t>(j)].data(), e.copy, e.harmonic, track, startBlock, endBlock,
                               e.scale, static_cast<uint32_t>(j), static_cast<uint32_t>(layers), channels,
                               QuietEndBlocks::Played, slots);
    // Checked after the harmonic is rendered, so at least the loudest one of a track is heard even
    // when earlier tracks have used the time: the start time is that of the whole song render. The
    // entries are sorted by peak, so what gets dropped is the quietest.
    if (static_cast<double>(Time_MonotonicMS() - started) >= budgetMs) break;
  }
  // The entries hold the copies, so this has to run after the loop however it ended.
  TQFreeOrderedPlaybackGroups(entries);
  for (size_t i = 0; i < stride; ++i) {
    float sum = 0;
    for (const auto& b : buffers) sum += b[i];
    // The layers are averaged, not summed, so the number of layers does not raise the level.
    out[i] += sum / static_cast<float>(layers);
  }
}

// The off-line harmonic part of one track: every layer a pass over the
// notes, each pitch's playback copy rendered whole.
// The off-line render's progress: the share of the tracks done before this
// one, and whether the user has cancelled with Escape.
struct OfflineProgress {
  bool shown = false;
  bool currentTrackOnly = true;
  // The song render advances trackIndex after each finished track; tracks is at least 1 because it
  // is a divisor.
  uint32_t trackIndex = 0, tracks = 1;
  // renderOffline returns nothing, so this is how the song render learns that it stopped early.
  bool cancelled = false;
  // Every second note: Escape cancels; otherwise the dialog moves on.
  bool step(uint32_t counted, uint32_t noteStart, uint32_t startBlock, uint32_t endBlock, int layer) {
    // Odd counts return at once, so Escape and the dialog are looked at on notes 0, 2, 4 and so
    // on.
    if (counted % 2) return true;
    if (Kbd_EscapePressed()) {
      cancelled = true;
      return false;
    }
    if (shown) {
      const uint32_t span = std::max(1u, endBlock - startBlock);
      // The note's start is widened to signed 64 bits before the subtraction, so a note that
      // begins before the range gives a negative share, raised to 0 below, and not a huge unsigned
      // one. With two tracks, a note halfway through the first layer of the second gives 1 * 100 /
      // 2 + 50 / 2 = 75.
      int percent = static_cast<int>((static_cast<int64_t>(noteStart) - startBlock) * 100 / span) + 100 * layer;
      if (!currentTrackOnly) percent = static_cast<int>(trackIndex * 100 / tracks) + percent / static_cast<int>(tracks);
      UpdateProgressDialog(std::max(0, percent));
    }
    return true;
  }
};

void renderOffline(uint32_t track, const std::vector<uint32_t>& order, uint32_t startBlock, uint32_t endBlock,
                   uint32_t channels, bool selectedOnly, uint32_t S, double* trackSlots[8], bool skeletonLoaded,
                   OfflineProgress& progress, std::vector<float>& out) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  // This first walk over the notes finds how many layers the passes below must make, judging each
  // note in range by its first usable pitch and that pitch's audible harmonics. With none found
  // the track adds nothing and no copies are made.
  int layers = 0;
  for (uint32_t idx : order) {
    const NotesFound& n = t.notes[idx];
    if (!TQNotePresent(&n, static_cast<int>(track), -1) || noteEndBlock(n) < startBlock ||
        noteStartBlock(n) > endBlock)
      continue;
    for (int p = 0; p < n.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
      const HarmonicGroup* g = n.pitch[p].harmonicGroup;
      if (!g || (selectedOnly && !pitchSelected(track, idx, p)) || TQInstrumentPlaybackVolume(g) == 0) continue;
      for (uint32_t h = 0; h < g->nHarmonics; ++h)
        if (g->harmonics[h] && peakOf(g, h, static_cast<int>(track)) >= TQCalcMinAudibleHarmonicAmpSV())
          layers = std::max(layers, harmonicLayers(*g->harmonics[h]));
      break;  // the first pitch with a group decides
    }
  }
  layers = std::min(layers, kTQMaxRenderLayers);
  if (layers == 0) return;
  const size_t stride = static_cast<size_t>(channels) * S;
  std::vector<float> sum(stride, 0.0f), layer(stride);
  std::map<uint32_t, std::unique_ptr<CrossmixSet>> cache;
  const uint32_t N = t.sampleBlockSize;
  for (int j = 0; j < layers; ++j) {
    // One layer buffer is reused by all the passes, so it has to be cleared before each; sum
    // collects the results.
    std::fill(layer.begin(), layer.end(), 0.0f);
    std::set<const HarmonicGroup*> rendered;  // a pitch listed twice plays once
    uint32_t counted = 0;
    for (uint32_t idx : order) {
      const NotesFound& n = t.notes[idx];
      // Asked before the note is filtered, so skipped notes count too and Escape is noticed during
      // long stretches without sound. Returning here leaves out untouched by this track, as the
      // sum is added after the last layer.
      if (!progress.step(counted++, noteStartBlock(n), startBlock, endBlock, j)) return;
      if (!TQNotePresent(&n, static_cast<int>(track), -1)) continue;
      const uint32_t b = noteStartBlock(n);
      // Layers after the first accept notes one block further out at both ends of the range. For
      // layer 0 a note that ends at block 99 is skipped when the range starts at 100; for layer 1
      // it is kept.
      if (noteEndBlock(n) + (j > 0 ? 1u : 0u) < startBlock) continue;
      // Later notes start no earlier than this one, so the walk can end here.
      if (b > endBlock + (j > 0 ? 1u : 0u)) break;
      const float scale = scaleOf(n);
      double** slots = trackSlots;
      if (scale != 1.0f) {
        const uint32_t size = static_cast<uint32_t>(N * scale + 1);
        auto it = cache.find(size);
        if (it == cache.end()) it = cache.emplace(size, std::make_unique<CrossmixSet>(size)).first;
        slots = it->second->slots;
      }
      for (int p = 0; p < n.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
        HarmonicGroup* g = n.pitch[p].harmonicGroup;
        if (!g || rendered.count(g) || (selectedOnly && !pitchSelected(track, idx, p)) ||
            TQInstrumentPlaybackVolume(g) == 0)
          continue;
        // Recorded after the tests above, so a group passed over in one note, for example because
        // that pitch is not selected, can still play through another note that refers to it.
        rendered.insert(g);
        for (HarmonicGroup* copy : copiesOf(g, track, b, scale, selectedOnly, static_cast<int>(idx))) {
          if (copy->endBlock > copy->startBlock) {
            // Each copy starts from zero phases, unlike the chained groups of
            // superimposeWaveWithSelectedHarmonicGroups. The 3 in the call has both fade bits set,
            // as for a group with no neighbour on either side.
            double phases[kTQMaxHarmonics] = {};
            superimposeWaveWithHarmonicGroup(layer.data(), copy, track, startBlock, endBlock, 3, phases, nullptr,
                                             nullptr, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), scale,
                                             static_cast<uint32_t>(j), static_cast<uint32_t>(layers), channels, slots,
                                             {.keepPhasedStart = skeletonLoaded});
          }
          freeCopy(copy);
        }
      }
    }
    for (size_t i = 0; i < stride; ++i) sum[i] += layer[i];
  }
  for (size_t i = 0; i < stride; ++i) out[i] += sum[i] / static_cast<float>(layers);
}

}  // namespace

// Collects the audible harmonics of the notes near the range, loudest first. The layer count is
// raised and not reset, so the caller starts it at 0. The entries own their copies, several
// entries sharing one, and must be handed to TQFreeOrderedPlaybackGroups.
void TQCreateOrderedPlaybackGroupsAndHarmonics(uint32_t track, const std::vector<uint32_t>& noteOrder,
                                               uint32_t startBlock, uint32_t endBlock, bool selectedOnly,
                                               std::vector<TQPlaybackHarmonics>& entries, int& layers) {
  entries.clear();
  TunewrightTrack& t = tunewrightTracks.track[track];
  for (uint32_t idx : noteOrder) {
    if (idx >= t.nNotes || entries.size() >= kTQMaxPlaybackHarmonics) break;
    const NotesFound& n = t.notes[idx];
    if (!TQNotePresent(&n, static_cast<int>(track), -1)) continue;
    // A block of margin on both sides of the range keeps notes that end just before it or start
    // just after it.
    if (noteEndBlock(n) + 1 < startBlock) continue;
    if (selectedOnly && !pitchSelected(track, idx, -1)) continue;
    const uint32_t b = noteStartBlock(n);
    if (b > endBlock + 1) break;
    HarmonicGroup* g = nullptr;
    // The first pitch whose instrument is not muted stands for the whole note here.
    for (int p = 0; p < n.nPitches && p < static_cast<int>(kTQMaxPitchesInChord) && !g; ++p)
      if (n.pitch[p].harmonicGroup && TQInstrumentPlaybackVolume(n.pitch[p].harmonicGroup) != 0)
        g = n.pitch[p].harmonicGroup;
    if (!g) continue;
    const float scale = scaleOf(n);
    for (HarmonicGroup* copy : copiesOf(g, track, b, scale, selectedOnly, static_cast<int>(idx))) {
      bool used = false;
      for (uint32_t h = 0; h < copy->nHarmonics && entries.size() < kTQMaxPlaybackHarmonics; ++h) {
        if (!copy->harmonics[h]) continue;
        const double peak = peakOf(copy, h, static_cast<int>(track));
        if (peak < TQCalcMinAudibleHarmonicAmpSV()) continue;
        entries.push_back({copy, static_cast<uint8_t>(h), scale, static_cast<float>(peak)});
        // Capped here because the live render allocates one buffer per layer.
        layers = std::min(kTQMaxRenderLayers, std::max(layers, harmonicLayers(*copy->harmonics[h])));
        used = true;
      }
      // A copy with no entry would be out of reach of TQFreeOrderedPlaybackGroups, so it is freed
      // at once. This happens when its harmonics are all too quiet or the list is already full.
      if (!used) freeCopy(copy);
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TQPlaybackHarmonics& a, const TQPlaybackHarmonics& b) { return a.peak > b.peak; });
}

void TQFreeOrderedPlaybackGroups(std::vector<TQPlaybackHarmonics>& entries) {
  // A copy appears in one entry per audible harmonic; the set reduces these to one pointer, so
  // that none is freed twice.
  std::set<HarmonicGroup*> copies;
  for (const TQPlaybackHarmonics& e : entries) copies.insert(e.copy);
  for (HarmonicGroup* c : copies) freeCopy(c);
  entries.clear();
}

bool superimposeWaveWithSelectedTQNotes(float* out, uint32_t startBlock, uint32_t endBlock, uint32_t channels,
                                        SongRenderOptions options) {
  const bool selectedOnly = options.selectedOnly, live = options.live, currentTrackOnly = options.currentTrackOnly;
  // With nothing to render the call succeeds and leaves out as it was.
  if (!out || endBlock <= startBlock || tunewrightTracks.nTracks == 0) return true;
  // Taken before the mutex, so in a live render the time spent waiting for it counts against the
  // budget too.
  const int64_t started = Time_MonotonicMS();
  const double d = (endBlock - startBlock) * TQCurrentTrack().sampleBlockDuration;
  // Ten seconds of audio allow 6000 ms for a render of the selection and 7000 ms otherwise, shared
  // by all the tracks. The off-line render does not use it.
  const double budgetMs = d * 1000 * (selectedOnly ? kSelectedBudget : kAllBudget);
  // Held through a pointer because the lock is conditional; it is released when the function
  // returns, by whichever path.
  std::unique_ptr<NTLockGuard> hold;
  if (live) hold = std::make_unique<NTLockGuard>(TQNotesGroupsNoiseMutex);
  const int32_t s0 = playbackSampleFromHarmonicGroupSampleBlock(startBlock, 0, 1.0);
  const int32_t s1 = playbackSampleFromHarmonicGroupSampleBlock(endBlock, 0, 1.0);
  // s0 and s1 are places in the song, used for the percussion wave, while S is a length counted
  // from startBlock. They are rounded separately, so s1 - s0 can differ from S by a sample and the
  // percussion mix below is bounded by both sizes.
  const uint32_t S = static_cast<uint32_t>(std::max(0, playbackSampleFromHarmonicGroupSampleBlock(endBlock, startBlock, 1.0)));
  // All tracks are mixed here and copied to out at the very end, so a cancelled render does not
  // leave a partial result in it.
  std::vector<float> mix(static_cast<size_t>(channels) * S, 0.0f);
  std::vector<float> background(S, 0.0f);
  const std::vector<uint32_t> tracks = tracksToRender(currentTrackOnly, live);
  OfflineProgress progress;
  progress.currentTrackOnly = currentTrackOnly;
  progress.tracks = std::max<uint32_t>(1, static_cast<uint32_t>(tracks.size()));
  if (!live) {
    Hourglass_On();
    ShowStatusBarMessage(kMsgRendering);
    if (d > (currentTrackOnly ? kCurrentTrackProgressSeconds : kAllTracksProgressSeconds)) {
      char16_t title[256];
      Msgs_Lookup(kMsgRendering, title, 256);
      OpenProgressDialog(title);
      progress.shown = true;
    }
  }
  // The off-line render's end, cancelled or not.
  auto finish = [&] {
    if (live) return;
    Hourglass_Off();
    ShowStatusBarMessage(0);
    if (progress.shown) CloseProgressDialog();
  };
  for (uint32_t track : tracks) {
    TunewrightTrack& t = tunewrightTracks.track[track];
    CrossmixSet trackSlots(t.sampleBlockSize);
    const std::vector<uint32_t> order = noteOrderOf(track);
    std::vector<float> loaded;
    // Loaded before the harmonics because the off-line synthesis is told whether percussion
    // accompanies it.
    const bool skeleton = s1 > s0 && loadSkeleton(track, static_cast<uint32_t>(s0), static_cast<uint32_t>(s1), loaded);
    // While the skeleton is edited, the percussion is filtered with the selection's frequencies,
    // elements 2 and 3; a negative element 2 means there is no such band.
    if (skeleton && g_TQEditSkeletonMode && g_TQSkeletonSelection[2] >= 0)
      TQFilterWave(loaded.data(), static_cast<uint32_t>(loaded.size()), g_TQSkeletonSelection[2],
                   g_TQSkeletonSelection[3], true);
    // In skeleton edit mode the harmonics are left out and the percussion is heard alone.
    if (!g_TQEditSkeletonMode) {
      if (live)
        renderLive(track, order, startBlock, endBlock, channels, selectedOnly, S, trackSlots.slots, started, budgetMs,
                   mix);
      else
        renderOffline(track, order, startBlock, endBlock, channels, selectedOnly, S, trackSlots.slots, skeleton,
                      progress, mix);
      if (progress.cancelled) {
        finish();
        return false;
      }
    }
    // Advanced after the harmonics, so progress during a track counts the tracks finished before
    // it.
    ++progress.trackIndex;
    if (skeleton) {
      mixSkeleton(track, static_cast<uint32_t>(s0), static_cast<uint32_t>(s1), selectedOnly, loaded, background);
      // The percussion is mono and goes into all channels alike.
      for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < S && i < background.size(); ++i) mix[static_cast<size_t>(c) * S + i] += background[i];
    }
  }
  std::copy(mix.begin(), mix.end(), out);
  finish();
  return true;
}

int superimposeWaveWithSelectedHarmonicGroups(float* wave, uint32_t bufferFirstBlock, uint32_t bufferEndBlock) {
  HarmonicGroup* store = g_TQDrawInstrumentHarmonicGroups ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  const uint32_t count = g_TQDrawInstrumentHarmonicGroups ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!wave || !store) return 1;
  // The flag marks groups already rendered in this call; marks left from an earlier call would
  // make groups drop out.
  for (uint32_t i = 0; i < count; ++i) store[i].flags &= static_cast<uint16_t>(~kTQGroupMixed);
  auto candidate = [&](uint32_t i) { return !(store[i].flags & kTQGroupMixed) && HarmonicInGroupSelected(&store[i]); };
  auto lastFundamental = [](const HarmonicGroup& g) {
    return g.endBlock > g.startBlock ? harmonicBlockFreq(&g, 0, g.endBlock - 1) : 0.0f;
  };
  for (uint32_t first = 0; first < count; ++first) {
    if (!candidate(first)) continue;
    // Declared outside the loop over the chain, so the same phases go from one group's synthesis
    // to the next; a new chain starts from zero.
    double phases[kTQMaxHarmonics] = {};
    HarmonicGroup* previous = nullptr;
    HarmonicGroup* current = &store[first];
    bool firstOfChain = true;
    while (current) {
      HarmonicGroup* next = nullptr;
      const float f0 = lastFundamental(*current);
      // The next link is a later group in the store that starts exactly where this one ends and
      // whose fundamental differs by less than the lower of the two divided by toneDivisor. If
      // either fundamental is 0 the limit is 0 as well, so a silent edge ends the chain.
      for (uint32_t k = static_cast<uint32_t>(current - store) + 1; k < count && !next; ++k) {
        if (!candidate(k) || store[k].startBlock != current->endBlock) continue;
        const float f1 = harmonicBlockFreq(&store[k], 0, store[k].startBlock);
        if (std::fabs(f1 - f0) < std::min(f0, f1) / toneDivisor) next = &store[k];
      }
      HarmonicGroup* copy = nullptr;
      if (createHarmonicGroupForPlayback(current, copy, 1.0f, previous, next, static_cast<int>(g_TQCurrentTrack), 0,
                                         kTQUsagePlayback, {}, -1) &&
          copy) {
        // Bit 0 is set for the chain's first group and bit 1 for its last: a lone group gets 3, a
        // chain of three gets 1, 0 and 2. The joints inside a chain therefore get no fade bit.
        const uint8_t fade = static_cast<uint8_t>((firstOfChain ? 1 : 0) + (next ? 0 : 2));
        superimposeWaveWithHarmonicGroup(wave, copy, g_TQCurrentTrack, bufferFirstBlock, bufferEndBlock, fade, phases,
                                         previous, next, 0, 0, 1.0f, 0, 1, 1, nullptr, {.selectedOnly = true});
        freeCopy(copy);
      }
      // Marked even if no copy could be made, so the outer loop does not take the group up again
      // as the start of another chain.
      current->flags |= kTQGroupMixed;
      previous = current;
      current = next;
      firstOfChain = false;
    }
  }
  return 1;
}

void TQResetPlaybackInstrumentsStatus() {
  if (tunewrightTracks.nTracks == 0) return;
  for (TQInstrumentState& s : TQCurrentTrack().instrumentState) s.playbackVolume = kFullVolume;
}

void TQPlaybackInstrumentsOnOff(uint32_t id) {
  if (id >= kAllInstruments) return;
  uint8_t& v = TQCurrentTrack().instrumentState[id].playbackVolume;
  // Half volume and above counts as on: 128 turns to 0, while 100 counts as off and turns to 255.
  // The previous volume is not kept.
  v = v >= kOnVolume ? 0 : kFullVolume;
}

void TQPlaybackInstrumentsVolumeChange(uint32_t id, int delta) {
  if (id >= kAllInstruments) return;
  uint8_t& v = TQCurrentTrack().instrumentState[id].playbackVolume;
  // Computed as int and clamped before narrowing: 250 + 20 gives 255, where uint8_t arithmetic
  // would wrap to 14.
  v = static_cast<uint8_t>(std::clamp(static_cast<int>(v) + delta, 0, 255));
}

void TQPlaybackInstrumentsVolumeSet(uint32_t id, uint8_t volume, bool solo, bool toggleRecognition) {
  if (id >= kAllInstruments) return;
  if (toggleRecognition) {
    Waveview_Calls().updateTQUndoBuffer(nullptr);
    // Id 0 is not switched on or off itself, but it still starts the recalculation below, with the
    // first argument true.
    if (id != 0) {
      if (TQInstrumentIdDisabled(id))
        TQEnableInstrument(id);
      else
        TQDisableInstrument(id);
    }
    char16_t title[256];
    Msgs_Lookup(kMsgIdentifyingInstruments, title, 256);
    OpenProgressDialog(title);
    // Skeleton editing or a held shift key skips the notes' identification; the skeleton sections
    // are found again in either case.
    if (!g_TQEditSkeletonMode && !Kbd_KeyDown(kShiftKey)) TQCalculateInstrumentIdsForNotes(id == 0, true);
    TQFindSkeletonSectionsForNotes();
    CloseProgressDialog();
  }
  TQInstrumentState* states = TQCurrentTrack().instrumentState;
  if (!solo) {
    states[id].playbackVolume = volume;
    return;
  }
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  const bool on = volume >= kOnVolume;
  for (uint32_t i = 0; i < kAllInstruments; ++i)
    states[i].playbackVolume = (i == id) == on ? kFullVolume : 0;
}

namespace {

// The rendered samples in the playback format, interleaved by channel.
std::vector<uint8_t> playbackBytes(const float* wave, uint32_t n, uint32_t channels, uint32_t bits) {
  std::vector<uint8_t> out(static_cast<size_t>(n) * channels * (bits / 8));
  size_t at = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      // The render is planar, with n samples per channel, and the file is interleaved: for two
      // channels, frame i takes wave[i] and wave[n + i].
      const float x = wave[static_cast<size_t>(c) * n + i];
      if (bits == 8) {
        // 16-bit levels are scaled to unsigned 8-bit with silence at 128, and the extra half
        // rounds: 0 gives 128, -32768 gives 0, and 32767 would give 256 and is held at 255.
        out[at++] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, x / 256 + 128.5f)));
      } else {
        // Clamped before the cast, because converting a float outside the range of int16_t is
        // undefined.
        const auto v = static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f));
        out[at++] = static_cast<uint8_t>(v & 0xFF);
        out[at++] = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
  return out;
}

// Writes v at file offset at, lowest byte first as RIFF headers need, whatever the byte order of
// the machine.
bool put32(std::FILE* f, long at, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

// Replaces oldCount frames of the work wave, from startSample on, with the rendered ones. The file
// is overwritten in place, so a failure partway through writing can leave it changed; the result
// then is false.
bool updateWaveFile(const float* wave, uint32_t startSample, uint32_t endSample, uint32_t oldCount, bool tempWave) {
  if (!wave || endSample < startSample) return false;
  const uint32_t n = endSample - startSample;
  const uint32_t channels = std::max<uint32_t>(1, g_TQPlaybackFreqWaveInfo.channels);
  const uint32_t bits = g_TQPlaybackFreqWaveInfo.bitsPerSample == 8 ? 8 : 16;
  const uint32_t frameBytes = channels * bits / 8;
  std::vector<uint8_t> data;
  try {
    // Converted before the mutex is taken and the file is opened, so running out of memory leaves
    // the file untouched.
    data = playbackBytes(wave, n, channels, bits);
  } catch (const std::bad_alloc&) {
    Error_Report(0, bits == 8 ? u"Memory could not be allocated to store 8-bit wave data - updateWaveFile (1)"
                              : u"Memory could not be allocated to store 16-bit wave data - updateWaveFile (1b)");
    return false;
  }
  NTLockGuard hold(TQAccessWaveFileMutex);
  const uint32_t owner = TQCurrentTrack().waveOwner == kTQNoWaveOwner ? g_TQCurrentTrack : TQCurrentTrack().waveOwner;
  char16_t path[kPathMax];
  TQWorkWavePath(path, tempWave, owner);
  // From here on every return has to go through encodeTQWaveFile, or the file would stay in its
  // unencoded state.
  unencodeTQWaveFile(tempWave);
  tWAVEIOCB io;
  if (wioFileOpen(&io, path, 0) != kWioOK) {
    encodeTQWaveFile(tempWave);
    return false;
  }
  const uint32_t dataOffset = io.dataOffset, dataBytes = io.dataBytes;
  const uint32_t sizeAt = io.dataSizeOffset, factAt = io.factOffset;
  // The wave reader serves to locate the data and the size fields; the changes themselves go
  // through an ordinary stream opened for update.
  wioFileClose(&io);
  std::FILE* f = std::fopen(Filename_SemiPosixToPosix(path).c_str(), "rb+");
  if (!f) {
    encodeTQWaveFile(tempWave);
    return false;
  }
  const uint64_t at = static_cast<uint64_t>(startSample) * frameBytes;
  uint32_t newBytes = dataBytes;
  std::vector<uint8_t> tail;
  bool ok = true;
  if (tempWave) {
    newBytes = static_cast<uint32_t>(data.size());
  } else if (n != oldCount) {
    // The samples after the replaced ones move with the length.
    const uint64_t tailFrom = std::min<uint64_t>(dataBytes, at + static_cast<uint64_t>(oldCount) * frameBytes);
    // Read before anything is written, since the new data may cover it. With 2-byte frames, 2000
    // data bytes, startSample 100, oldCount 80 and 50 new frames, the tail is bytes 360 to 2000
    // and the new length is 200 + 100 + 1640 = 1940.
    tail.resize(dataBytes - tailFrom);
    ok = std::fseek(f, static_cast<long>(dataOffset + tailFrom), SEEK_SET) == 0 &&
         std::fread(tail.data(), 1, tail.size(), f) == tail.size();
    newBytes = static_cast<uint32_t>(std::min<uint64_t>(at, dataBytes) + data.size() + tail.size());
  }
  // A start past the end of the work wave is pulled back to its end, so the samples are appended
  // without a gap.
  const uint64_t writeAt = tempWave ? at : std::min<uint64_t>(at, dataBytes);
  ok = ok && std::fseek(f, static_cast<long>(dataOffset + writeAt), SEEK_SET) == 0 &&
       std::fwrite(data.data(), 1, data.size(), f) == data.size() &&
       (tail.empty() || std::fwrite(tail.data(), 1, tail.size(), f) == tail.size());
  const bool resized = tempWave || newBytes != dataBytes || writeAt + data.size() > dataBytes;
  if (ok && resized) {
    newBytes = std::max<uint32_t>(newBytes, static_cast<uint32_t>(writeAt + data.size() + tail.size()));
    if (tempWave) newBytes = static_cast<uint32_t>(writeAt + data.size());
    // The RIFF size at offset 4 counts the file without its first 8 bytes. An offset of 0xFFFFFFFF
    // marks a size field the file does not have. The fact field counts frames, hence the division.
    ok = put32(f, 4, dataOffset + newBytes - 8) && (sizeAt == 0xFFFFFFFFu || put32(f, static_cast<long>(sizeAt), newBytes)) &&
         (factAt == 0xFFFFFFFFu || put32(f, static_cast<long>(factAt), newBytes / frameBytes));
  }
  // The close comes first in the expression so that it happens even after an error, and because
  // buffered writes may fail only then.
  ok = std::fclose(f) == 0 && ok;
  if (ok && resized) {
    std::error_code e;
    // Done after the stream is closed, so its last buffered bytes are in the file; shortening cuts
    // off what remains of the older, longer data.
    std::filesystem::resize_file(Filename_SemiPosixToPosix(path), dataOffset + newBytes, e);
    ok = !e;
    // The pointer counts the bytes of the track's work wave, so a temporary wave leaves it alone.
    if (!tempWave) g_TQCurrentWaveFileWritePointer = newBytes;
  }
  encodeTQWaveFile(tempWave);
  return ok;
}

namespace {

// A ramp of a frame of the work wave towards silence: factor 1 keeps it, 0
// silences it (8-bit samples are silent at 128, 16-bit ones at 0).
void scaleFrame(uint8_t* frame, uint32_t channels, uint32_t bits, double factor) {
  for (uint32_t c = 0; c < channels; ++c) {
    if (bits == 8) {
      // Scaled around 128: a sample of 200 at factor 0.5 gives 128 + 36 = 164.
      frame[c] = static_cast<uint8_t>(std::lround(128 + (frame[c] - 128.0) * factor));
    } else {
      uint8_t* b = frame + 2 * c;
      const auto v = static_cast<int16_t>(b[0] | (b[1] << 8));
      const auto w = static_cast<int16_t>(std::lround(v * factor));
      b[0] = static_cast<uint8_t>(w & 0xFF);
      b[1] = static_cast<uint8_t>((w >> 8) & 0xFF);
    }
  }
}

// One channel away from silence is enough to make the frame count as sounding.
bool frameSilent(const uint8_t* frame, uint32_t channels, uint32_t bits) {
  for (uint32_t c = 0; c < channels; ++c)
    if (bits == 8 ? frame[c] != 128 : (frame[2 * c] | frame[2 * c + 1]) != 0) return false;
  return true;
}

}  // namespace

// Works on the joints in the file and on the rendered samples in memory. The frame positions are
// those of the old contents, so it has to run before updateWaveFile moves the tail and writes the
// faded samples.
void preventClicksAtEndsOfWave(float* wave, uint32_t startSample, uint32_t endSample, uint32_t oldCount) {
  const uint32_t channels = std::max<uint32_t>(1, g_TQPlaybackFreqWaveInfo.channels);
  const uint32_t bits = g_TQPlaybackFreqWaveInfo.bitsPerSample == 8 ? 8 : 16;
  const uint32_t frameBytes = channels * bits / 8;
  // Two milliseconds in frames: 44100 Hz gives 88.
  const auto ramp = static_cast<uint32_t>(TQCurrentTrack().waveFormat.samplesPerSec * 0.002);
  if (ramp > 0) {
    NTLockGuard hold(TQAccessWaveFileMutex);
    const uint32_t owner =
        TQCurrentTrack().waveOwner == kTQNoWaveOwner ? g_TQCurrentTrack : TQCurrentTrack().waveOwner;
    char16_t path[kPathMax];
    TQWorkWavePath(path, false, owner);
    unencodeTQWaveFile(false);
    tWAVEIOCB io;
    if (wioFileOpen(&io, path, 0) == kWioOK) {
      const uint32_t dataOffset = io.dataOffset, frames = io.dataBytes / frameBytes;
      wioFileClose(&io);
      if (std::FILE* f = std::fopen(Filename_SemiPosixToPosix(path).c_str(), "rb+")) {
        // The frames on either side of the replaced ones fade to silence at
        // the joint, unless the joint is silent already.
        auto fade = [&](uint32_t first, uint32_t count, bool towardsEnd) {
          std::vector<uint8_t> bytes(static_cast<size_t>(count) * frameBytes);
          if (count == 0 || std::fseek(f, static_cast<long>(dataOffset + first * frameBytes), SEEK_SET) != 0 ||
              std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            return;
          // The joint is the frame that touches the replaced range: the last of the run before it,
          // the first of the run after it.
          const uint8_t* joint = towardsEnd ? &bytes[bytes.size() - frameBytes] : bytes.data();
          if (frameSilent(joint, channels, bits)) return;
          for (uint32_t k = 0; k < count; ++k) {
            // The distance from the joint sets the factor: with 88 frames, the joint itself gets 0
            // and the farthest frame 87 / 88, so the fade meets the untouched samples almost at
            // full level.
            const uint32_t fromJoint = towardsEnd ? count - 1 - k : k;
            scaleFrame(&bytes[static_cast<size_t>(k) * frameBytes], channels, bits,
                       static_cast<double>(fromJoint) / ramp);
          }
          if (std::fseek(f, static_cast<long>(dataOffset + first * frameBytes), SEEK_SET) == 0)
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        };
        // Limited by the frames that exist, so near the start of the wave the run is shorter, and
        // at sample 0 it is empty and fade returns.
        const uint32_t before = std::min(ramp, std::min(startSample, frames));
        fade(std::min(startSample, frames) - before, before, true);
        const uint32_t after = startSample + oldCount;
        if (after < frames) fade(after, std::min(ramp, frames - after), false);
        std::fclose(f);
      }
    }
    encodeTQWaveFile(false);
  }
  // The rendered wave fades in and out over the same length, or half of it.
  if (!wave || endSample <= startSample) return;
  const uint32_t n = endSample - startSample;
  // Half the length at most, so the two fades do not overlap and no sample is scaled twice; a
  // single sample gives m = 0 and stays as it is.
  const uint32_t m = std::min(ramp, n / 2);
  for (uint32_t c = 0; c < channels; ++c) {
    float* w = wave + static_cast<size_t>(c) * n;
    for (uint32_t k = 0; k < m; ++k) {
      // The outermost sample at either end gets 0, and with m = 88 the 45th one in gets 44 / 88 =
      // 0.5.
      const auto factor = static_cast<float>(static_cast<double>(k) / m);
      w[k] *= factor;
      w[n - 1 - k] *= factor;
    }
  }
}
