// undo_ring.cpp - the song's undo ring (see undo_ring.h): notes lists, the
// note-detail file, storing and showing steps, and the generations of the
// tracks' work files.
#include "waveview/undo_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "harmonics/group_records.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/byte_reader.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/graphics/sprites.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "song/bars.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/project_file.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"

// Keeps the song's undo steps in a ring of slots, each a record in memory plus a snapshot file and
// a note-detail file. An edit stores the state before it, with a list of the notes it will change;
// undo stores the present state as well, so that redo can return to it, then shows the earlier
// slot. Showing a slot reloads the snapshot, reattaches harmonic and noise groups still in memory
// by undo id, and takes the listed notes' groups from the detail file. Audio work files are copied
// only when they are about to change, under a generation number that steps refer to.
TQUndoRing TQUndo = {0, 0, 0};

namespace {

constexpr int64_t kTQUndoMinFreeDisc = 20971520;    // bytes (20 MiB): below it the ring is emptied
constexpr int64_t kTQUndoWarnFreeDisc = 104857600;  // bytes (100 MiB): below it every store warns
constexpr size_t kTQUndoStatusNotes = 16;           // a list this long shows a status text
constexpr uint32_t kNoUndoId = 0xFFFFFFFFu;
constexpr const char16_t* kUndoFolderName = u"TQUndo";
constexpr int kWaveviewAnalysedAudioButton = 4136;  // toolbar button dimmed for a track without audio

// A step's record in memory.
struct TQUndoStep {
  // The selection is held as copies, since the global arrays go on changing after the step is
  // stored.
  std::vector<TQSelectedNote> selectedNotes;
  std::vector<int32_t> selectedBarlines;
  float timeStart, timeEnd;
  bool usingTimeSelection, selectedInstrument, selectedKeySignature;
  float hScroll;
  int32_t vScroll, notationVScroll;
  float timeZoom;
  uint32_t nTracks;
  uint32_t sampleBlocks[kTQMaxTracks];    // each track's block count
  // A step names the state of the audio files by number instead of holding copies, so steps
  // between which the audio did not change share one set.
  uint32_t workGeneration[kTQMaxTracks];  // each track's work-file generation
  uint32_t writePointer;
  uint32_t currentTrack;
  // These three modes are recorded with the step, but restoreView leaves the user's present modes
  // in place.
  uint32_t playbackMode, noteMode, scaleMode;
  float sensitivity;
  bool editSkeletonMode;
};
// Indexed by slot number, like the two files of the slot; a record and its files belong together.
TQUndoStep g_steps[kTQUndoSlots];

// Work-file generations: the one each track's files are now, the next one
// to hand out, and the kept copies (generation to the mask of the work
// files that existed, bit i for kTQTrackWorkFileExts[i]).
uint32_t g_generation[kTQMaxTracks];
// Zero means that no generations have been handed out yet, so valid numbers start at 1.
uint32_t g_nextGeneration = 0;
std::map<uint32_t, uint8_t> g_keptGenerations;
// The clean-up in makeUndoFolder runs once in the life of the process.
bool g_endedCopiesRemoved = false;

int32_t forward(int32_t slot) { return slot + 1 == kTQUndoSlots ? 0 : slot + 1; }
int32_t back(int32_t slot) { return slot == 0 ? kTQUndoSlots - 1 : slot - 1; }
// Counts the steps forward from one slot to another around the ring. In a ring of 8, from slot 6
// to slot 1 is 1 - 6 + 8 = 3.
int32_t distance(int32_t from, int32_t to) { return to - from < 0 ? to - from + kTQUndoSlots : to - from; }

// Appends the slot as four hex digits: slot 26 with the prefix Undo ends in Undo001a.
std::u16string slotName(int32_t slot, const char16_t* prefix) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string path = TQUndoFolderPath() + u":" + prefix;
  for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(slot >> shift) & 15];
  return path;
}

// All 32 bits of the generation go into the name, eight hex digits, so two generations cannot
// share a file.
std::u16string keptWorkFilePath(uint32_t generation, int ext) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string path = TQUndoFolderPath() + u":Work";
  for (int shift = 28; shift >= 0; shift -= 4) path += kHex[(generation >> shift) & 15];
  return path + u"." + kTQTrackWorkFileExts[ext];
}

std::u16string workFilePath(uint32_t track, int ext) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, kTQTrackWorkFileExts[ext]);
  return path;
}

bool makeUndoFolder() {
  if (!g_endedCopiesRemoved) {
    RemoveEndedCopiesFolders(kUndoFolderName);
    g_endedCopiesRemoved = true;
  }
  return MakeProcessFolder(kUndoFolderName);
}

// Each track gets a generation of its own the first time one is asked for.
void ensureGenerations() {
  if (g_nextGeneration != 0) return;
  g_nextGeneration = 1;
  for (uint32_t& g : g_generation) g = g_nextGeneration++;
}

// The generations the held steps refer to.
std::set<uint32_t> heldGenerations() {
  std::set<uint32_t> held;
  for (int32_t i = 0, slot = TQUndo.oldest; i < TQUndo.count; ++i, slot = forward(slot))
    for (uint32_t t = 0; t < g_steps[slot].nTracks; ++t) held.insert(g_steps[slot].workGeneration[t]);
  return held;
}

// Copies a track's work files under a generation number. A generation already kept is not copied
// again, since its content does not change once it has been numbered.
void keepWorkFiles(uint32_t track, uint32_t generation) {
  if (g_keptGenerations.count(generation) || !makeUndoFolder()) return;
  uint8_t mask = 0;
  for (int e = 0; e < 6; ++e) {
    const std::u16string from = workFilePath(track, e);
    if (!File_Exists(from.c_str())) continue;
    // File_Copy returns null on success. The bit stands for a file that was there and was copied,
    // so putBackWorkFiles can tell a file that did not exist in that generation from one to
    // restore.
    if (File_Copy(from.c_str(), keptWorkFilePath(generation, e).c_str()) == nullptr) mask |= 1u << e;
  }
  g_keptGenerations[generation] = mask;
}

// Makes a track's work files those of a kept generation and gives the track that number. A
// generation without kept copies changes nothing.
void putBackWorkFiles(uint32_t track, uint32_t generation) {
  const auto kept = g_keptGenerations.find(generation);
  if (kept == g_keptGenerations.end()) return;
  for (int e = 0; e < 6; ++e) {
    const std::u16string to = workFilePath(track, e);
    // Deleted even when no copy follows: a work file created after that generation has to
    // disappear again.
    if (File_Exists(to.c_str())) File_Delete(to.c_str());
    if (kept->second & (1u << e)) File_Copy(keptWorkFilePath(generation, e).c_str(), to.c_str());
  }
  g_generation[track] = generation;
}

// Deletes the kept copies that neither a held step nor a track refers to.
void dropUnheldWorkFiles() {
  std::set<uint32_t> held = heldGenerations();
  // The tracks' own generations count as held. After an undo a track is on a generation whose
  // copies already exist, and keeping them spares copying the same files again before the next
  // edit.
  for (uint32_t g : g_generation) held.insert(g);
  for (auto it = g_keptGenerations.begin(); it != g_keptGenerations.end();) {
    if (held.count(it->first)) {
      ++it;
      continue;
    }
    for (int e = 0; e < 6; ++e)
      if (it->second & (1u << e)) File_Delete(keptWorkFilePath(it->first, e).c_str());
    // erase returns the next element; the iterator to the erased one must not be advanced.
    it = g_keptGenerations.erase(it);
  }
}

// Fills a step from the globals. The selections are cut to their maximum sizes, so restoreView can
// copy them back into the global arrays without checking again.
void keepState(TQUndoStep& step) {
  const uint32_t n = std::min(g_TQnSelectedNotes, kTQMaxUndoSelectedNotes);
  // Without a selection array both ends of the range are null, which gives an empty list.
  step.selectedNotes.assign(g_TQSelectedNotes, g_TQSelectedNotes ? g_TQSelectedNotes + n : g_TQSelectedNotes);
  step.selectedBarlines.assign(g_TQSelectedBarlines,
                               g_TQSelectedBarlines + std::min<uint32_t>(g_TQnSelectedBarlines, kTQMaxSelectedBarlines));
  step.timeStart = g_TQSelectedTimeStart;
  step.timeEnd = g_TQSelectedTimeEnd;
  step.usingTimeSelection = g_TQUsingTimeSelection;
  step.selectedInstrument = g_TQSelectedInstrument;
  step.selectedKeySignature = g_TQSelectedKeySignature;
  step.hScroll = waveviewHScroll;
  step.vScroll = waveviewVScroll;
  step.notationVScroll = notationVScroll;
  step.timeZoom = waveviewTimeZoom;
  // The generations are read just below, so they have to exist by now.
  ensureGenerations();
  step.nTracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t t = 0; t < kTQMaxTracks; ++t) {
    step.sampleBlocks[t] = tunewrightTracks.track[t].nSampleBlocks;
    step.workGeneration[t] = g_generation[t];
  }
  step.writePointer = g_TQCurrentWaveFileWritePointer;
  step.currentTrack = g_TQCurrentTrack;
  step.playbackMode = g_TQPlaybackMode;
  step.noteMode = g_TQNoteMode;
  step.scaleMode = g_TQScaleMode;
  step.sensitivity = g_TQSensitivity;
  step.editSkeletonMode = g_TQEditSkeletonMode;
}

void restoreView(const TQUndoStep& step) {
  // The view as it was, within what the content allows now: the horizontal
  // offset goes through the scroll bar so that the view follows its thumb.
  waveviewTimeZoom = step.timeZoom;
  // The stored offset may lie beyond the present scroll range, as the content or the window may
  // have changed; it is held between 0 and the current maximum.
  waveviewHScroll = std::clamp(step.hScroll, 0.0f, static_cast<float>(std::max(0, waveviewHMax)));
  if (WindowExists(waveviewWin) && waveviewWinData[1]) {
    tb::SetControlValue(waveviewWinData[1], static_cast<int32_t>(waveviewHScroll));
    HandleWaveviewScroll(waveviewWin, waveviewWinData[1], tb::kControlIndicatorPart);
  }
  waveviewVScroll = std::clamp(step.vScroll, 0, std::max(0, waveviewVMax));
  notationVScroll = std::clamp(step.notationVScroll, 0, std::max(0, notationVMax));
  SetWaveviewScrollBars(false, false);
  std::copy(step.selectedBarlines.begin(), step.selectedBarlines.end(), g_TQSelectedBarlines);
  g_TQnSelectedBarlines = static_cast<uint32_t>(step.selectedBarlines.size());
  // Without a selection array the count stays untouched, so it never claims entries that have no
  // storage.
  if (g_TQSelectedNotes) {
    std::copy(step.selectedNotes.begin(), step.selectedNotes.end(), g_TQSelectedNotes);
    g_TQnSelectedNotes = static_cast<uint32_t>(step.selectedNotes.size());
  }
  g_TQSelectedTimeStart = step.timeStart;
  g_TQSelectedTimeEnd = step.timeEnd;
  g_TQUsingTimeSelection = step.usingTimeSelection;
  g_TQSelectedInstrument = step.selectedInstrument;
  g_TQSelectedKeySignature = step.selectedKeySignature;
  g_TQCurrentWaveFileWritePointer = step.writePointer;
  // The playback, scale and note (display) modes stay as the user has them:
  // they are how the song is looked at, not part of the edit undone.
  g_TQSensitivity = step.sensitivity;
  g_TQEditSkeletonMode = step.editSkeletonMode;
}

// Entries past the maximum are dropped without notice. That keeps the count written to the detail
// file within the limit parseNoteDetail accepts.
void addEntry(std::vector<TQUndoListEntry>& half, uint32_t track, uint32_t index) {
  if (half.size() < kTQMaxUndoListEntries) half.push_back({track, index});
}

void addRange(std::vector<TQUndoListEntry>& half, uint32_t track, uint32_t first, uint32_t last) {
  // The counter has 64 bits so that it can pass a last index of 0xFFFFFFFF; with 32 bits it would
  // wrap to 0 and go on adding notes from the start until the list was full.
  for (uint64_t n = first; n <= last && half.size() < kTQMaxUndoListEntries; ++n)
    half.push_back({track, static_cast<uint32_t>(n)});
}

// Releases what a list holds; the record itself stays the caller's.
void releaseList(TQundonoteslist* list) {
  if (!list) return;
  list->notes = {};
  list->noise = {};
  // A released list ignores further additions until initNotesList opens it again.
  list->allocated = false;
}

// ---- The note-detail file ----

void putU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Lowest byte first, whatever the machine: 0x01020304 is written as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A group read from a note-detail file, waiting until the whole file has
// parsed.
struct ReadPitch {
  uint32_t track, note, pitch;
  HarmonicGroup* group;  // null for a pitch without a group
};
struct ReadNoise {
  uint32_t track, index;
  NoiseGroup group;
};

// Gives back what a failed parse had already built. Pitches without a group hold null and are
// passed over.
void freeReadGroups(std::vector<ReadPitch>& pitches, std::vector<ReadNoise>& noise) {
  for (ReadPitch& p : pitches)
    if (p.group) {
      freeHarmonicGroupMemory(p.group, false);
      std::free(p.group);
    }
  for (ReadNoise& n : noise) deleteNoiseGroup(&n.group);
  pitches.clear();
  noise.clear();
}

// Parses the whole file against the song in memory; false (nothing kept)
// when anything does not fit.
bool parseNoteDetail(ByteReader& in, std::vector<ReadPitch>& pitches, std::vector<ReadNoise>& noise) {
  const uint32_t nNotes = in.u32();
  // Each entry has at least a track, a note and a pitch count.
  if (!in.ok() || nNotes > kTQMaxUndoListEntries || !in.fits(nNotes, 9)) return false;
  for (uint32_t i = 0; i < nNotes; ++i) {
    const uint32_t track = in.u32();
    const uint32_t note = in.u32();
    const uint32_t nPitches = in.u8();
    if (!in.ok() || track >= tunewrightTracks.nTracks) return false;
    const TunewrightTrack& t = tunewrightTracks.track[track];
    // LoadTQNoteDetailFile later indexes the song with these numbers without checking again, so
    // anything out of range has to be refused here.
    if (note >= t.nNotes || nPitches > t.notes[note].nPitches || nPitches > kTQMaxPitchesInChord) return false;
    for (uint32_t p = 0; p < nPitches; ++p) {
      auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
      if (!g) return false;
      if (!ReadHarmonicGroupFromFile(in, g, g_TQTTWScoreVersion, g_TQTTWUndoCompressionFlags, {.withUndoId = true},
                                     -1)) {
        // This group is not in the list yet, so it is freed here; the groups read before it are
        // freed by the caller.
        std::free(g);
        return false;
      }
      // The pitch is still recorded, with a null group: loading then clears whatever group the
      // pitch has by that time.
      if (g->startBlock == -1) {  // the record of no group
        freeHarmonicGroupMemory(g, false);
        std::free(g);
        g = nullptr;
      }
      pitches.push_back({track, note, p, g});
    }
  }
  const uint32_t nNoise = in.u32();
  // A noise entry starts with track and index, 8 bytes, which is the least each one can take.
  if (!in.ok() || nNoise > kTQMaxUndoListEntries || !in.fits(nNoise, 8)) return false;
  for (uint32_t i = 0; i < nNoise; ++i) {
    const uint32_t track = in.u32();
    const uint32_t index = in.u32();
    if (!in.ok() || track >= tunewrightTracks.nTracks || index >= tunewrightTracks.track[track].nNoiseGroups ||
        !tunewrightTracks.track[track].noiseGroups)
      return false;
    ReadNoise r{track, index, NoiseGroup{}};
    if (!ReadNoiseGroupFromFile(in, &r.group, g_TQTTWScoreVersion, true)) return false;
    noise.push_back(r);
  }
  // Bytes left over mean that the file was not read the way it was written, so it counts as
  // damaged.
  return in.ok() && in.left() == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notes lists

void initNotesList(TQundonoteslist* list) {
  if (!list) return;
  list->notes.clear();
  list->noise.clear();
  list->allocated = true;
}

void initNotesList(TQundonoteslist* list, uint32_t track) {
  initNotesList(list);
  addToNotesList(list, track);
}

void initNotesList(TQundonoteslist* list, uint32_t track, uint32_t note) {
  initNotesList(list);
  addToNotesList(list, track, note);
}

void initNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last) {
  initNotesList(list);
  addToNotesList(list, track, first, last);
}

void addToNotesList(TQundonoteslist* list, uint32_t track, uint32_t note) {
  if (list && list->allocated) addEntry(list->notes, track, note);
}

void addToNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last) {
  if (list && list->allocated) addRange(list->notes, track, first, last);
}

void addToNotesList(TQundonoteslist* list, uint32_t track) {
  if (!list || !list->allocated || track >= tunewrightTracks.nTracks) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  // The check for zero matters: 0 - 1 in unsigned arithmetic would be 0xFFFFFFFF and fill the list
  // to its maximum.
  if (t.nNotes > 0) addToNotesList(list, track, 0, t.nNotes - 1);
  if (t.nNoiseGroups > 0) addNoiseGroupToNotesList(list, track, 0, t.nNoiseGroups - 1);
}

void addNoiseGroupToNotesList(TQundonoteslist* list, uint32_t track, uint32_t index) {
  if (list && list->allocated) addEntry(list->noise, track, index);
}

void addNoiseGroupToNotesList(TQundonoteslist* list, uint32_t track, uint32_t first, uint32_t last) {
  if (list && list->allocated) addRange(list->noise, track, first, last);
}

// Lists the selected notes of the current track and its selected noise groups, and on request the
// notes that overlap a selected one in time. Selection entries that point outside the track are
// passed over.
void initNotesListFromSelection(TQundonoteslist* list, bool withOverlapping) {
  initNotesList(list);
  if (!list || tunewrightTracks.nTracks == 0) return;
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    const int32_t note = g_TQSelectedNotes[s].note;
    if (note < 0 || static_cast<uint32_t>(note) >= t.nNotes) continue;
    addToNotesList(list, g_TQCurrentTrack, static_cast<uint32_t>(note));
    if (!withOverlapping) continue;
    const NotesFound& a = t.notes[note];
    for (uint32_t j = 0; j < t.nNotes; ++j) {
      const NotesFound& b = t.notes[j];
      // The comparisons are strict, so notes that merely touch do not overlap: 1 to 2 s and 2 to 3
      // s fail on 2 > 2. A note overlapping two selected ones is listed twice, which is harmless
      // on loading, where the second copy replaces the first.
      if (a.endTime > b.startTime && b.endTime > a.startTime && !TQIsSelectedNote_CT(static_cast<int32_t>(j)))
        addToNotesList(list, g_TQCurrentTrack, j);
    }
  }
  for (uint32_t i = 0; t.noiseGroups && i < t.nNoiseGroups; ++i)
    if (t.noiseGroups[i].selected) addNoiseGroupToNotesList(list, g_TQCurrentTrack, i);
}

void freeNotesList(TQundonoteslist* list) { releaseList(list); }

// ---------------------------------------------------------------------------
// Files

std::u16string TQUndoFolderPath() { return ProcessFolderPath(kUndoFolderName); }
std::u16string TQUndoSnapshotPath(int32_t slot) { return slotName(slot, u"Undo"); }
std::u16string TQUndoDetailPath(int32_t slot) { return slotName(slot, u"UndoD"); }

// Writes a note count and, per note, track, index, pitch count and the harmonic groups, then a
// noise count and the noise groups. The order has to match parseNoteDetail. A null or released
// list gives a valid file with two zero counts.
bool SaveTQNoteDetailFile(const char16_t* path, const TQundonoteslist* list) {
  FILE* f = File_Open(path, kFileAccessWrite, true, 0);
  if (!f) return false;
  std::vector<uint8_t> head;
  const bool given = list && list->allocated;
  bool ok = true;
  putU32(head, given ? static_cast<uint32_t>(list->notes.size()) : 0u);
  ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  for (size_t i = 0; given && ok && i < list->notes.size(); ++i) {
    const TQUndoListEntry& e = list->notes[i];
    // An entry the song no longer has is kept as a note of no pitches, so
    // that the count stays true.
    const bool known = e.track < tunewrightTracks.nTracks && e.index < tunewrightTracks.track[e.track].nNotes;
    const NotesFound* note = known ? &tunewrightTracks.track[e.track].notes[e.index] : nullptr;
    const uint8_t nPitches = note ? static_cast<uint8_t>(std::min<uint32_t>(note->nPitches, kTQMaxPitchesInChord)) : 0;
    std::vector<uint8_t> entry;
    putU32(entry, e.track);
    putU32(entry, e.index);
    putU8(entry, nPitches);
    ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
    for (uint8_t p = 0; ok && p < nPitches; ++p)
      ok = WriteHarmonicGroupToFile(f, note->pitch[p].harmonicGroup, g_TQTTWUndoCompressionFlags, {.withUndoId = true});
  }
  std::vector<uint8_t> noiseHead;
  // Noise entries whose group the song does not have are left out.
  std::vector<const TQUndoListEntry*> noise;
  // The entries are sorted out before the count is written, because the count comes first in the
  // file and has to match what follows.
  for (size_t i = 0; given && i < list->noise.size(); ++i) {
    const TQUndoListEntry& e = list->noise[i];
    if (e.track < tunewrightTracks.nTracks && tunewrightTracks.track[e.track].noiseGroups &&
        e.index < tunewrightTracks.track[e.track].nNoiseGroups)
      noise.push_back(&e);
  }
  putU32(noiseHead, static_cast<uint32_t>(noise.size()));
  ok = ok && std::fwrite(noiseHead.data(), 1, noiseHead.size(), f) == noiseHead.size();
  for (const TQUndoListEntry* e : noise) {
    if (!ok) break;
    std::vector<uint8_t> entry;
    putU32(entry, e->track);
    putU32(entry, e->index);
    ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size() &&
         WriteNoiseGroupToFile(f, &tunewrightTracks.track[e->track].noiseGroups[e->index], true);
  }
  // Writes are buffered, so a full disc may show only at the flush. The file is closed either way,
  // and an earlier failure still counts.
  ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  File_Close(f);
  return ok;
}

// Works in two passes: the whole file is parsed first, then the groups are put into the song. A
// damaged file therefore leaves the song as it was and is reported once.
bool LoadTQNoteDetailFile(const char16_t* path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, true)) return false;
  ByteReader in(bytes);
  std::vector<ReadPitch> pitches;
  std::vector<ReadNoise> noise;
  if (!parseNoteDetail(in, pitches, noise)) {
    freeReadGroups(pitches, noise);
    Msgs_Report(0, kMsgUndoDetailDamaged);
    return false;
  }
  for (ReadPitch& p : pitches) {
    TQPitchInChord& pitch = tunewrightTracks.track[p.track].notes[p.note].pitch[p.pitch];
    if (HarmonicGroup* old = pitch.harmonicGroup) {
      freeHarmonicGroupMemory(old, false);
      std::free(old);
    }
    pitch.harmonicGroup = p.group;
    // The song owns the group from here on; the list gives up its pointer.
    p.group = nullptr;
  }
  for (ReadNoise& n : noise) {
    NoiseGroup& g = tunewrightTracks.track[n.track].noiseGroups[n.index];
    // The group in the song is released before it is overwritten. The amplitudes then change
    // owner, so the entry in the list drops its pointer to them.
    deleteNoiseGroup(&g);
    g = n.group;
    n.group.amplitudes = nullptr;
  }
  return true;
}

// Raises both id counters above every id found in the song, so that new groups cannot collide with
// existing ones in the matching by id. If the highest group id is 41, the next becomes 42. The
// counters are never lowered.
void setupNextUndoId() {
  for (uint32_t tr = 0; tr < tunewrightTracks.nTracks && tr < kTQMaxTracks; ++tr) {
    const TunewrightTrack& t = tunewrightTracks.track[tr];
    for (uint32_t n = 0; t.notes && n < t.nNotes; ++n)
      for (uint32_t p = 0; p < kTQMaxPitchesInChord; ++p)
        if (const HarmonicGroup* g = t.notes[n].pitch[p].harmonicGroup; g && g->undoId >= g_TQNextUndoId)
          g_TQNextUndoId = g->undoId + 1;
    for (uint32_t i = 0; t.noiseGroups && i < t.nNoiseGroups; ++i)
      if (t.noiseGroups[i].undoId >= g_TQNextNoiseUndoId) g_TQNextNoiseUndoId = t.noiseGroups[i].undoId + 1;
  }
}

// ---------------------------------------------------------------------------
// The ring

namespace {

// What storing a step does with the steps after it: an edit drops them;
// undo, storing the present state so that redo can come back to it, keeps
// them reachable when nothing was edited since they were stored.
enum class LaterSteps { Dropped, KeptWhenUnedited };

// Stores the present state in the current slot and moves on. The list is released on every path,
// so the caller must not use it afterwards. A false return means that no step was added.
bool storeStep(TQundonoteslist* list, LaterSteps later) {
  const bool keepLaterSteps = later == LaterSteps::KeptWhenUnedited && currTQUndoStored;
  if (tunewrightTracks.nTracks == 0 || TQCurrentTrack().nSampleBlocks == 0) {
    releaseList(list);
    return false;
  }
  if (TQUndo.count == 0) {
    TQUndo.oldest = TQUndo.current = 0;
    currTQUndoStored = false;
  }
  // Held until the function returns, so the record in memory and the two files describe the same
  // notes and groups.
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  keepState(g_steps[TQUndo.current]);
  const int64_t free = freeDiscSpace(MusicPagesPath[0] ? MusicPagesPath : nullptr);
  // With so little room the ring is emptied rather than extended; that also wipes its folder,
  // which gives disc space back.
  if (free < kTQUndoMinFreeDisc) {
    resetTQUndoBuffer();
    releaseList(list);
    return false;
  }
  if (free < kTQUndoWarnFreeDisc) Msgs_Report(0, kMsgUndoLowDisc);
  if (!makeUndoFolder()) {
    releaseList(list);
    return false;
  }
  const bool status = list && list->notes.size() >= kTQUndoStatusNotes;
  if (status) ShowStatusBarMessage(kMsgUndoStoring);
  const bool written = SaveTQTTWFile(TQUndoSnapshotPath(TQUndo.current).c_str(),
                                     {.quiet = true, .backupMagic = true, .undoMode = true}, -1) &&
                       SaveTQNoteDetailFile(TQUndoDetailPath(TQUndo.current).c_str(), list);
  if (status) ShowStatusBarMessage(0);
  releaseList(list);
  // The ring has not moved yet, so a failed write leaves its positions unchanged and the next
  // store uses the same slot.
  if (!written) return false;

  TQUndo.current = forward(TQUndo.current);
  // One slot stays free, because current equal to oldest means that nothing lies behind. In a ring
  // of 8, storing in slot 7 moves current to 0 and the oldest from 0 to 1, leaving 7 steps.
  if (TQUndo.current == TQUndo.oldest) TQUndo.oldest = forward(TQUndo.current);
  const int32_t d = distance(TQUndo.oldest, TQUndo.current);
  // d counts the steps up to the current slot, which drops later ones. For undo the larger count
  // is kept, so the steps ahead stay within reach of redo.
  TQUndo.count = keepLaterSteps ? std::max(TQUndo.count, d) : d;
  currTQUndoStored = true;
  // Runs after the count has changed, so that the audio copies of steps just dropped are no longer
  // held.
  dropUnheldWorkFiles();
  return true;
}

}  // namespace

// To be called before an edit, with the notes the edit is going to change: undo brings back the
// state stored here. The list is used up by the call.
bool updateTQUndoBuffer(TQundonoteslist* list) { return storeStep(list, LaterSteps::Dropped); }

bool canTQUndo() { return TQUndo.count != 0 && TQUndo.current != TQUndo.oldest; }

bool canTQRedo() {
  // e counts the steps up to and including the one shown. With the oldest at 0, current at 2 and
  // four steps, e is 3 and one step is left to redo; at current 3 there is none.
  const int32_t e = distance(TQUndo.oldest, TQUndo.current) + 1;
  return TQUndo.count != 0 && e < TQUndo.count && forward(TQUndo.current) != TQUndo.oldest;
}

void undoTQUndoBuffer(bool keepView) {
  if (!canTQUndo()) {
    Sound_SysBeep();
    return;
  }
  TQundonoteslist list;
  initNotesList(&list);
  // Every note and noise group is listed, since the coming reload may change any of them and redo
  // has to find them as they are now.
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) addToNotesList(&list, t);
  const bool stored = storeStep(&list, LaterSteps::KeptWhenUnedited);
  TQUndo.current = back(TQUndo.current);
  // Storing moved current one slot ahead, which this takes back. After three edits current is 3:
  // the present state goes into slot 3, current becomes 4, and two steps back show slot 2, the
  // state before the third edit.
  if (stored) TQUndo.current = back(TQUndo.current);
  // Marks the state shown as unedited, so that a further undo keeps the steps ahead.
  currTQUndoStored = true;
  showTQUndoBufferPage(true, keepView);
}

void redoTQUndoBuffer() {
  if (!canTQRedo()) {
    Sound_SysBeep();
    return;
  }
  // Nothing is stored here: the state being left already has its slot from the undo that led to
  // it.
  TQUndo.current = forward(TQUndo.current);
  showTQUndoBufferPage(false, false);
}

// Brings back the step in the current slot. The snapshot identifies groups by undo id alone, so
// the groups in memory are collected first, matched to the loaded notes, and then overwritten from
// the detail file where the edit had changed them.
void showTQUndoBufferPage(bool, bool keepView) {
  TQStopTempPlayback();
  Hourglass_On();
  ShowStatusBarMessage(kMsgUndoShowing);
  const uint32_t shownTrack = g_TQCurrentTrack;
  const uint32_t playbackMode = g_TQPlaybackMode, scaleMode = g_TQScaleMode, noteMode = g_TQNoteMode;
  {
    // The lock covers the swap of the song's data and ends with the block, before the view is told
    // to redraw.
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    const TQUndoStep& step = g_steps[TQUndo.current];

    // The groups in memory, to be reattached by undo id.
    std::vector<HarmonicGroup*> groups;
    // Maps an id to positions in groups. An id may occur more than once, so it holds a list rather
    // than a single position.
    std::unordered_map<uint32_t, std::vector<size_t>> byId;
    // The noise groups in memory: the reload does not free them.
    struct KeptNoise {
      NoiseGroup* groups;
      uint32_t n;
    } keptNoise[kTQMaxTracks] = {};
    for (uint32_t tr = 0; tr < tunewrightTracks.nTracks && tr < kTQMaxTracks; ++tr) {
      const TunewrightTrack& t = tunewrightTracks.track[tr];
      for (uint32_t n = 0; t.notes && n < t.nNotes; ++n)
        for (uint32_t p = 0; p < kTQMaxPitchesInChord; ++p)
          if (HarmonicGroup* g = t.notes[n].pitch[p].harmonicGroup) {
            byId[g->undoId].push_back(groups.size());
            groups.push_back(g);
          }
      keptNoise[tr] = {t.noiseGroups, t.noiseGroups ? t.nNoiseGroups : 0};
    }

    const bool loaded = LoadTTWFile(TQUndoSnapshotPath(TQUndo.current).c_str(),
                                    {.expectBackup = true, .keepTempFiles = true, .undoMode = true}) &&
                        g_TQLastProjectMessage == 0;
    if (loaded) {
      // Reattach each group at most once, in the order they were collected.
      std::unordered_map<uint32_t, size_t> used;
      for (uint32_t tr = 0; tr < tunewrightTracks.nTracks; ++tr) {
        TunewrightTrack& t = tunewrightTracks.track[tr];
        for (uint32_t n = 0; t.notes && n < t.nNotes; ++n)
          for (TQPitchInChord& pitch : t.notes[n].pitch) {
            // After an undo load the pointer field carries an id, not an address. It is cleared at
            // once, so that nothing can follow it or free it as a group.
            const uint32_t id = TQUndoIdFromGroupField(pitch.harmonicGroup);
            pitch.harmonicGroup = nullptr;
            if (id == kNoUndoId) continue;
            const auto hit = byId.find(id);
            if (hit == byId.end()) continue;
            size_t& next = used[id];
            // Pitches with the same id take the collected groups in turn. With two groups of id 7,
            // a third pitch asking for 7 is left without one instead of sharing.
            if (next >= hit->second.size()) continue;
            pitch.harmonicGroup = groups[hit->second[next]];
            // Null marks the group as taken; what is still in the list after the matching is freed
            // in the loop below.
            groups[hit->second[next]] = nullptr;
            ++next;
          }
      }
      for (HarmonicGroup* g : groups)
        if (g) {
          freeHarmonicGroupMemory(g, false);
          std::free(g);
        }
      // Noise groups take back their records by undo id.
      for (uint32_t tr = 0; tr < kTQMaxTracks; ++tr) {
        TunewrightTrack& t = tunewrightTracks.track[tr];
        std::vector<bool> taken(keptNoise[tr].n, false);
        for (uint32_t i = 0; tr < tunewrightTracks.nTracks && t.noiseGroups && i < t.nNoiseGroups; ++i) {
          NoiseGroup& loadedGroup = t.noiseGroups[i];
          for (uint32_t k = 0; k < keptNoise[tr].n; ++k) {
            NoiseGroup& kept = keptNoise[tr].groups[k];
            if (taken[k] || kept.undoId != loadedGroup.undoId) continue;
            // The loaded record is about to be overwritten, and its amplitudes would be lost. The
            // kept record then gives up its own pointer, so the clean-up below does not free what
            // the song now uses.
            std::free(loadedGroup.amplitudes);
            loadedGroup = kept;
            kept.amplitudes = nullptr;
            taken[k] = true;
            break;
          }
        }
        for (uint32_t k = 0; k < keptNoise[tr].n; ++k) deleteNoiseGroup(&keptNoise[tr].groups[k]);
        std::free(keptNoise[tr].groups);
      }
      // Has to come after the reattaching. The groups in memory have the content the edit gave
      // them; the detail file holds the listed notes as they were before. Loading it earlier would
      // also treat the ids in the pointer fields as groups to free.
      LoadTQNoteDetailFile(TQUndoDetailPath(TQUndo.current).c_str());

      // The work files and block counts of the step.
      bool filesChanged = false;
      const std::set<uint32_t> held = heldGenerations();
      for (uint32_t tr = 0; tr < step.nTracks && tr < tunewrightTracks.nTracks; ++tr) {
        tunewrightTracks.track[tr].nSampleBlocks = step.sampleBlocks[tr];
        // Equal generations mean that the audio has not changed since the step, which spares
        // copying files for an edit of notes alone.
        if (step.workGeneration[tr] == g_generation[tr] || !g_keptGenerations.count(step.workGeneration[tr]))
          continue;
        // The open track data is closed once, before the first work file is replaced, and opened
        // again after the last.
        if (!filesChanged) TQCloseFTDataForTunewrightTrack(false);
        filesChanged = true;
        // The present files may be what a redo needs, so they are kept before the step's files
        // overwrite them.
        if (held.count(g_generation[tr])) keepWorkFiles(tr, g_generation[tr]);
        putBackWorkFiles(tr, step.workGeneration[tr]);
      }
      if (filesChanged) {
        TQOpenFTDataForTunewrightTrack(g_TQCurrentTrack);
        TQSetupRedrawDataForOriginalWave();
      }
      dropUnheldWorkFiles();

      if (tunewrightTracks.nTracks > 0 && !(TQCurrentTrack().flags & kTQTrackAnalysedAudio)) {
        const uint16_t* name = TQCurrentTrack().instrumentName;
        uint32_t i = 0;
        // Stops one short of the full length, which leaves room for the terminating zero.
        for (; i + 1 < kTQInstrumentNameLength && name[i]; ++i) g_TQDefaultInstrumentName[i] = name[i];
        g_TQDefaultInstrumentName[i] = 0;
      }
      // With keepView set, the zoom, scroll position and selection stay as they are now, along
      // with the sensitivity and the skeleton mode.
      if (!keepView) restoreView(step);
      if (step.currentTrack != g_TQCurrentTrack && step.currentTrack < tunewrightTracks.nTracks) {
        TQCloseFTDataForTunewrightTrack(false);
        // The open track data belongs to the current track, so it is closed before the number
        // changes and opened again after.
        g_TQCurrentTrack = step.currentTrack;
        TQOpenFTDataForTunewrightTrack(g_TQCurrentTrack);
        setTQInstrumentName(nullptr, 0, false);
      }
      if (tunewrightTracks.nTracks > 0) {
        const TunewrightTrack& t = TQCurrentTrack();
        // Time signature and tempo are derived from the current track, so this follows the
        // possible change of track above.
        setTQGlobalTimeSignature(t.timeSigNumerator, t.timeSigDenominator);
        g_TQTempo = TQCalcSongTempo();
        IRhythmStorage_CreateIntermediateFormatFromTQArray();
      }
      // The display modes are kept; only when the undo makes another track
      // current is it shown in the mode of its kind (analysed audio in the
      // pitch display, a notated track in notes).
      g_TQPlaybackMode = playbackMode;
      g_TQScaleMode = scaleMode;
      g_TQNoteMode = noteMode;
      if (tunewrightTracks.nTracks > 0 && g_TQCurrentTrack != shownTrack)
        g_TQNoteMode = (TQCurrentTrack().flags & kTQTrackAnalysedAudio) ? 8 : 4;
    }
  }
  if (tunewrightTracks.nTracks > 0)
    Icon_SetShade(waveviewBar, kWaveviewAnalysedAudioButton, !(TQCurrentTrack().flags & kTQTrackAnalysedAudio));
  // These run whether or not the snapshot loaded, so the controls and the display agree with the
  // globals in either case.
  Waveview_Calls().setPlaybackMode(g_TQPlaybackMode, false);
  Waveview_Calls().setScaleMode(g_TQScaleMode, false);
  Waveview_Calls().setNoteMode(g_TQNoteMode, false);
  Waveview_Calls().TQEnableSensitivitySlider();
  // What the status bar said of the object under the pointer may be gone
  // with the undo: it is said again at the pointer's next move.
  resetTimeFreqDisplay();
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  Hourglass_Off();
  ShowStatusBarMessage(0);
}

// Forgets all steps and kept audio copies. The folder is wiped as well, because the generation
// numbers start over and would reuse the names of old copies.
void resetTQUndoBuffer() {
  TQUndo = {0, 0, 0};
  currTQUndoStored = true;
  g_keptGenerations.clear();
  g_nextGeneration = 0;
  // Without a data path no folder can be named, so only the records in memory are reset.
  if (MusicPagesPath[0] == 0) return;
  const std::u16string folder = TQUndoFolderPath();
  if (File_Exists(folder.c_str())) File_WipeDirectory(folder.c_str());
}

// To be called before a track's work files are changed. If a held step refers to the present
// files, they are copied first; then the track gets a new number. With a step stored at generation
// 3, the first edit copies the files and moves to, say, 12; a second edit before the next store
// finds no step on 12 and copies nothing.
void TQKeepWorkFilesForUndo(uint32_t track) {
  if (track >= kTQMaxTracks) return;
  ensureGenerations();
  if (heldGenerations().count(g_generation[track])) keepWorkFiles(track, g_generation[track]);
  g_generation[track] = g_nextGeneration++;
}
