// Rescoring staves into tracks: chosen staves of the score are laid out
// again, for instance as separate parts or on another page size. The
// rescore dialog hands extractParts one entry per stave of the score with
// the voices chosen on it. QLFormatDecode reads each chosen stave's channel
// back into a track of a temporary song: its chords become notes whose
// notation (durations, dots, tuplets, ties and every score record attached
// to them) is filled in directly, so the rhythm stage is not run again;
// its rests, clefs, keys, time signatures, barline types and the first
// page's page texts are kept. makeQuillora (score_generation.h) then lays
// out a new score from those tracks with the old staves' settings, and the
// song's own tracks come back untouched.
#pragma once

#include <cstdint>
#include <vector>

#include "FileExporting/beat_counter.h"
#include "score/generate/layout_state.h"

// The tuplet a voice is in while a stave is read back.
struct QLTupletInfo {
  CBeatCounter ratio;      // sounding against written length; 1/1 outside a tuplet
  uint8_t unitCode = 0;    // value code of the tuplet's unit
  uint32_t remaining = 0;  // nominal length still to come, beat units
  uint32_t end = 0;        // position at which the tuplet ends; 0: none running
  uint8_t firstNote = 0;   // the tuplet's first note is still to come
  QLTupletInfo() : ratio(1, 1) {}
};

// Score records waiting for the next note or rest of a chosen voice.
using PendingRecords = std::vector<uint8_t>;

// A notation entry of a note of the track being filled: notes move when
// the track's note array grows, so entries are found again by index.
struct KeptEntryRef {
  int32_t note = -1;  // none yet
  bool rest = false;
  int entry = 0;
};

// Lays out a new score of the chosen staves (at most five) on the page
// size chosen; true when a new score was made. The song is left as it was.
bool extractParts(RescoreStaves* staves, unsigned count, ReScorePageSize* pageSize, bool portrait);

// Reads the chosen staves into new tracks of the song, the barline type of
// each bar (2048 entries, 0 where none was read) and the old first page's
// texts and margins (its text copy is the caller's to free).
void QLFormatDecode(RescoreStaves* staves, unsigned count, int* barlineTypes, AbsolutePageData* oldPage);

// Returned by addTunewrightNoteIfNecessary when no note could be added.
inline constexpr unsigned kNoTrackNote = 0xFFFFFFFFu;

// The note of the track that the next notation of the voice goes into: the
// voice's last note while it holds only rests (fewer than 16 for a rest),
// else a new note. The note is put on stave 0 in that voice.
unsigned addTunewrightNoteIfNecessary(unsigned track, uint8_t voice, bool forRest);

// Adds a rest to the voice: the pending records and the rest record (two
// bytes, when given) go with it, `last` (when given) then refers to it, and
// flag 1 marks a rest that is not drawn. A tuplet that ends with it is
// reset.
void addTunewrightRest(unsigned track, uint8_t voice, unsigned valueCode, unsigned dots, unsigned lengthMultiple,
                       QLTupletInfo& tuplet, PendingRecords& pending, KeptEntryRef* last, const uint8_t* restRecord,
                       bool flag);
