// A frequency-table note's entries in the FT window (see ft_note_entries.h).
#include "song/ft_note_entries.h"

#include <algorithm>
#include <cstring>

#include "song/sample_blocks.h"
#include "song/work_files.h"

// Keeps a note's per-block frequency entries in step with the note while the blocks are held in
// memory. A range comes from the note's harmonic times, is cut to the current track's window and
// is then walked block by block. The lookup of a block tests neither the array nor the range, so
// the array check and the clamp have to come first. Clearing changes memory alone, whereas
// removing a pitch also writes the touched blocks out.
bool TQFTWindowArrays(const TunewrightTrack& t) { return t.ftLoudest && t.ftOriginalLoudest && t.ftDetected; }

TQFTBlockRange TQFTClampToWindow(TQFTBlockRange r) {
  const TunewrightTrack& t = TQCurrentTrack();
  r.first = std::max(r.first, t.ftFirstBlockInMem);
  r.end = std::min(r.end, t.ftEndBlockInMem);
  return r;
}

TQFTBlockRange TQFTNoteBlocks(const NotesFound* note, uint32_t extra) {
  TQFTBlockRange r{sampleBlockFromTime(note->harmonicStartTime), sampleBlockFromTime(note->harmonicEndTime) + extra};
  return TQFTClampToWindow(r);
}

DetectedFrequencies* TQFTDetectedAt(uint32_t block) {
  TunewrightTrack& t = TQCurrentTrack();
  return &t.ftDetected[block - t.ftFirstBlockInMem];
}

int updateBlocksToDisc(float startTime, float endTime) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!TQFTWindowArrays(t)) return 0;
  const uint32_t first = startTime < 0 ? t.ftFirstBlockInMem : sampleBlockFromTime(startTime);
  // An open end is one window length past first and relies on the clamp to cut it back: with a
  // window of 100 to 200 and first at 150, end is 250 and then 200.
  const uint32_t end = endTime < 0 ? first + (t.ftEndBlockInMem - t.ftFirstBlockInMem) : sampleBlockFromTime(endTime);
  const TQFTBlockRange r = TQFTClampToWindow({first, end});
  // A range that lies outside the window leaves nothing to write and counts as success.
  if (r.empty()) return 1;
  return writeFTBlocksToFile(r.first, r.end);
}

void TQClearFTNoteEntries(const NotesFound* note) {
  if (!note || !TQFTWindowArrays(TQCurrentTrack())) return;
  const TQFTBlockRange r = TQFTNoteBlocks(note, 0);
  for (uint32_t b = r.first; b < r.end; ++b) {
    DetectedFrequencies* d = TQFTDetectedAt(b);
    for (uint32_t i = 0; i < d->nEntries && i < kTQMaxDetectedPerBlock; ++i) d->entries[i].frequency = 0;
  }
}

bool TQDeleteFTNotePitch(NotesFound* note, int pitch) {
  if (!note || pitch < 0 || pitch >= note->nPitches) return false;
  const int oldCount = note->nPitches;
  std::memmove(&note->pitch[pitch], &note->pitch[pitch + 1], (oldCount - pitch - 1) * sizeof(TQPitchInChord));
  note->nPitches--;
  TunewrightTrack& t = TQCurrentTrack();
  if (!TQFTWindowArrays(t)) return false;
  const TQFTBlockRange r = TQFTNoteBlocks(note, 0);
  for (uint32_t b = r.first; b < r.end; ++b) {
    DetectedFrequencies* d = TQFTDetectedAt(b);
    const uint32_t n = std::min<uint32_t>(d->nEntries, kTQMaxDetectedPerBlock);
    // The entries close up as the pitches did, so the old count bounds the move. Removing pitch 1
    // of 4 moves entries 2 and 3 to 1 and 2, and the next loop zeroes the frequencies from entry 3
    // on.
    for (int i = pitch; i + 1 < oldCount && static_cast<uint32_t>(i + 1) < n; ++i) d->entries[i] = d->entries[i + 1];
    for (uint32_t i = note->nPitches; i < n; ++i) d->entries[i].frequency = 0;
  }
  return writeFTBlocksToFile(r.first, r.end) != 0;
}
