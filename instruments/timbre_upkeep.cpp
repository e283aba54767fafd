// timbre_upkeep.cpp - the upkeep of the learnt timbres (see timbre.h):
// counting them, writing a stored timbre into a group's blocks, adapting the
// selected notes to an instrument's timbres or to the timbres of the notes
// on the clipboard, testing every learnt note against the others, and
// learning every stored note again. The learning and likeness themselves
// are timbre.cpp's; the identification of a group is identification.cpp's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harmonics/group_copies.h"
#include "instruments/identification.h"
#include "instruments/instrument_files.h"
#include "instruments/instrument_table.h"
#include "instruments/timbre.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"

namespace {

// Length of the stretch of a note that is matched and rewritten as one unit; the adapting code
// turns it into a number of blocks.
constexpr double kAdaptWindowSeconds = 0.025;
// Room in the private set built for copied notes. The same numbers size the arrays and are handed
// to the set as its limits, so they must stay in step.
constexpr uint32_t kClipboardGroupDescs = 128, kClipboardTimbreDescs = 1024;
// The copied notes are learnt as trusted notes: the likeness search visits
// levels 5 to 1 only, so a note learnt at level 0 would never be found.
constexpr uint8_t kClipboardQuality = 5;
// Stands for no restriction to one instrument. It becomes -1 before the likeness search is called.
constexpr uint16_t kAnyInstrument = 0xFFFF;
constexpr uint32_t kVoiceIds[] = {1, 2};
constexpr const char16_t* kSelfTestFilename = u"InstSelfTest.txt";

bool isVoice(uint32_t id) { return std::find(std::begin(kVoiceIds), std::end(kVoiceIds), id) != std::end(kVoiceIds); }

// Percussive groups are left out of adapting on both sides: they are neither rewritten nor learnt
// from the clipboard.
bool percussive(const HarmonicGroup* g) { return (g->flags & kTQGroupPercussive) != 0; }

// The first group of each distinct selected note of the current track.
std::vector<HarmonicGroup*> selectedGroups() {
  std::vector<HarmonicGroup*> groups;
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; g_TQSelectedNotes && i < g_TQnSelectedNotes; ++i) {
    const int32_t n = g_TQSelectedNotes[i].note;
    // A selection entry can hold a negative index, or one past the track's notes, so both are
    // ruled out before the note is read. A note without pitches has no first group to offer.
    if (n < 0 || static_cast<uint32_t>(n) >= t.nNotes || t.notes[n].nPitches == 0) continue;
    HarmonicGroup* g = t.notes[n].pitch[0].harmonicGroup;
    // Two selection entries may lead to the same group. Listing it once keeps it from being
    // adapted twice, and the order of selection is kept.
    if (g && std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  return groups;
}

// A learnt note's score for its own instrument and for the best other one
// among a group's candidates (up to the first empty one); 0 when absent.
void matchScores(const HarmonicGroupInstrumentCandidate* c, uint32_t own, float* match, float* mismatch) {
  *match = *mismatch = 0;
  // The first candidate of each kind counts and later ones are ignored. With own instrument 9 and
  // candidates 9 (0.8), 11 (0.5), 9 (0.4), match is 0.8 and mismatch 0.5.
  bool haveMatch = false, haveMismatch = false;
  for (int i = 0; i < kTQInstrumentCandidates; ++i) {
    const uint16_t id = c[i].instrumentId;
    if (id == kTQEmptyInstrumentId || id == 0) break;
    if (id == own && !haveMatch) {
      *match = c[i].score;
      haveMatch = true;
    } else if (id != own && !haveMismatch) {
      *mismatch = c[i].score;
      haveMismatch = true;
    }
  }
}

// Appends text formatted like _Uni_sprintf.
template <typename... Args>
void append(std::u16string& out, const char16_t* format, Args... args) {
  char16_t line[512];
  _Uni_sprintf(line, 512, format, args...);
  out += line;
}

}  // namespace

// Counts group descriptions, not the single timbres they hold. A pitch or quality of 0 matches all
// values, while the instrument must always agree.
uint32_t TQCountNTimbreDescs(uint32_t instrument, uint8_t pitch, uint8_t quality) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) {
    const TQTimbreGroupDesc* d = g_TQTimbreGroupDescs[i];
    if (d->instrumentId != instrument) continue;
    if (pitch != 0 && d->pitch != pitch) continue;
    if (quality != 0 && d->quality != quality) continue;
    ++n;
  }
  return n;
}

// Gives the blocks the timbre's proportions while each block keeps its own loudness. A block total
// of 4000 and amplitudes 2, 1, 1 give 2000, 1000 and 1000. The window ends before block + width or
// at the group's end, whichever comes first, and block itself is not changed.
void TQWriteTimbreToBlocks(const TQTimbreDesc* t, HarmonicGroup* group, int& block, int width) {
  if (!t || !group) return;
  const float total = TQTimbreTotalAmp(t);
  if (total == 0) return;
  const int end = std::min(group->endBlock, block + width);
  for (int k = block; k < end; ++k) {
    // Read before the harmonics are written, because each write below changes the block's total. A
    // silent block has nothing to share out and stays as it is.
    const double T = harmonicBlockTotalAmp(group, k, 0);
    if (T == 0) continue;
    for (int j = 0; j < t->nHarmonics && j < kTQTimbreHarmonics; ++j) {
      const int h = TQHarmonicIndexForMultiple(group, j + 1);
      // A multiple for which the group has no harmonic is passed over; its share is not spread
      // over the others.
      if (h < 0) continue;
      setHarmonicBlockAmp(group, h, k, T / total * t->amplitude[j], 0);
      setHarmonicBlockPhase(group, h, k, kTQNoPhaseValue, 0);
    }
  }
}

// Works through each selected group in short windows: a window is described as a timbre, the most
// similar timbre of the set is looked up, and its proportions are written back. A null set means
// the default one, and instrument 0 does nothing.
void TQAdaptSelectionToInstrument(uint16_t instrument, const TQTimbreSet* set) {
  if (instrument == 0) return;
  const int only = instrument == kAnyInstrument ? -1 : instrument;
  TQResetGroupFlags();
  const double B = TQCurrentTrack().sampleBlockDuration;
  // Rounded to the nearest whole block, but at least one, or the loop below would not advance.
  // Blocks of 0.005 s give 5; blocks of 0.1 s give 0 before the lower limit applies.
  const int M = std::max(1, static_cast<int>(kAdaptWindowSeconds / B + 0.5));
  // Holds a set only when it was made here, so the delete at the end never touches the caller's
  // set.
  TQTimbreSet* own = nullptr;
  if (!set) {
    TQFillDefaultTimbreSet(own);
    set = own;
  }
  for (HarmonicGroup* g : selectedGroups()) {
    if (percussive(g)) continue;
    {
      // Held while the group's blocks are read and rewritten. The inner braces release it before
      // the group is identified again.
      NTLockGuard lock(TQNotesGroupsNoiseMutex);
      for (int block = g->startBlock; block < g->endBlock; block += M) {
        TQTempTimbreDesc desc;
        // A copy of the position, like from below, so that a function taking it by reference
        // cannot disturb the loop's step.
        int at = block;
        if (!TQCreateTimbreDescFromBlocks(&desc, g, at, M, -1, -1)) continue;
        int best = -1;
        TQCalcTimbreLikeness(&desc, best, only, nullptr, nullptr, nullptr, true, set, -1, false);
        // With no usable match the window keeps its own amplitudes, and the next window is tried.
        if (best < 0 || static_cast<uint32_t>(best) >= *set->nTimbreDescs) continue;
        int from = block;
        TQWriteTimbreToBlocks(set->timbreDescs[best], g, from, M);
      }
    }
    // Identified again with the timbre it now has.
    TQCalculateInstrumentIdsForGroup(g, -1);
  }
  delete own;
}

// Learns the copied notes into a set of its own, so the shared tables do not grow, then lets the
// selection match any timbre in that set.
void TQAdaptSelectionToClipboardNotes(const NotesFound* clipboard, uint32_t count) {
  if (!clipboard || count == 0) return;
  std::vector<TQTimbreGroupDesc*> groups(kClipboardGroupDescs, nullptr);
  std::vector<TQTimbreDesc*> timbres(kClipboardTimbreDescs, nullptr);
  uint32_t nGroups = 0, nTimbres = 0;
  // The set points at the vectors' storage and at the two counters. The vectors must not be
  // resized while it is in use, and learning raises the counters through these pointers.
  TQTimbreSet set{groups.data(), &nGroups, kClipboardGroupDescs, timbres.data(), &nTimbres, kClipboardTimbreDescs};
  for (uint32_t i = 0; i < count; ++i) {
    const NotesFound& n = clipboard[i];
    for (int p = 0; p < std::min<int>(n.nPitches, kTQMaxPitchesInChord); ++p) {
      const HarmonicGroup* g = n.pitch[p].harmonicGroup;
      if (g && !percussive(g)) TQAddHarmonicGroupFeaturesToTimbreArray(g, kClipboardQuality, n.startTime, &set);
    }
  }
  TQAdaptSelectionToInstrument(kAnyInstrument, &set);
  // The vectors own just the arrays of pointers. What a group description holds is released first,
  // then the description itself.
  for (uint32_t i = 0; i < nGroups; ++i) {
    TQFreeTimbreGroupDesc(groups[i]);
    delete groups[i];
  }
  for (uint32_t i = 0; i < nTimbres; ++i) delete timbres[i];
}

bool TQSelfTestTimbreDescriptions() {
  struct Sums {
    double match = 0, mismatch = 0;
    uint32_t count = 0;
  };
  std::vector<Sums> sums(kTQMaxInstrumentIds);
  for (uint32_t k = 0; k < g_TQnTimbreGroupDescs; ++k) {
    const TQTimbreGroupDesc* d = g_TQTimbreGroupDescs[k];
    if (!d->group || d->instrumentId >= kTQMaxInstrumentIds) continue;
    HarmonicGroupInstrumentCandidate out[kTQInstrumentCandidates];
    // Marked empty beforehand, so that reading the scores stops at slots the identification did
    // not fill.
    for (auto& c : out) c = {kTQEmptyInstrumentId, 0, 0, 0.0f};
    if (!TQIdentifyGroupCandidates(d->group, static_cast<int>(k), out)) continue;
    float match = 0, mismatch = 0;
    matchScores(out, d->instrumentId, &match, &mismatch);
    // A note with no score for its own instrument is left out of both sums and of the count.
    if (match <= 0) continue;
    Sums& s = sums[d->instrumentId];
    s.match += match;
    if (mismatch > 0) s.mismatch += mismatch;
    ++s.count;
  }
  double match = 0, mismatch = 0;
  uint32_t instruments = 0;
  for (const Sums& s : sums)
    if (s.count > 0) {
      match += s.match / s.count;
      mismatch += s.mismatch / s.count;
      ++instruments;
    }
  if (instruments > 0) match /= instruments, mismatch /= instruments;
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

  std::u16string text;
  append(text, u"Number of notes taught: %d\r\n", static_cast<int>(g_TQnTimbreGroupDescs));
  append(text, u"Number of timbre descriptions: %d\r\n\r\n", static_cast<int>(g_TQnTimbreDescs));
  append(text, u"Overall ratio: %.4f\r\nOverall match score: %.3f\r\nOverall mismatch score: %.3f\r\n\r\n",
         ratio(match, mismatch), match, mismatch);
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
    const Sums& s = sums[id];
    if (s.count == 0) continue;
    const TQInstrumentIdDesc* desc = TQInstrumentIdDescFor(id);
    const char16_t* name = desc && desc->name ? desc->name : u"";
    const double m = s.match / s.count, mm = s.mismatch / s.count;
    append(text, u"%s\r\n-\r\nRatio: %.4f\r\nMatch score: %.3f\r\nMismatch score: %.3f\r\n\r\n", name, ratio(m, mm), m,
           mm);
  }
  char16_t path[kPathMax];
  MakeMusicPagesFileName(path, kSelfTestFilename);
  return TQWriteFileViaTemporary(path, [&text](FILE* f) {
    for (const char16_t unit : text)
      if (File_Write16(f, unit) != 0) return false;
    return true;
  });
}

// Learns from copies, because freeing the tables would take the stored groups with it. A note
// whose group is missing or cannot be copied is not learnt again.
void TQRegenerateTimbreDescriptions() {
  // The stored notes, each with a copy of its group, before the tables go.
  struct Stored {
    HarmonicGroup* group;
    uint32_t instrumentId;
    uint8_t quality;
    float sourceTime;
  };
  std::vector<Stored> stored;
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) {
    const TQTimbreGroupDesc* d = g_TQTimbreGroupDescs[i];
    HarmonicGroup* copy = nullptr;
    if (d->group && makeHarmonicGroupCopy(d->group, &copy, false) && copy)
      stored.push_back({copy, d->instrumentId, d->quality, d->sourceTime});
  }
  TQFreeTimbreTables();
  // Notes go in from quality 5 down to 1, and within one quality the voice instruments come last.
  // A note of quality 0 is passed over.
  for (int quality = 5; quality >= 1; --quality)
    for (const bool voice : {false, true})
      for (Stored& s : stored) {
        if (s.quality != quality || isVoice(s.instrumentId) != voice) continue;
        // Learning takes the instrument from the group's first candidate, which in the copy may
        // name another one, so the stored id is put there first.
        s.group->candidates[0].instrumentId = static_cast<uint16_t>(s.instrumentId);
        TQAddHarmonicGroupFeaturesToTimbreArray(s.group, s.quality, s.sourceTime, nullptr);
      }
  for (Stored& s : stored) {
    // The copies still belong to this function after learning. A temporary description lets them
    // be freed the same way as the groups in the tables.
    TQTimbreGroupDesc holder{};
    holder.group = s.group;
    TQFreeTimbreGroupDesc(&holder);
  }
  TQSelfTestTimbreDescriptions();
}
