// track_storage.cpp - inserting and removing tracks, clearing their notes,
// and freeing the song (see song/track_storage.h).
//
// A note's harmonic groups are heap records (calloc) owned by its pitches;
// a track's noise regions are owned by the track. Both are freed here with
// the notes unless the caller keeps them alive for the undo ring.

#include "song/track_storage.h"

#include <cstdlib>
#include <cstring>

#include "audio_io/capture.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_edits.h"
#include "song/note_removal.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"

namespace {

// Keeps the song's track array dense while tracks are inserted, removed or all freed. A track's
// index also numbers its work files, its selected flag and the waveOwner values of other tracks,
// so inserting and removing go through moveTrack and then correct the owners. Freeing runs from
// the whole song down: resetTunewright may refuse, freeTQSongMemory drops the engine's shared
// state, TQRemoveAllTracks walks the tracks and TQClearNotes frees one track's notes. Records are
// copied bytewise with their pointers, so a slot left behind by a move has to be cleared or
// overwritten before anything frees through it.
void copyName(uint16_t* dst, const uint16_t* src) {
  uint32_t i = 0;
  for (; i + 1 < kTQInstrumentNameLength && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Releases the attached score bytes of a note's notation entries.
void freeNotationAttachments(NotesFound& note) {
  // Both loops stop at the array's size even when the stored count is larger, and the pointers are
  // nulled so that a second call frees nothing twice.
  const int32_t n = note.notation.noteCount;
  for (int32_t i = 0; i < n && i < kTQNotationMaxPieces; ++i) {
    std::free(note.notation.notes[i].attachedRecords);
    note.notation.notes[i].attachedRecords = nullptr;
    note.notation.notes[i].attachedLength = 0;
  }
  const int32_t r = note.notation.restCount;
  // A rest count of -1 means there are no rests to walk.
  if (r != -1) {
    for (int32_t i = 0; i < r && i < kTQNotationMaxRests; ++i) {
      std::free(note.notation.rests[i].attachedRecords);
      note.notation.rests[i].attachedRecords = nullptr;
      note.notation.rests[i].attachedLength = 0;
    }
  }
}

// Moves track record `from` to `to` with its selected flag and renames its
// work files to follow it.
void moveTrack(uint32_t from, uint32_t to) {
  // The copy shares its heap pointers with the source record, which is left as it was; the caller
  // must overwrite or clear that one. The files at number `to` must already be gone or moved on.
  std::memcpy(static_cast<void*>(&tunewrightTracks.track[to]), &tunewrightTracks.track[from], sizeof(TunewrightTrack));
  g_TQSelectedTrack[to] = g_TQSelectedTrack[from];
  TQChangeTrackFilesNumber(from, to);
}

}  // namespace

// Shifts the tracks from position upwards by one, builds a clean record in the gap and then
// repairs the wave owners. A bad position or a full song is reported and changes nothing.
void TQAddTrack(uint32_t position, NewTrackWave wave) {
  TunewrightTracks& song = tunewrightTracks;
  if (position > song.nTracks) {
    Error_Report(0, u"TQAddTrack() - Track position past end");
    return;
  }
  if (song.nTracks >= kTQMaxTracks) {
    Error_Report(0, u"TQAddTrack() - Too many tracks");
    return;
  }
  // Runs from the top down so that each record moves into a slot already vacated: inserting at 0
  // among 2 tracks moves 1 to 2, then 0 to 1. At position nTracks nothing moves.
  for (uint32_t t = song.nTracks; t > position; --t) moveTrack(t - 1, t);
  song.nTracks++;
  g_TQSelectedTrack[position] = false;

  TunewrightTrack& track = song.track[position];
  const TunewrightTrack& current = song.track[g_TQCurrentTrack < kTQMaxTracks ? g_TQCurrentTrack : 0];
  // Read before the memset below, because the current track's record can be the very one being
  // cleared.
  const int16_t num = current.timeSigNumerator;
  const int16_t den = current.timeSigDenominator;
  const uint8_t symbol = current.commonTimeSymbol;
  // The moved-up record left a copy here: start from a clean record.
  std::memset(static_cast<void*>(&track), 0, sizeof(TunewrightTrack));
  track.nStaves = 1;
  track.noChordsOnStave[0] = 0;
  track.instrumentId = kTQNoInstrumentId;
  for (auto& s : track.instrumentState) {
    s.playbackVolume = 0xFF;
    s.stateFlags = 0;
  }
  // A new track plays its own wave until told otherwise.
  track.waveOwner = static_cast<uint8_t>(position);
  copyName(track.instrumentName, g_TQDefaultInstrumentName);
  track.timeSigNumerator = num;
  track.timeSigDenominator = den;
  track.commonTimeSymbol = symbol;

  switch (g_TQMetronomeState) {
    // nTracks already counts the new track, so 1 means it is the song's first.
    case 1: track.flags = song.nTracks == 1 ? 0x08 : 0x09; break;
    case 2: track.flags = 0x01; break;
    default: track.flags = 0; break;
  }

  // Owners at or above position have moved up with their records: inserting at 0 turns owner 0
  // into 1. The new track is skipped because its owner already uses the new numbering, and
  // kTQNoWaveOwner must stay as it is.
  for (uint32_t t = 0; t < song.nTracks; ++t) {
    if (t == position) continue;
    uint8_t& owner = song.track[t].waveOwner;
    if (owner != kTQNoWaveOwner && owner >= position) owner++;
  }

  allocateNoiseGroupsMemory(true, static_cast<int>(position));
  initialiseNewSong(position, wave);

  // Runs after initialiseNewSong so that the current track's analysis values are the ones that
  // stay. Nothing is copied when the new track is the only one or is itself the current one.
  if (song.nTracks > 1 && position != g_TQCurrentTrack && g_TQCurrentTrack < song.nTracks) {
    const TunewrightTrack& cur = song.track[g_TQCurrentTrack];
    track.amplitudeScale = cur.amplitudeScale;
    track.sampleBlockDuration = cur.sampleBlockDuration;
    track.sampleBlockSize = cur.sampleBlockSize;
    track.ftBinSpacing = cur.ftBinSpacing;
    track.hiresBinSpacing = cur.hiresBinSpacing;
    track.minFrequency = cur.minFrequency;
    track.maxFrequency = cur.maxFrequency;
    track.spectrumSize = cur.spectrumSize;
    track.ftLowAmplitudesRemoved = cur.ftLowAmplitudesRemoved;
    track.waveFormat = cur.waveFormat;
  }
}

namespace {

// Releases a track's compressed amplitude rows of its group slices.
void freeAmpRows(TunewrightTrack& t) {
  // The rows' values go before the array that holds their pointers.
  for (uint32_t r = 0; r < t.nAmpRows; ++r) std::free(t.ampRows[r].values);
  std::free(t.ampRows);
  t.ampRows = nullptr;
  t.nAmpRows = 0;
}

}  // namespace

// Frees what the record owns while it is still in its slot, then closes the gap. An index past the
// end is reported and changes nothing.
void TQRemoveTrack(uint32_t track) {
  TunewrightTracks& song = tunewrightTracks;
  if (track >= song.nTracks) {
    Error_Report(0, u"TQRemoveTrack() - Track does not exist");
    return;
  }
  TQClearNotes(track, false);
  // A track without notes still owns its noise-region store.
  deallocateNoiseGroupsMemory(static_cast<int>(track));
  if (track == g_TQCurrentTrack) TQCloseFTDataForTunewrightTrack(false);
  // The pointer needs no reset: the record is overwritten by the next track or zeroed below.
  std::free(song.track[track].sampleBlockDurations);
  freeAmpRows(song.track[track]);
  // Must come before the moves, which rename the next track's files to this number.
  TQRemoveTrackFiles(track);
  song.nTracks--;
  // Runs upwards, each record filling the slot just freed. nTracks is already lowered: removing 0
  // of 3 moves 1 to 0 and 2 to 1, and slot 2 is then cleared.
  for (uint32_t t = track; t < song.nTracks; ++t) moveTrack(t + 1, t);
  // After a move this slot still holds the same pointers as the record below it; zeroing leaves
  // them with one owner.
  std::memset(static_cast<void*>(&song.track[song.nTracks]), 0, sizeof(TunewrightTrack));
  g_TQSelectedTrack[song.nTracks] = false;
  // Tracks that played the removed track's wave are left without one, and higher owners follow
  // their records down by one.
  for (uint32_t t = 0; t < song.nTracks; ++t) {
    uint8_t& owner = song.track[t].waveOwner;
    if (owner == kTQNoWaveOwner) continue;
    if (owner == track)
      owner = kTQNoWaveOwner;
    else if (owner > track)
      owner--;
  }
}

void TQClearNotes(uint32_t track, bool keepGroups) {
  if (track >= kTQMaxTracks) return;
  TunewrightTrack& t = tunewrightTracks.track[track];
  // Returns before the noise regions are touched, which is why callers release those themselves as
  // well.
  if (t.nNotesAllocated == 0) return;
  for (uint32_t n = 0; n < t.nNotes; ++n) {
    // Attachments are freed even with keepGroups, which spares only the harmonic groups and noise
    // regions.
    freeNotationAttachments(t.notes[n]);
    if (!keepGroups) freeTQNoteHarmonicGroupMemory(&t.notes[n], -1, TQRemovedGroup::Freed);
  }
  if (!keepGroups) deallocateNoiseGroupsMemory(static_cast<int>(track));
  std::free(t.notes);
  t.notes = nullptr;
  t.nNotes = 0;
  t.nNotesAllocated = 0;
}

// Empties each track without moving records or zeroing them; TQAddTrack clears a slot when it is
// used again.
void TQRemoveAllTracks(SongFreeOptions options) {
  const bool keepTempFiles = options.keepTempFiles, keepGroups = options.keepGroups;
  TunewrightTracks& song = tunewrightTracks;
  for (uint32_t t = 0; t < song.nTracks; ++t) {
    TQClearNotes(t, keepGroups);
    if (!keepGroups) deallocateNoiseGroupsMemory(static_cast<int>(t));
    g_TQSelectedTrack[t] = false;
    if (t == g_TQCurrentTrack) TQCloseFTDataForTunewrightTrack(false);
    // Either option keeps the files, so keepGroups alone is enough to leave them on disk.
    if (!keepTempFiles && !keepGroups) TQRemoveTrackFiles(t);
    std::free(song.track[t].sampleBlockDurations);
    // Reset here, unlike in TQRemoveTrack, because the record stays in its slot and a later free
    // would meet the old pointer.
    song.track[t].sampleBlockDurations = nullptr;
    song.track[t].nSampleBlockDurationsAllocated = 0;
    freeAmpRows(song.track[t]);
  }
  song.nTracks = 0;
  for (bool& s : g_TQSelectedTrack) s = false;
}

void freeTQSongMemory(SongFreeOptions options) {
  const bool keepTempFiles = options.keepTempFiles, keepGroups = options.keepGroups;
  // Same condition as for the track files in TQRemoveAllTracks: either option keeps the wave's
  // work files.
  freeWaveformBlock(keepTempFiles || keepGroups ? WaveWorkFiles::kKeep : WaveWorkFiles::kDelete);
  freeFrequencyBlock(true);
  freeHarmonicGroupCopy();  // the copy of an edited note's groups goes with the copy of its blocks
  TQRemoveAllTracks(options);
  // Only after TQRemoveAllTracks, which compares against this index to close the current track's
  // FT data.
  g_TQCurrentTrack = 0;
  g_TQKeySigLocked = false;
  if (!g_TQMIDIDriverMode && !g_TQVSTPluginMode) IRhythmStorage_Destroy();
  // With keepGroups the undo ring, selection, clipboard and group stores stay, since they still
  // refer to the groups that were kept.
  if (!keepGroups) {
    Waveview_Calls().resetTQUndoBuffer();
    if (!keepTempFiles) deleteTQTempFiles();
    TQClearNoteSelection(true);
  }
  TQResetWaveviewState();
  if (!keepGroups) {
    Waveview_Calls().TQClearClipboard();
    deallocateHarmonicGroupsMemory();
    deallocateNoiseGroupsMemory(-1);
    freeEditedNoteCopies();
  }
  if (!keepGroups) TQForgetExportPaths();
}

bool resetTunewright(UnsavedSong unsaved, bool keepTempFiles) {
  // Asked first, so that a cancelled save leaves a running load or playback undisturbed.
  if (unsaved == UnsavedSong::Ask && !TQOfferToSaveSong()) return false;
  // An analysis thread (and its pitch workers) reads the song until it has
  // ended, also after the load shows as finished while it backs the song
  // up: it stops before the song is freed, or the song stays.
  if (!TQStopWaveLoad(kTQAnalysisStopWaitMs)) return false;
  // No refusal is possible from here on. Playback stops before the memory it may read is freed.
  g_TQDraggingObject = 0;
  StopWave();
  StopTQMIDI();
  freeTQSongMemory({.keepTempFiles = keepTempFiles});
  return true;
}

void TQRemoveTrackFiles(uint32_t track) {
  for (const char16_t* ext : kTQTrackWorkFileExts) {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, track, ext);
    File_WipeFile(path);
  }
}

// A failed rename, such as of a file the track never had, does not stop the others. Callers free
// the target number first: TQAddTrack by moving from the top, TQRemoveTrack by deleting its files.
int TQChangeTrackFilesNumber(uint32_t from, uint32_t to) {
  int result = 0;
  for (const char16_t* ext : kTQTrackWorkFileExts) {
    char16_t a[kPathMax];
    char16_t b[kPathMax];
    TQMakeWorkFilePath(a, from, ext);
    TQMakeWorkFilePath(b, to, ext);
    result = File_Rename(a, b);
  }
  return result;
}

int TQOpenFTDataForTunewrightTrack(uint32_t track) {
  if (track >= kTQMaxTracks) return 1;
  TunewrightTrack& t = tunewrightTracks.track[track];
  // The pointers are dropped, not freed, so any window the record still owns must be released
  // before this call.
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = 0;
  t.ftLoudest = nullptr;
  t.ftOriginalLoudest = nullptr;
  t.ftDetected = nullptr;
  g_TQMaxFreqBlocksInMem = blocksInDuration(g_TQMaxFreqBlocksBufferDuration, TQCurrentTrack().sampleBlockDuration);
  // Playback mode 2 is left for mode 1 when the track is flagged as having no high-resolution
  // table.
  if ((t.flags & kTQTrackNoHiresTable) && g_TQPlaybackMode == 2) Waveview_Calls().setPlaybackMode(1, false);
  TQSetupTrackForRecording();
  return 1;
}
